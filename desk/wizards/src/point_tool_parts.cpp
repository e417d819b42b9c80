/*
 * Helpers for tools that hand a table to the engine library and take a region style from the host.
 * ReadMappablePoints wraps the library call in the progress window, and RegionStyleFromHost builds
 * a style from two texts parsed by StyleClauseNumbers. The functions share no state of their own,
 * so the rest can be called in any order.
 */
#include "point_tool_parts.h"

#include <cctype>
#include <cstdlib>

#include "library_binding.h"
#include "ovdesk/ovdesk.h"
#include "ovwin/files.h"
#include "progress_form.h"
#include "result_display.h"
#include "tool_run.h"

namespace ovdesk {

void DeleteFileIfExists(const std::string &path) {
    if (!path.empty() && win::FileExists(path))
        win::DeleteFile(path);
}

uint32_t ReadMappablePoints(const std::string &source, int32_t column, int32_t ignoreZero,
                            const std::string &description, const std::string &unitName,
                            uint8_t unitCode, std::string *pointFile) {
    ShowProgress("Reading Points");
    char name[261] = {};
    uint32_t result = RunLibraryCall([&]() -> uint32_t {
        // Tested inside the guarded call, so an unbound function is reported by the same route as
        // a failed one.
        if (!lib::ovGetMappableTable3dPoints)
            return kFailureInsideDesk;
        return lib::ovGetMappableTable3dPoints(source.c_str(), name, column, ignoreZero,
                                               description.c_str(), unitName.c_str(), unitCode,
                                               &ovUpdateProgress);
    });
    HideProgress();
    // Ends the text even if the library filled the whole buffer; fromUtf8 reads up to the first
    // zero.
    name[260] = 0;
    *pointFile = QString::fromUtf8(name).trimmed().toStdString();
    return result;
}

// "Pen (1, 2, 0)" gives 1, 2, 0 and a count of 3. On false, numbers and count may already hold the
// fields read before the bad one, so callers must not use them.
bool StyleClauseNumbers(const std::string &text, int32_t *numbers, int *count, int capacity) {
    *count = 0;
    size_t open = text.find('(');
    size_t close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return false;
    std::string inner = text.substr(open + 1, close - open - 1);
    size_t start = 0;
    while (true) {
        size_t comma = inner.find(',', start);
        std::string field = inner.substr(start, comma == std::string::npos ? std::string::npos
                                                                           : comma - start);
        size_t b = field.find_first_not_of(" \t");
        size_t e = field.find_last_not_of(" \t");
        // An empty field, as after a trailing comma, or one field more than capacity refuses the
        // whole text.
        if (b == std::string::npos || *count == capacity)
            return false;
        field = field.substr(b, e - b + 1);
        char *end = nullptr;
        long value = std::strtol(field.c_str(), &end, 10);
        // Anything left after the digits refuses the field, so "1.5" is not read as 1.
        if (end == field.c_str() || *end != 0 || value < INT32_MIN || value > INT32_MAX)
            return false;
        numbers[(*count)++] = int32_t(value);
        if (comma == std::string::npos)
            return true;
        start = comma + 1;
    }
}

// The pen's numbers go first in the style although brush is the first argument: "Brush (2, 255)"
// with "Pen (1, 2, 0)" gives {1, 2, 0, 2, 255, -1}. The style is untouched on false.
bool RegionStyleFromHost(const std::string &brush, const std::string &pen, RegionStyle *style) {
    int32_t b[3] = {0, 0, -1}, p[3] = {};
    int brushCount = 0, penCount = 0;
    if (!StyleClauseNumbers(brush, b, &brushCount, 3) || brushCount < 2)
        return false;
    if (brushCount == 2)
        b[2] = -1;
    if (!StyleClauseNumbers(pen, p, &penCount, 3) || penCount != 3)
        return false;
    *style = RegionStyle{p[0], p[1], p[2], b[0], b[1], b[2]};
    return true;
}

bool IsPlainColumnName(const std::string &name) {
    if (name.empty())
        return false;
    // Taken as unsigned because isalnum must not get a negative value; the limit of 128 keeps out
    // letters that a locale adds.
    for (unsigned char c : name)
        if (!(std::isalnum(c) && c < 128) && c != '_')
            return false;
    return true;
}

// Item 0 and an unset choice of -1 both fall to the default of 15.
double SmoothnessOfItem(int item) {
    switch (item) {
    case 1:
        return 8.0;
    case 2:
        return 2.0;
    default:
        return 15.0;
    }
}

} // namespace ovdesk
