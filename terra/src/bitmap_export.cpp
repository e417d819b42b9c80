// Pictures of open grids: a Windows bitmap or a baseline TIFF with one pixel per cell, coloured
// by the grid's ramp (and its relief shading, as the display flags say) or by its class
// colours, and beside it a raster table that registers the picture at the grid's position.
#include "bvcells/bvcells.h"
#include "bvterra/bvterra.h"

#include "call_outs.h"
#include "src/hue_sector.h"

#include "ovwin/crt.h"
#include "ovwin/files.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr ApiErrorCode kOpenFailed = OV_API_ERROR(OV_ERR_OPEN);
constexpr ApiErrorCode kReadFailed = OV_API_ERROR(OV_ERR_READ);
constexpr ApiErrorCode kWriteFailed = OV_API_ERROR(OV_ERR_WRITE);
constexpr ApiErrorCode kNoMemory = OV_API_ERROR(OV_ERR_MEMORY);
constexpr ApiErrorCode kInvalid = OV_API_ERROR(OV_ERR_INVALID);

// One entry for each possible 16-bit code, 0 to 65535, so a code of that width can index the table
// directly.
constexpr int kCodes = 65536;
// The one int8_t shade that means "no shade here". The usable shades are -127 to 127, which is why
// the scaling in Shaded divides by 127.
constexpr int kNoShade = -128;

// White is the default, so table entries that nobody fills and codes without an entry come out as
// white pixels.
struct Rgb {
    uint8_t r = 255, g = 255, b = 255;
};

// A colour stop of the ramp between zmin and zmax.
struct Stop {
    double value;
    int r, g, b;
};

Stop StopOf(const ColourInflection &c) {
    return {c.value, c.red, c.green, c.blue};
}

// Interpolates each channel linearly at v. The cast drops the fraction of the change, so the
// result leans towards a: red 10 to 25 at the midpoint gives 10 + 7 = 17. The two values must
// differ, since their difference is the divisor.
Stop Between(const ColourInflection &a, const ColourInflection &b, double v) {
    auto channel = [&](int ca, int cb) {
        return ca + static_cast<int>((v - a.value) / (double(b.value) - a.value) * (cb - ca));
    };
    return {v, channel(a.red, b.red), channel(a.green, b.green), channel(a.blue, b.blue)};
}

// The stops of the ramp from zmin to zmax; the inflections are in ascending order.
std::vector<Stop> ColourStops(const std::vector<ColourInflection> &in, double zMin, double zMax) {
    const size_t n = in.size();
    std::vector<Stop> stops;
    size_t i = 1;
    // With inflections at 0, 10 and 20, zmin 5 and zmax 15, the result is three stops: a blend at
    // 5, the inflection at 10 and a blend at 15. When the first inflection is at or above zmin it
    // is kept as it is, and FillColourTable extends its colour down to code 1.
    if (in[0].value >= zMin) {
        stops.push_back(StopOf(in[0]));
    } else {
        i = 0;
        while (i < n && in[i].value < zMin)
            ++i;
        if (i == n) { // the whole ramp lies below zmin: its last colour throughout
            Stop last = StopOf(in[n - 1]);
            last.value = zMin;
            stops.push_back(last);
            last.value = zMax;
            stops.push_back(last);
            return stops;
        }
        // Here i is at least 1, because in[0] lies below zmin, and in[i - 1] < zmin <= in[i], so
        // the blend never divides by zero.
        stops.push_back(Between(in[i - 1], in[i], zMin));
    }
    // The loop stops one short of the last inflection, so that the end of the ramp is decided in
    // one place below: blended at zmax when an inflection reaches beyond it, otherwise the last
    // colour unchanged.
    size_t j = i;
    while (j + 1 < n && in[j].value < zMax)
        stops.push_back(StopOf(in[j++]));
    if (j + 1 < n)
        stops.push_back(Between(in[j - 1], in[j], zMax));
    else if (n >= 2 && j == n - 1 && zMax < in[n - 1].value)
        stops.push_back(Between(in[n - 2], in[n - 1], zMax));
    else
        stops.push_back(StopOf(in[n - 1]));
    return stops;
}

