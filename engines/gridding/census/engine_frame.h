// What every export of ovcensus shares: result codes, the progress default, and the small
// routines of number text, snapping, distance, file names and message boxes.
#pragma once
#include "bvcells/api_error.h"

#include <cstdint>
#include <string>

namespace census {

// The results that ovcensus itself makes (bit 29 set; the table library's error, where it
// is one, in the extended value).
enum : uint32_t {
    kCensusCancelled = 0x100,     // the progress callback answered 0, or the extent is too big
    kCensusGridNotOpened = 0x102, // a grid could not be opened or read
    kCensusInvalid = 0x16E,       // an argument that cannot be used
    kCensusNoRegion = 0x15F,      // no region, or the regions lie outside the working extent
    kCensusLatLong = 0x188,       // the update table is in longitude/latitude
    kCensusSystemsDiffer = 0x189, // the two tables are in different coordinate systems
    kCensusTable = 0x191          // the table library failed; its code << 12
};

// 0 for number 0; else number | 0x20000000, also left as the thread's last error. The
// working state of an export lives in the export's own records, so nothing else is left
// to free here.
ApiErrorCode FinishEngineCall(uint32_t number);

// The table library's last failure as a result: 0x20000191 | (TableLastError() << 12).
uint32_t TableFailure();

// The progress routine of an export that was given none: always goes on.
int32_t DefaultProgress(int32_t percent);

// Five significant digits of value, cut (not rounded): 3.1415927 "3.1415", 123456.789
// "123456.7", 0.5 "0.5", 12.0 "12". out must hold 32 bytes; null writes into a module buffer.
// Returns the text written.
const char *FormatNumber(float value, char *out);

// a truncated toward zero to a multiple of b: a - fmod(a, b).
double SnapDown(double a, double b);

// The plane distance of two points.
double PlanarDistance(float x1, float y1, float x2, float y2);

// path with its extension (the part after the last '.' of the file name) replaced by
// extension, which carries its own leading '.'.
std::string ReplaceExtension(const std::string &path, const std::string &extension);

// An OK message box with the text; an empty caption takes the system's default.
void ShowMessageBox(const std::string &text, const std::string &caption = std::string());

// The text shown when a row cannot be appended to a result table.
inline constexpr const char *kInsertRowError = "MIInsertRow ERROR";

} // namespace census
