/*
 * Saves a window's position, and optionally its size, as registry DWORDs, and reads them back with
 * a fallback for a value that is missing or out of range. RestorePlacement applies what
 * ReadPlacement computes, and ReadPlacement itself moves nothing. Saving and restoring must use
 * the same key and prefix to meet.
 */
#include "ovforms/placement.h"

#include "ovwin/registry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace forms {

const char *const kProductKey = "Software\\Brivane\\Ovrelle";

namespace {

QSize ScreenSize() {
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize(1024, 768);
}

// Reads the DWORD back as signed, so 0xFFFFFFF6 becomes -10. On failure value is left untouched.
bool ReadInt(const std::string &key, const std::string &name, int *value) {
    uint32_t raw = 0;
    if (!win::RegReadDWord(key, name, &raw))
        return false;
    *value = int32_t(raw);
    return true;
}

} // namespace

OVFORMS_API QRect ReadPlacement(const WindowPlacement &placement, const QRect &current) {
    QSize screen = ScreenSize();
    int top = 0, left = 0, width = 0, height = 0;
    const std::string &p = placement.prefix;
    // On a screen 1080 high, a missing top or one of -10 gives 540, while 1080 itself is accepted.
    if (!ReadInt(placement.key, p + "T", &top) || top < 0 || top > screen.height())
        top = screen.height() / 2;
    if (!ReadInt(placement.key, p + "L", &left) || left < 0 || left > screen.width())
        left = screen.width() / 2;
    if (!placement.withSize)
        return QRect(left, top, current.width(), current.height());
    if (!ReadInt(placement.key, p + "W", &width) || width < 0)
        width = placement.defaultWidth;
    if (!ReadInt(placement.key, p + "H", &height) || height < 0)
        height = placement.defaultHeight;
    return QRect(left, top, width, height);
}

OVFORMS_API void RestorePlacement(QWidget &window, const WindowPlacement &placement) {
    QRect r = ReadPlacement(placement, QRect(window.pos(), window.size()));
    window.move(r.topLeft());
    if (placement.withSize)
        window.resize(r.size());
}

OVFORMS_API bool SavePlacement(const QWidget &window, const WindowPlacement &placement) {
    const std::string &p = placement.prefix;
    // The chain stops at the first failed write, and values written before it stay in the
    // registry.
    bool ok = win::RegWriteDWord(placement.key, p + "T", uint32_t(int32_t(window.y()))) &&
              win::RegWriteDWord(placement.key, p + "L", uint32_t(int32_t(window.x())));
    if (ok && placement.withSize) {
        ok = win::RegWriteDWord(placement.key, p + "W", uint32_t(int32_t(window.width()))) &&
             win::RegWriteDWord(placement.key, p + "H", uint32_t(int32_t(window.height())));
    }
    return ok;
}

} // namespace forms
