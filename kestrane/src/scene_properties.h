// The scene record of the viewer document: camera, rendering modes, picture size, material,
// light, background and null-value colours, backdrop choice.
#pragma once
#include <cstdint>
#include <string>

namespace kestrane {

struct Rgba {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
    bool operator==(const Rgba &) const = default;
};

struct SceneProperties {
    double ViewToPointX = 0.0, ViewToPointY = 0.0, ViewToPointZ = 0.0;
    double ViewFromPointX = 0.0, ViewFromPointY = 0.0, ViewFromPointZ = 1.0;
    double ViewAzimuth = 180.0;    // degrees, 0 to 360
    double ViewInclination = 35.0; // degrees, -90 to 90
    double ViewFieldAngle = 45.0;  // vertical field of view, degrees
    double ViewDistance = 3.0;     // world units
    int16_t ViewingMode = 0;       // 0 from and to, 1 from your location, 2 to your location
    int32_t ModelMode = 0;         // 0 solid, 1 wireframe
    int32_t ShadeMode = 0;         // 0 smooth, 1 flat
    int32_t BitmapHeight = 0;
    int32_t BitmapWidth = 0;
    double screenAspect = 1.0; // full-screen client width / height
    Rgba MaterialSpecular{0.5f, 0.5f, 0.5f, 1.0f};
    Rgba materialColour{0.6f, 0.4f, 0.0f, 1.0f};
    Rgba materialEmission{0.0f, 0.0f, 0.0f, 1.0f};
    double MaterialShininess = 0.05; // 0 to 1
    Rgba LightAmbient{0.2f, 0.2f, 0.2f, 1.0f};
    Rgba LightDiffuse{0.7f, 0.7f, 0.7f, 1.0f};
    Rgba LightSpecular{0.5f, 0.5f, 0.5f, 1.0f};
    double LightShininess = 0.8; // kept in workspaces only
    double LightAzimuth = 90.0;
    double LightInclination = 65.0;
    double LightDistance = 32.0;
    Rgba BackgroundColor{};
    Rgba NoDataColor{};
    bool BackdropImage = false;
    std::string BackdropImageFileName;

    bool operator==(const SceneProperties &) const = default;

    // Widths from 1 to 9,999 set the width and the height that keeps screenAspect;
    // anything else changes nothing.
    void SetBitmapWidth(int width);
};

// "{r,g,b,a}" as workspaces store a colour; a part without a leading number reads as 0.
void ParseColourText(const std::string &text, float *red, float *green, float *blue, float *alpha);

} // namespace kestrane
