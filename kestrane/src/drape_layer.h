// A picture laid over a grid as a texture: the drape file it came from, how it is shown, and
// its pixels as RGBA, row 0 being the bottom row of the picture.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kestrane {

// The tile buffer of the scene drawing: 514 x 514 RGBA pixels, a 512 x 512 tile inside a
// one-pixel border.
constexpr int kTileSide = 512;
constexpr int kTileBufferSide = kTileSide + 2;

// Who a layer is, apart from what it holds: given when the layer is made, kept by its copies.
// It is no part of the layer's value (two layers compare equal whatever their ids), so that
// settings saved for a layer find it again after others were added or removed.
struct LayerId {
    LayerId();
    uint64_t value;
    bool operator==(const LayerId &) const { return true; }
};

struct DrapeLayer {
    LayerId id;
    std::string fileName; // the drape file as it was given
    double Alpha = 0.0;   // 1.0 once loaded
    bool Visible = false;
    int32_t left = 0, right = 0; // columns of the picture: 0 and its width
    int32_t bottom = 0, top = 0; // rows of the picture: 0 and its height
    int32_t pixelCount = 0;
    bool HideNullPixels = false;
    std::vector<uint8_t> pixels;

    bool operator==(const DrapeLayer &) const = default;

    int32_t Width() const { return right - left; }
    int32_t Height() const { return top - bottom; }
    // The drape file's name without folder and extension.
    std::string BaseName() const;
    // A zeroed buffer of count pixels (0 empties); false for a negative count.
    bool AllocatePixels(int32_t count);
    // Copies picture columns [x0, x1) and rows [y0, y1) (rows counted from the bottom) into the
    // top-left of a 514 x 514 tile buffer inside a border of their neighbours (their own edge
    // pixels at the picture's edges). False, nothing written, for a rectangle outside the
    // picture, empty, or wider or taller than 512.
    bool ExtractTile(int x0, int y0, int x1, int y1, uint8_t *out) const;
};

} // namespace kestrane
