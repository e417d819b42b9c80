// The viewer's pictures as packed device-independent bitmaps: one block holding the 40-byte
// header, the colour table (or the three masks of bit-field pictures) and the pixel rows,
// bottom-up, each padded to 4 bytes. Reading and writing BMP files, conversions between
// depths and compressions, display palettes and RGBA pixels for textures.
//
// There are no device bitmaps here: every conversion decodes the source to colours (run-length
// pictures decoded, 1/4/8-bit through their colour table, 16/32-bit through their masks) and
// encodes the target; a target of 8 bits or fewer from a deeper picture takes for each pixel
// the nearest entry of the source's display palette.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrane {

#pragma pack(push, 1)
struct BitmapInfoHeader {
    uint32_t biSize = 40;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};
#pragma pack(pop)
static_assert(sizeof(BitmapInfoHeader) == 40);

enum : uint32_t { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3 };

// Header, colour table or masks, pixels: the whole memory block of a picture.
using PackedDib = std::vector<uint8_t>;

struct PaletteEntry {
    uint8_t red = 0, green = 0, blue = 0, flags = 0;
    bool operator==(const PaletteEntry &) const = default;
};
using Palette = std::vector<PaletteEntry>;

// Row size in bytes of a picture: ((bits x width + 31) / 32) x 4.
uint32_t DibRowSize(uint32_t bitCount, uint32_t width);
// Colours of the table that a 40-byte header calls for.
uint32_t DibColourCount(const BitmapInfoHeader &header);
// Bytes between the header and the pixels (masks included).
uint32_t DibColourTableSize(const BitmapInfoHeader &header);

// None for a missing or short file, an unknown header, or a picture that does not fit its file.
std::optional<PackedDib> LoadBmpFile(const std::string &path);
// 1 written, 0 failed (a failed file is removed).
int StoreBmpFile(const std::string &path, const PackedDib &dib);
// Stores a converted copy when the depth or compression differs; the given picture is kept.
int StoreBmpAs(const std::string &path, const PackedDib &dib, int bitCount, int compression);
// The picture in another depth (0 keeps the source's) and compression, or none for a request
// the table of allowed requests does not hold.
std::optional<PackedDib> ReformatDib(const PackedDib &dib, int bitCount, int compression);
// The header with image size and colours used filled in.
BitmapInfoHeader DibHeaderInfo(const PackedDib &dib);
// A display palette: the colour table, else the 256 most frequent colours; the halftone
// palette (with a message) for masks that are not runs of bits. None for a core header or an
// unsupported depth.
std::optional<Palette> MakeDibPalette(const PackedDib &dib);
// Rows of width x 4 bytes, the picture's bottom row first; false for depths other than 8 and 24.
bool DibToRgba(int x0, int y0, int width, int height, const PackedDib &dib, uint8_t *rgba,
               uint8_t alpha);
PackedDib DuplicateDib(const PackedDib &dib);

// Palettes of version 0x300: the entries' own colours, and the 3-3-2 colour cube.
Palette CreatePaletteFromQuads(const uint8_t *quads, int count);
Palette CreateRGB332Palette();
// 8 reds, 8 greens, 4 blues, red fastest.
Palette HalftonePalette();

// A new packed picture of the given size and depth, zeroed (no colour table).
PackedDib MakeDib(int width, int height, int bitCount);
// The pixel rows of a picture (after header and table).
inline uint8_t *DibBits(PackedDib &dib) {
    return dib.data() + 40 + DibColourTableSize(DibHeaderInfo(dib));
}

} // namespace kestrane
