/*
 * Holds a drape's pixels and cuts them into bordered tiles for drawing. AllocatePixels sets the
 * buffer and pixelCount together; ExtractTile checks its rectangle against both, with right and
 * top as the picture's width and height, before it copies anything.
 */
#include "drape_layer.h"

#include <cstring>

namespace kestrane {

LayerId::LayerId() {
    // The window thread makes every layer.
    static uint64_t next = 0;
    value = ++next;
}

std::string DrapeLayer::BaseName() const {
    std::string name = fileName;
    size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    // Searched after the folder is gone, so a dot in a folder name cuts nothing.
    size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name = name.substr(0, dot);
    return name;
}

bool DrapeLayer::AllocatePixels(int32_t count) {
    if (count < 0)
        return false;
    pixels.assign(size_t(count) * 4, 0);
    pixelCount = count;
    return true;
}

bool DrapeLayer::ExtractTile(int x0, int y0, int x1, int y1, uint8_t *out) const {
    const int width = right, height = top;
    if (!out || x0 < 0 || y0 < 0 || x0 >= x1 || y0 >= y1 ||
        int64_t(x1) * y1 > int64_t(pixelCount) || x1 > width || y1 > height ||
        x1 - x0 > kTileSide || y1 - y0 > kTileSide ||
        pixels.size() < size_t(width) * height * 4)
        return false;
    const int span = x1 - x0;
    const int leftColumn = x0 > 0 ? x0 - 1 : x0;
    const int rightColumn = x1 < width ? x1 : x1 - 1;
    auto copyRow = [&](int pictureRow, int outRow) {
        const uint8_t *in = pixels.data() + size_t(pictureRow) * width * 4;
        uint8_t *o = out + size_t(outRow) * kTileBufferSide * 4;
        std::memcpy(o, in + size_t(leftColumn) * 4, 4);
        std::memcpy(o + 4, in + size_t(x0) * 4, size_t(span) * 4);
        std::memcpy(o + size_t(span + 1) * 4, in + size_t(rightColumn) * 4, 4);
    };
    // The picture runs bottom row first and the tile top row first, so rows are copied in reverse.
    // For y0 = 0 and y1 = 2 in a picture 2 high, picture rows 1, 1, 0, 0 go to tile rows 0 to 3.
    copyRow(y1 < height ? y1 : y1 - 1, 0);
    for (int i = 1; i <= y1 - y0; ++i)
        copyRow(y1 - i, i);
    copyRow(y0 > 0 ? y0 - 1 : y0, y1 - y0 + 1);
    return true;
}

} // namespace kestrane