// The colour of every 16-bit cell code; entry 0 (no value) is white.
void FillColourTable(const std::vector<Stop> &stops, double zMin, double zMax,
                     std::vector<Rgb> &table) {
    table.assign(kCodes, Rgb{});
    // A flat grid has no range to divide by, so its table stays white throughout.
    if (zMin == zMax)
        return;
    // Maps zmin to code 1 and zmax to 65535, leaving 0 for cells without a value; the middle of
    // the range gives 1 + 32767 = 32768. The clamp keeps a stop outside the range from indexing
    // beyond the table.
    auto code = [&](double v) {
        double c = 1 + std::trunc(65534 * (v - zMin) / (zMax - zMin));
        return static_cast<int>(std::clamp(c, 0.0, 65535.0));
    };
    auto set = [&](int e, int r, int g, int b) {
        table[e] = {static_cast<uint8_t>(std::clamp(r, 0, 255)),
                    static_cast<uint8_t>(std::clamp(g, 0, 255)),
                    static_cast<uint8_t>(std::clamp(b, 0, 255))};
    };
    int k = 1;
    if (stops.front().value > zMin) {
        const int first = code(stops.front().value);
        for (int e = 1; e <= first; ++e)
            set(e, stops.front().r, stops.front().g, stops.front().b);
        k = first + 1;
    }
    // Neighbouring segments share the entry at their common stop, and the later segment writes it
    // last. Two stops with the same code therefore make a hard colour edge: the pair is skipped,
    // which also avoids a zero span, and the next segment starts from the second colour.
    for (size_t s = 0; s + 1 < stops.size(); ++s) {
        const Stop &a = stops[s], &b = stops[s + 1];
        const int kb = code(b.value);
        if (kb == k)
            continue;
        const float span = static_cast<float>(kb - k);
        const float sr = (b.r - a.r) / span, sg = (b.g - a.g) / span, sb = (b.b - a.b) / span;
        for (int e = k; e <= kb; ++e) {
            const float d = static_cast<float>(e - k);
            set(e, static_cast<int>(a.r + d * sr), static_cast<int>(a.g + d * sg),
                static_cast<int>(a.b + d * sb));
        }
        k = kb;
    }
    // Codes above the last stop take its colour. This matters when the ramp ends below zmax.
    for (int e = std::max(k, 1); e < kCodes; ++e)
        set(e, stops.back().r, stops.back().g, stops.back().b);
    table[0] = Rgb{};
}

// A colour made paler (shade above 0) or darker (at or below 0) through HSV.
Rgb Shaded(Rgb c, int shade) {
    // The channels are scaled to 0..1. v is the largest of them and s the spread relative to it;
    // black gets s = 0 instead of a division by zero.
    const float unit = 1.0f / 255.0f;
    float r = c.r * unit, g = c.g * unit, b = c.b * unit;
    float v = std::max({r, g, b}), lo = std::min({r, g, b});
    float s = v == 0 ? 0.0f : (v - lo) / v;
    float h = 0;
    if (s != 0) {
        // The hue comes out in sixths of the circle, counted from the dominant channel, and is
        // then turned into degrees. With red dominant and more blue than green it is negative,
        // hence the wrap by 360.
        if (r == v)
            h = (g - b) / (v - lo);
        else if (g == v)
            h = 2 + (b - r) / (v - lo);
        else
            h = 4 + (r - g) / (v - lo);
        h *= 60;
        if (h < 0)
            h += 360;
    }
    const float step = 1.0f / 127.0f;
    // A positive shade only takes away saturation, so 127 turns pure red into white but leaves a
    // grey as it was. A negative one only lowers the brightness, and -127 gives black.
    if (shade > 0)
        s = s - shade * s * step;
    else
        v = v + shade * v * step;
    float outR, outG, outB;
    if (s == 0) {
        outR = outG = outB = v;
    } else {
        // Adding 360 to a tiny negative hue can round to exactly 360, which would give sector 6;
        // as 0 it falls into sector 0, the same colour.
        if (std::trunc(h) == 360)
            h = 0;
        const float hh = h * (1.0f / 60.0f);
        const int i = static_cast<int>(hh);
        // p is the lowest channel. Across a sector q falls from v to p while t rises from p to v,
        // with f as the position inside the sector.
        const float f = hh - i, w = s * v, p = v - w, q = v - f * w, t = p + f * w;
        const cells::HueChannels<float> c = cells::SectorChannels(i, v, p, q, t);
        outR = c.r, outG = c.g, outB = c.b;
    }
    auto byte = [](float x) {
        return static_cast<uint8_t>(std::clamp(static_cast<int>(x * 255), 0, 255));
    };
    return {byte(outR), byte(outG), byte(outB)};
}

