// The forms of the Windows C runtime that stored files carry, always in the C locale.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <ctime>
#include <string>

namespace crt {

// printf-style formatting with the runtime's three-digit exponents: "%g" of 1234567.0 gives
// "1.23457e+006", "%12.5E" of 1.0 gives "1.00000E+000"; widths and flags apply to the
// widened text. Every other conversion is as in C, in the C locale.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* format, va_list args);
// snprintf with the same forms; returns the full length as snprintf does.
int SNPrintf(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Parsing in the C locale (strtod semantics: *end points past the number).
double StrToD(const char* text, char** end = nullptr);
double AToF(const char* text);

// The 24-character asctime text without its line feed, day of month with a leading zero:
// "Thu Mar 05 09:04:03 2009".
std::string AscTime(const std::tm& time);
// The local time of t in that form.
std::string CTime(std::time_t t);

// _splitpath: "C:\\dir\\sub\\name.ext" -> drive "C:", dir "\\dir\\sub\\", fname "name",
// ext ".ext". Both "\\" and "/" separate folders; the extension starts at the last "." of
// the file name only. Any output may be null.
void SplitPath(const std::string& path, std::string* drive, std::string* dir,
               std::string* fname, std::string* ext);
// _makepath: joins the four parts, adding ":" after a one-letter drive, a separator after a
// dir without one (the dir's own kind, "/" when it has none) and "." before an ext without.
std::string MakePath(const std::string& drive, const std::string& dir, const std::string& fname,
                     const std::string& ext);

}  // namespace crt
