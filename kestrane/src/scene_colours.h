// Colours of the scene drawing: a colour ramp interpolated into pixels, the document's colour
// table of every 16-bit cell code, the default ramp of grids without one, and the drawing
// order of the grids. No OpenGL here.
#pragma once
#include <cstdint>
#include <vector>

namespace kestrane {

struct GridLayer;

// A stop of a ramp: a z value and its colour bytes.
struct RampEntry {
    float value = 0.0f;
    uint8_t red = 0, green = 0, blue = 0;
};

// count pixels 0x00BBGGRR spanning lo to hi along the n entries (ascending values); entries
// outside the span give the ramp's end colours. Nothing when n < 1.
void RampRow(uint32_t *pixels, int count, const RampEntry *entries, int n, float lo, float hi);

// The default ramp: blue, cyan, green, yellow, red at 0, 25, 50, 75 and 100 % of the non-null
// cells.
struct DefaultRampStop {
    float percentage;
    uint32_t colour;
};
extern const DefaultRampStop kDefaultRamp[5];

// Grid indices by Height + SkirtHeight, lowest first; equal keys (within 1e-7) by index.
std::vector<int> OrderGrids(const std::vector<GridLayer> &grids);

} // namespace kestrane
