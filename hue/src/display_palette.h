// The display's palette: on a display of 256 colours or fewer every window shares one
// hardware palette of 256 slots, 20 of them fixed colours and 236 free for the windows'
// own palettes. A window realises its palette into it: in the foreground its colours take
// the free slots; in the background each colour takes a free slot while one is left, else
// the nearest colour already there. The colour a window's pixel shows is the realised one.
//
// Linux displays have no palette, so the colour depth the controls read is a seam: the
// screen's own depth unless a depth has been set.
#pragma once

#include <QRgb>

#include <vector>

namespace hue {

// The palette window messages: the window about to become active may realise its palette
// in the foreground (result 1 when it has one); the display's palette was changed by the
// window whose handle is wParam.
enum : unsigned { WM_QUERYNEWPALETTE = 0x030F, WM_PALETTECHANGED = 0x0311 };

// The display's colour depth in bits per pixel.
int DisplayColourDepth();
// 0 goes back to the screen's own depth.
void SetDisplayColourDepth(int bitsPerPixel);
// A display of 256 colours or fewer works through a palette.
bool DisplayHasPalette();

class SystemPalette {
public:
    static constexpr int kSlots = 256;
    static constexpr int kStatic = 20;  // ten at each end

    static SystemPalette& Instance();

    // The colour each entry of logical shows once realised. In the foreground the owner's
    // colours replace every free slot; owner names the window that holds the foreground.
    std::vector<QRgb> Realise(const std::vector<QRgb>& logical, bool foreground,
                              const void* owner);
    // The window whose palette holds the foreground (null: none since the last release).
    const void* Foreground() const { return foreground_; }
    void Release(const void* owner);
    // Back to the fixed colours only and no foreground window.
    void Reset();

private:
    SystemPalette();
    QRgb Map(QRgb colour);

    QRgb slots_[kSlots];
    bool used_[kSlots];
    const void* foreground_ = nullptr;
};

}  // namespace hue
