// One stop of the colour-gradient control.
#pragma once

#include <cstdint>

namespace hue {

struct ColourStop {
    float position;  // 0 at zMin, 1 at zMax; outside 0..1 beyond the bar
    float percentile;
    int32_t pixel;   // bar column
    float blue, green, red;
};
static_assert(sizeof(ColourStop) == 24);

}  // namespace hue
