// Small services of every operation that writes a file: temporary names, free space, the
// date text of the "\Ov\Date" metadata and metres per unit code.
#pragma once
#include <cstdint>
#include <string>

namespace terra {

// A new empty file "~ov<number>.tmp" in the temporary folder, its path in *path; false when
// no name could be made. The caller deletes the file.
bool TemporaryFileName(std::string *path);

// True when the file system that will hold path has more free bytes than asked for.
bool HasDiskSpace(const std::string &path, uint64_t bytes);

// The current local time as "Thu Mar 05 09:04:03 2009" (24 characters) into text, which
// holds at least 25 bytes; returns text.
char *DateText(char *text);

// Metres per unit of a distance unit code, looked up by the code's low byte; 0.0 for codes
// without a factor (degrees, user-defined and z units, 999). Miles count 1608 m, links 0.201 m
// and chains 20.1 m, as the stored files of the system were made with them.
double MetresPerUnit(int16_t code);

} // namespace terra
