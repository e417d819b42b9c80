// The date text of the "\Ov\Date" metadata and metres per distance unit code.
#include "file_services.h"

#include "ovwin/crt.h"

#include <cstring>
#include <ctime>

namespace terra {

// The caller's buffer must hold the whole text and its terminating null, since no length is
// passed.
char *DateText(char *text) {
    std::string now = crt::CTime(std::time(nullptr));
    std::memcpy(text, now.c_str(), now.size() + 1);
    return text;
}

// Only the low byte of the code counts, so 263 (0x107) is read as 7 and gives 1. A result of 0
// means the code is no length, which ViewShed takes as geographic for cell units and as a failure
// for heights and radii.
double MetresPerUnit(int16_t code) {
    switch (static_cast<uint8_t>(code)) {
    case 0:
        return 1608.0;
    case 1:
        return 1000.0;
    case 2:
        return 0.02540005;
    case 3:
        return 0.3048;
    case 4:
        return 0.9144;
    case 5:
        return 0.001;
    case 6:
        return 0.01;
    case 7:
        return 1.0;
    case 8:
        return 0.3048006;
    case 9:
        return 1852.0;
    case 30:
        return 0.201;
    case 31:
        return 20.1;
    case 32:
        return 5.0292;
    default:
        return 0.0;
    }
}

} // namespace terra