// How the cells become pixels.
struct Picture {
    int bits = 24;
    bool grey = false;      // 8-bit grey from the shade bytes
    bool shaded = false;    // 24-bit ramp colours shaded
    bool classes = false;   // class colours
    std::vector<Rgb> table; // numeric: per 16-bit code; classified: per class index
    Rgb palette[256];       // 8-bit pictures
    bool wideCodes = false; // 4-byte codes, brought onto the 16-bit table
};

// Byte by byte, low byte first, so the headers come out little-endian on any host. The caller
// makes sure that the buffer reaches past the field.
void Put16(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// BMP rows are padded to a multiple of 4 bytes: 5 columns at 24 bits take 15 bytes plus 1.
// WritePicture computes the same padding for its rows, and the two must stay equal.
std::vector<uint8_t> BmpHeader(const GridHeader &grid, const Picture &pic) {
    const uint32_t rowBytes = pic.bits == 8 ? grid.ncols : 3u * grid.ncols;
    const uint32_t fill = (4 - rowBytes % 4) % 4;
    // The 14-byte file header and the 40-byte info header make 54; an 8-bit picture adds 256
    // palette entries of 4 bytes, 1078 in all.
    const uint32_t offset = pic.bits == 8 ? 1078 : 54;
    std::vector<uint8_t> h(offset, 0);
    h[0] = 'B';
    h[1] = 'M';
    Put32(h, 2, (rowBytes + fill) * grid.nrows + offset);
    Put32(h, 10, offset);
    Put32(h, 14, 40);
    Put32(h, 18, grid.ncols);
    // A positive height means that the rows are stored bottom-up, the order in which WritePicture
    // delivers them.
    Put32(h, 22, grid.nrows);
    Put16(h, 26, 1);
    Put16(h, 28, static_cast<uint32_t>(pic.bits));
    if (pic.bits == 8)
        for (int i = 0; i < 256; ++i) {
            h[54 + 4 * i] = pic.palette[i].b;
            h[55 + 4 * i] = pic.palette[i].g;
            h[56 + 4 * i] = pic.palette[i].r;
        }
    return h;
}

// The directory starts at byte 8 with its count, and 14 entries of 12 bytes end at 178, where the
// 4-byte link to a next directory follows. Values too long for an entry start at 182. The pixels
// form a single strip at offset.
std::vector<uint8_t> TiffHeader(const GridHeader &grid, const Picture &pic) {
    const bool rgb = pic.bits == 24, palette = pic.bits == 8 && !pic.grey;
    const uint32_t offset = palette ? 2048 : 1024;
    std::vector<uint8_t> h(offset, 0);
    h[0] = h[1] = 'I';
    Put16(h, 2, 42);
    Put32(h, 4, 8);
    // The count is 14 for each kind of picture: palette pictures leave out tag 277 but add 320.
    // Adding an entry changes this count and moves the fixed offsets from 178 on. TIFF also wants
    // the tags in ascending order.
    Put16(h, 8, 14);
    size_t at = 10;
    auto entry = [&](uint32_t tag, uint32_t type, uint32_t count, uint32_t value) {
        Put16(h, at, tag);
        Put16(h, at + 2, type);
        Put32(h, at + 4, count);
        Put32(h, at + 8, value);
        at += 12;
    };
    const uint32_t cells = uint32_t{grid.ncols} * grid.nrows;
    // RGB pictures keep three 16-bit sample depths at 182 to 187, so their resolutions start 6
    // bytes later. Each resolution is a fraction of two 32-bit numbers, here 75/1 per inch.
    const uint32_t xres = rgb ? 188 : 182, yres = rgb ? 196 : 190;
    entry(254, 4, 1, 0);
    entry(256, 3, 1, grid.ncols);
    entry(257, 3, 1, grid.nrows);
    entry(258, 3, rgb ? 3 : 1, rgb ? 182 : 8);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, rgb ? 2 : (pic.grey ? 1 : 3));
    entry(273, 4, 1, offset);
    if (!palette)
        entry(277, 3, 1, rgb ? 3 : 1);
    entry(278, 4, 1, grid.nrows);
    entry(279, 4, 1, rgb ? cells * 3 : cells);
    entry(282, 5, 1, xres);
    entry(283, 5, 1, yres);
    entry(284, 3, 1, 1);
    entry(296, 3, 1, 2);
    if (palette)
        entry(320, 3, 768, 198);
    Put32(h, 178, 0);
    if (rgb)
        for (int i = 0; i < 3; ++i)
            Put16(h, 182 + 2 * i, 8);
    Put32(h, xres, 75);
    Put32(h, xres + 4, 1);
    Put32(h, yres, 75);
    Put32(h, yres + 4, 1);
    // The colour map holds all reds, then all greens, then all blues as 16-bit values. The factor
    // 257 stretches 255 to exactly 65535. The map ends at 1734, which is why palette pictures
    // start their pixels at 2048 rather than 1024.
    if (palette)
        for (int i = 0; i < 256; ++i) {
            Put16(h, 198 + 2 * i, pic.palette[i].r * 257u);
            Put16(h, 198 + 512 + 2 * i, pic.palette[i].g * 257u);
            Put16(h, 198 + 1024 + 2 * i, pic.palette[i].b * 257u);
        }
    return h;
}

