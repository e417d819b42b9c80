// Window placement kept in the registry store: integers named by a prefix of two to five
// letters and T, L, W, H (top, left, width, height), under HKEY_LOCAL_MACHINE
// "Software\Brivane\Ovrelle" unless a key is given.
//
// On reading, a missing top or left, or one below 0 or beyond the screen's height or width,
// becomes half the screen's height or width; a missing or negative width or height becomes
// the default size.
#pragma once
#include "ovforms/vcl.h"

#include <QRect>

#include <string>

class QWidget;

namespace forms {

extern OVFORMS_API const char *const kProductKey; // "Software\Brivane\Ovrelle"

struct OVFORMS_API WindowPlacement {
    std::string prefix;   // "GF" gives "GFT", "GFL", "GFW", "GFH"
    bool withSize = true; // false: top and left only ("GMT", "GML")
    int defaultWidth = 600;
    int defaultHeight = 400;
    std::string key = kProductKey;
};

// The stored rectangle with the rules above (the size of `current` when withSize is off).
OVFORMS_API QRect ReadPlacement(const WindowPlacement &placement, const QRect &current = {});
// Moves (and sizes) the window as stored.
OVFORMS_API void RestorePlacement(QWidget &window, const WindowPlacement &placement);
// Writes the window's top, left and, with withSize, its width and height; creates the key.
OVFORMS_API bool SavePlacement(const QWidget &window, const WindowPlacement &placement);

} // namespace forms
