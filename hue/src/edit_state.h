// The one edit state of the process that the exported functions share.
#pragma once

#include "ovhue/ovhue.h"

#include <string>
#include <vector>

namespace hue {

struct EditState {
    bool valid = false;
    std::vector<ColourGradientEntry> gradient;
    double zMin = 0, zMax = 0;
    const uint32_t* histogram = nullptr;
    std::string gridPath;
    int32_t reliefAvailable = 0, reliefOn = 0;
    double azimuth = 0, inclination = 0;
    uint8_t brightness = 0, contrast = 0;
    int32_t modeGiven = 0, mode = 0;
};

EditState& TheEditState();

}  // namespace hue
