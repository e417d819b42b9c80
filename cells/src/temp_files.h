// Temporary file names and the free-space check, as every writing library has them.
#pragma once
#include <cstdint>
#include <string>

namespace cells {

// A new empty file "~ov<number>.tmp" in the temporary folder; its path in *path and the
// nonzero number, or 0 when no name could be made. The caller deletes the file.
uint32_t GetTmpFileName(std::string *path);
// True when the file system that holds path (a file that need not exist yet) has more free
// bytes than asked for; equal is not enough.
bool CheckForDiskSpace(const std::string &path, uint64_t bytes);

} // namespace cells