// The raster table's path: everything from the file name's last "." replaced by the suffix.
std::string TablePath(const std::string &picture, int format) {
    const char *suffix = format == 8 ? "_TIF.TAB" : "_BMP.TAB";
    const size_t slash = picture.find_last_of('/');
    // A dot before the last slash belongs to a directory: "/a.b/map" becomes "/a.b/map_BMP.TAB",
    // while "/d/map.bmp" becomes "/d/map_BMP.TAB".
    const size_t dot = picture.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return picture + suffix;
    return picture.substr(0, dot) + suffix;
}

// The table names the picture without its directory, so both files have to stay side by side.
bool WriteRasterTable(const GridHeader &grid, const std::string &picture, int format) {
    FILE *f = std::fopen(TablePath(picture, format).c_str(), "wb");
    if (!f)
        return false;
    // The control points pair a pixel with its upper left corner, half a cell from the node. With
    // cell size 10 and nodes from 100 to 120, pixel 0 lies at 95 and pixel 2 at 115, which gives
    // 10 units per pixel.
    const double h = grid.cellSize / 2;
    const size_t slash = picture.find_last_of('/');
    const std::string name = slash == std::string::npos ? picture : picture.substr(slash + 1);
    std::string t = crt::Format("!table\r\n!Version 300\r\n!charset %s\r\nDefinition Table\r\n",
                                GetCharSetName());
    t += crt::Format("  File \"%s\"\r\n  Type \"RASTER\"\r\n", name.c_str());
    t += crt::Format("  (%f,%f) (0,0) Label \"Pt 1\",\r\n", grid.xmin - h, grid.ymax + h);
    t += crt::Format("  (%f,%f) (%u,%u) Label \"Pt 2\",\r\n", grid.xmax - h, grid.ymin + h,
                     grid.ncols - 1u, grid.nrows - 1u);
    t += crt::Format("  (%f,%f) (0,%u) Label \"Pt 3\"\r\n", grid.xmin - h, grid.ymin + h,
                     grid.nrows - 1u);
    t += grid.coordSys ? grid.coordSys : "";
    t += crt::Format("\r\nUNITS \"%s\"\r\n", grid.unitsName ? grid.unitsName : "");
    const bool ok = std::fwrite(t.data(), 1, t.size(), f) == t.size();
    // The close comes first in the condition so that it happens even after a failed write;
    // buffered text may also fail only at this point.
    return std::fclose(f) == 0 && ok;
}

