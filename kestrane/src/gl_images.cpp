/*
 * Scales an RGBA picture to power-of-two sides within the context's texture limit; the limit
 * query, the pixel store settings and the GLU scaling all work on the current context.
 */
#include "gl_images.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace kestrane {

namespace {

// A side of 600 gives 1024 under a limit of 4096; under a limit of 512 it is cut to 512 first and
// stays there.
int PowerOfTwoAtLeast(int side, int largest) {
    int limited = std::min(largest, side);
    int power = 1;
    while (power < limited)
        power *= 2;
    return power;
}

} // namespace

std::vector<uint8_t> ScaleToPowerOfTwo(const uint8_t *pixels, int width, int height,
                                       int *outWidth, int *outHeight) {
    std::vector<uint8_t> scaled;
    if (!pixels || !outWidth || !outHeight || width <= 0 || height <= 0)
        return scaled;
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    if (largest <= 0)
        largest = 512;
    const int w2 = PowerOfTwoAtLeast(width, largest), h2 = PowerOfTwoAtLeast(height, largest);
    try {
        scaled.assign(size_t(w2) * h2 * 4, 0);
    } catch (const std::bad_alloc &) {
        return {};
    }
    // Rows are tightly packed on both sides. These settings stay in force after the call.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (gluScaleImage(GL_RGBA, width, height, GL_UNSIGNED_BYTE, pixels, w2, h2, GL_UNSIGNED_BYTE,
                      scaled.data()) != 0)
        return {};
    *outWidth = w2;
    *outHeight = h2;
    return scaled;
}

} // namespace kestrane
