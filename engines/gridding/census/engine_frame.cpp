/*
 * Supplies the helpers that the census routines share: turning failures into result codes,
 * formatting numbers, small geometry and path work, and message boxes. The functions do not depend
 * on one another, and the only state kept here is FormatNumber's module buffer.
 */
#include "engine_frame.h"

#include "bvtables32.h"
#include "ovwin/last_error.h"
#include "ovwin/message_box.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace census {

ApiErrorCode FinishEngineCall(uint32_t number) {
    // Success returns early and leaves the thread's last error as it was.
    if (number == 0)
        return 0;
    const ApiErrorCode code = number | OV_API_ERROR_MARK;
    win::SetLastError(code);
    return code;
}

uint32_t TableFailure() {
    // The shift puts the table library's code above the 12 low bits that hold the result number:
    // code 5 gives 0x5191.
    return kCensusTable | (static_cast<uint32_t>(TableLastError()) << 12);
}

int32_t DefaultProgress(int32_t) {
    return 1;
}

const char *FormatNumber(float value, char *out) {
    // Shared by all calls that pass null, so each such call overwrites the text of the one before.
    static char moduleText[4095];
    char *text = out ? out : moduleText;
    char printed[64];
    std::snprintf(printed, sizeof printed, "%20.5f", static_cast<double>(value));
    size_t end = std::strlen(printed);
    // Stops at the decimal point at the latest, so zeros of the whole part survive: "10.00000"
    // becomes "10.".
    while (end > 0 && printed[end - 1] == '0')
        printed[--end] = '\0';
    const char *start = printed;
    while (*start == ' ')
        ++start;
    std::string number(start);
    const size_t point = number.find('.');
    // Infinity and NaN print without a point and pass through unchanged.
    if (point != std::string::npos) {
        int digits = static_cast<int>(point);
        size_t first = 0;
        if (!number.empty() && number[0] == '-') {
            --digits;
            first = 1;
        }
        if (first < number.size() && number[first] == '0')
            --digits;
        // Whole digits use up the five first, the rest go to decimals: -12.3456 has 2, so 3
        // decimals stay and "-12.345" results. Below 1 the count is 0 and all printed decimals
        // stay.
        if (digits >= 1 && digits <= 5)
            number.resize(std::min(number.size(), point + 1 + static_cast<size_t>(5 - digits)));
        else if (digits >= 6)
            number.resize(std::min(number.size(), point + 2));
        // Drops a point left bare, as when 12345.678 is cut to "12345.".
        if (!number.empty() && number.back() == '.')
            number.pop_back();
    }
    std::snprintf(text, 32, "%s", number.c_str());
    return text;
}

double SnapDown(double a, double b) {
    // fmod takes the sign of a, so -7 with b 3 gives -6, not -9.
    return a - std::fmod(a, b);
}

double PlanarDistance(float x1, float y1, float x2, float y2) {
    // Widening before the subtraction keeps the difference from being rounded to float.
    const double dx = static_cast<double>(x2) - x1;
    const double dy = static_cast<double>(y2) - y1;
    return std::sqrt(dx * dx + dy * dy);
}

std::string ReplaceExtension(const std::string &path, const std::string &extension) {
    const size_t folderEnd = path.find_last_of("/\\");
    const size_t nameStart = folderEnd == std::string::npos ? 0 : folderEnd + 1;
    const size_t dot = path.find_last_of('.');
    // A dot in a folder name is no extension: "a.b/c" with ".txt" becomes "a.b/c.txt".
    if (dot == std::string::npos || dot < nameStart)
        return path + extension;
    return path.substr(0, dot) + extension;
}

void ShowMessageBox(const std::string &text, const std::string &caption) {
    win::MessageBox(nullptr, text, caption.empty() ? std::string("Error") : caption, win::MB_OK);
}

} // namespace census