// Settles depth, colour source and tables before the output file is opened, so a failure here
// leaves an existing file at the path untouched. A numeric grid needs its numericInfo, which the
// caller checks.
ApiErrorCode Prepare(const GridHeader &grid, Picture &pic) {
    if (grid.gridType == OV_GRID_NUMERIC) {
        const NumericGridInfo &info = *grid.numericInfo;
        const int count = std::min<int>(info.inflectionCount, OV_MAX_INFLECTIONS);
        if (count == 0)
            return kInvalid;
        const bool shade = (grid.displayFlags & OV_DISPLAY_SHADE_SHOWN) != 0;
        // Shading without the ramp gives an 8-bit grey picture, both together give shaded ramp
        // colours, and without shading the plain ramp is used.
        pic.grey = shade && !(grid.displayFlags & OV_DISPLAY_RAMP_SHOWN);
        pic.shaded = shade && !pic.grey;
        pic.bits = pic.grey ? 8 : 24;
        pic.wideCodes = (grid.dataKind & OV_KIND_CODES32) != 0;
        for (int i = 0; i < 256; ++i)
            pic.palette[i] = {uint8_t(i), uint8_t(i), uint8_t(i)};
        // Sorting a copy leaves the grid's own ramp alone. The stable sort keeps inflections of
        // equal value in their given order, which decides the colour on either side of a hard
        // edge.
        std::vector<ColourInflection> stops(info.inflections, info.inflections + count);
        std::stable_sort(
            stops.begin(), stops.end(),
            [](const ColourInflection &a, const ColourInflection &b) { return a.value < b.value; });
        FillColourTable(ColourStops(stops, info.zMin, info.zMax), info.zMin, info.zMax, pic.table);
        return 0;
    }
    const ClassDictionary *dict = grid.classDictionary;
    const int highest = dict ? dict->highestIndex : 0;
    pic.classes = true;
    // Up to index 255 the class index itself is the pixel and the colours go into the palette;
    // above that the colours have to be written out in 24 bits.
    pic.bits = highest < 256 ? 8 : 24;
    pic.table.assign(static_cast<size_t>(highest) + 1, Rgb{});
    // Indices without an entry keep the default white.
    for (int i = 1; i <= highest; ++i)
        if (const ClassEntry *e = dict->entries ? dict->entries[i] : nullptr)
            pic.table[i] = {e->red, e->green, e->blue};
    pic.table[0] = Rgb{};
    for (int i = 0; i < 256; ++i)
        pic.palette[i] = i <= highest ? pic.table[i] : Rgb{};
    return 0;
}

// A 4-byte code on the 16-bit colour table: the same place in the z range.
uint32_t NarrowCode(uint32_t code) {
    if (code == 0)
        return 0;
    // Code 1 stays 1 and 4294967295 becomes 1 + 65534 = 65535. The product needs 64 bits, and the
    // shift by one keeps 0 for cells without a value.
    return 1 + static_cast<uint32_t>((uint64_t{code} - 1) * 65534 / 4294967294u);
}

// One picture row of grid row r, pixels in file order (blue first in BMP).
ApiErrorCode PictureRow(GridHeader &grid, const Picture &pic, uint16_t r, bool bmp,
                        std::vector<int32_t> &codes, std::vector<int8_t> &shades,
                        std::vector<uint8_t> &out) {
    // The three buffers are allocated by WritePicture and reused from row to row, each with room
    // for a whole row.
    const uint16_t cols = grid.ncols;
    if (ApiErrorCode code = ovGetRawNodeRow(&grid, r, codes.data()))
        return code;
    if (pic.grey || pic.shaded) {
        if (!(grid.displayFlags & OV_DISPLAY_SHADE_STORED))
            return kReadFailed; // the file holds no shade bytes
        // The shade bytes, one per cell, follow the 1024-byte header and all cell values. With
        // 2-byte values, 100 rows and 50 columns, row 3 starts at 1024 + (200 + 3) * 50 = 11174.
        // pread leaves the file position where it was.
        const off_t at = 1024 + (off_t{grid.bytesPerValue} * grid.nrows + r) * cols;
        if (::pread(static_cast<int>(grid.fileHandle), shades.data(), cols, at) != cols)
            return kReadFailed;
    }
    size_t o = 0;
    for (uint16_t c = 0; c < cols; ++c) {
        // As an unsigned number a negative code becomes very large and fails the range checks
        // below instead of indexing before the table.
        const auto raw = static_cast<uint32_t>(codes[c]);
        if (pic.bits == 8) {
            // Shades -127 to 127 become greys 0 to 254, which leaves 255, white, for cells without
            // a shade.
            if (pic.grey)
                out[o++] = shades[c] == kNoShade ? 255 : static_cast<uint8_t>(shades[c] + 127);
            else
                out[o++] = raw < pic.table.size() && raw < 256 ? static_cast<uint8_t>(raw) : 0;
            continue;
        }
        Rgb colour;
        if (pic.classes) {
            colour = raw < pic.table.size() ? pic.table[raw] : Rgb{};
        } else {
            colour = pic.table[pic.wideCodes ? NarrowCode(raw) : std::min<uint32_t>(raw, 65535)];
            if (pic.shaded && shades[c] != kNoShade)
                colour = Shaded(colour, shades[c]);
        }
        out[o++] = bmp ? colour.b : colour.r;
        out[o++] = colour.g;
        out[o++] = bmp ? colour.r : colour.b;
    }
    return 0;
}

