// Pictures for OpenGL textures. Needs a current rendering context.
#pragma once
#include <cstdint>
#include <vector>

namespace kestrane {

// RGBA pixels scaled with GLU to the smallest powers of two not below their sides, limited to
// the largest texture side the context reports (512 when it reports none). Empty on failure.
std::vector<uint8_t> ScaleToPowerOfTwo(const uint8_t *pixels, int width, int height,
                                       int *outWidth, int *outHeight);

} // namespace kestrane