ApiErrorCode WritePicture(GridHeader &grid, const Picture &pic, FILE *file, bool bmp,
                          ProgressCallback progress) {
    const std::vector<uint8_t> header = bmp ? BmpHeader(grid, pic) : TiffHeader(grid, pic);
    if (std::fwrite(header.data(), 1, header.size(), file) != header.size())
        return kWriteFailed;
    const size_t rowBytes = pic.bits == 8 ? grid.ncols : 3u * grid.ncols;
    const size_t fill = bmp ? (4 - rowBytes % 4) % 4 : 0;
    std::vector<int32_t> codes(grid.ncols);
    std::vector<int8_t> shades(grid.ncols);
    // The padding bytes are zeroed once here; PictureRow writes only the pixels in front of them.
    std::vector<uint8_t> row(rowBytes + fill, 0);
    int32_t reported = 0;
    for (int n = 1; n <= grid.nrows; ++n) {
        const auto percent = static_cast<int32_t>(double(n) / grid.nrows * 100);
        // Called only when the whole percentage changes, so a grid of 1000 rows reports 100 times,
        // from 1 to 100.
        if (progress && percent != reported) {
            reported = percent;
            progress(percent);
        }
        // BMP begins with the last grid row, TIFF with row 0.
        const auto r = static_cast<uint16_t>(bmp ? grid.nrows - n : n - 1);
        if (ApiErrorCode code = PictureRow(grid, pic, r, bmp, codes, shades, row))
            return code;
        if (std::fwrite(row.data(), 1, row.size(), file) != row.size())
            return kWriteFailed;
    }
    return 0;
}

// Format 6 is BMP and 8 is TIFF. The steps run in order: check, prepare colours, open the picture,
// open the grid, write, close both, and only then write the table, so a table is never written for
// a picture that failed.
ApiErrorCode WriteGridPicture(GridHeader *grid, const char *path, int32_t format,
                              ProgressCallback progress) {
    if (!grid || !ovValidateGrid(grid) || !path || (format != 6 && format != 8) ||
        (grid->gridType == OV_GRID_NUMERIC && !grid->numericInfo))
        return kInvalid;
    Picture pic;
    try {
        if (ApiErrorCode code = Prepare(*grid, pic))
            return code;
    } catch (const std::bad_alloc &) {
        return kNoMemory;
    }
    FILE *file = std::fopen(path, "wb");
    if (!file)
        return kOpenFailed;
    // A grid that was already open stays open afterwards; only one opened here is closed again.
    // PictureRow needs the handle for the shade bytes.
    const bool opened = grid->fileHandle == 0 || grid->fileHandle == OV_INVALID_FILE_HANDLE;
    if (opened && ovFastAccess(grid, 1) != 0) {
        std::fclose(file);
        win::DeleteFile(path);
        return kOpenFailed;
    }
    ApiErrorCode code = 0;
    // Catching the exception here lets the closing and deleting below run, and keeps it from
    // leaving through the C interface.
    try {
        code = WritePicture(*grid, pic, file, format == 6, progress);
    } catch (const std::bad_alloc &) {
        code = kNoMemory;
    }
    // The last buffered bytes may fail only at the close. An earlier error keeps precedence.
    if (std::fclose(file) != 0 && code == 0)
        code = kWriteFailed;
    if (opened)
        ovFastAccess(grid, 0);
    if (code != 0) {
        win::DeleteFile(path); // no half-made picture stays behind
        return code;
    }
    // The picture is complete by now, so a failed table only sets the last error and the call
    // still returns 0.
    if (!WriteRasterTable(*grid, path, format))
        win::SetLastError(kOpenFailed);
    return 0;
}

} // namespace

extern "C" {

BVTERRA_API ApiErrorCode ovGrid2BitMap(GridHeader *grid, const char *path, int32_t format,
                                       ProgressCallback progress) {
    // A failure is both passed to terra::Fail and returned; on success terra::Fail is not called,
    // so a last error set for a missing table is not replaced here.
    const ApiErrorCode code = WriteGridPicture(grid, path, format, progress);
    if (code)
        terra::Fail(code);
    return code;
}

} // extern "C"
