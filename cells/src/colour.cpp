// Colour inflections, colour profiles and display colours.
#include "colour.h"

#include "bvcells/bvcells.h"
#include "grid_file.h"
#include "grid_io.h"
#include "grid_record.h"
#include "hue_sector.h"
#include "result.h"
#include "twins.h"

#include "ovwin/crt.h"
#include "ovwin/registry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace cells {

namespace {

constexpr char kProfilesKey[] = "Software\\Brivane\\Ovrelle\\GRD Profiles";

struct Rgb {
    double r, g, b;
};

// Packs red into the lowest byte: 255, 124, 0 gives 0x007CFF. The top byte stays zero.
uint32_t Word(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) |
           (static_cast<uint32_t>(b) << 16);
}

// Owns one open registry key and closes it at the end of its scope. A key that could not be opened
// is kept as null, and both read methods then return false, so callers need no separate test
// before reading.
class RegKey {
public:
    RegKey(win::HKEY parent, const std::string &path) {
        if (win::RegOpenKeyEx(parent, path, &key_) != 0)
            key_ = nullptr;
    }
    ~RegKey() {
        if (key_)
            win::RegCloseKey(key_);
    }
    RegKey(const RegKey &) = delete;
    RegKey &operator=(const RegKey &) = delete;
    win::HKEY Get() const { return key_; }

    bool ReadText(const std::string &name, std::string *value) const {
        // Asked twice: first without a buffer for type and size, then for the data. The buffer has
        // one zeroed byte more than the stored size, because registry text may be stored without
        // its terminator.
        uint32_t type = 0, size = 0;
        if (!key_ || win::RegQueryValueEx(key_, name, &type, nullptr, &size) != 0 ||
            type != win::REG_SZ)
            return false;
        std::vector<char> data(size + 1, 0);
        if (win::RegQueryValueEx(key_, name, &type, data.data(), &size) != 0)
            return false;
        *value = std::string(data.data());
        return true;
    }
    // A value of exactly four bytes, whether stored as a number or as bytes.
    bool ReadFour(const std::string &name, void *value) const {
        // With room for four bytes only, a longer value makes the query fail and a shorter one is
        // caught by the size test. The bytes are copied unconverted, so a float can be stored as a
        // number: 0x3F800000 reads as 1.0.
        uint32_t type = 0, size = 4;
        uint8_t data[4];
        if (!key_ || win::RegQueryValueEx(key_, name, &type, data, &size) != 0 || size != 4 ||
            (type != win::REG_DWORD && type != win::REG_BINARY))
            return false;
        std::memcpy(value, data, 4);
        return true;
    }

private:
    win::HKEY key_ = nullptr;
};

// Percent stops need the histogram to find their cell values. One already in the record is reused,
// otherwise it is loaded now; false means there is none to work with.
bool EnsureHistogram(GridHeader &grid) {
    return grid.numericInfo->histogram || LoadHistogram(&grid, 16) == 0;
}

// The user's default profile; 0 or a code.
uint32_t RampFromProfile(GridHeader &grid) {
    RegKey profiles(win::HKEY_LOCAL_MACHINE, kProfilesKey);
    if (!profiles.Get())
        return OV_API_ERROR(OV_ERR_RAMP);
    const uint32_t incomplete = OV_API_ERROR(OV_ERR_PROFILE);
    std::string name, type;
    if (!profiles.ReadText("DefaultName", &name))
        return incomplete;
    RegKey profile(profiles.Get(), name);
    uint32_t entries = 0;
    if (!profile.Get() || !profile.ReadFour("Entries", &entries) ||
        !profile.ReadText("Type", &type) || entries == 0)
        return incomplete;
    // The ramp holds 64 stops; a longer profile gives its first 64.
    uint32_t count = std::min<uint32_t>(entries, OV_MAX_INFLECTIONS);
    // Collected in a local array first, so that a profile with a missing stop fails without
    // touching the ramp in the record.
    ColourInflection stops[OV_MAX_INFLECTIONS] = {};
    // The registry names count from 1 and the array from 0: Value1 and Colour1 fill stops[0].
    for (uint32_t n = 1; n <= count; ++n) {
        float value = 0;
        uint32_t colour = 0;
        if (!profile.ReadFour(crt::Format("Value%u", n), &value) ||
            !profile.ReadFour(crt::Format("Colour%u", n), &colour))
            return incomplete;
        stops[n - 1] = {value, static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8),
                        static_cast<uint8_t>(colour >> 16)};
    }
    NumericGridInfo &info = *grid.numericInfo;
    // The stops of a Percent profile are percentages of the cell distribution and are turned into
    // grid values here. With any other type, the comparison being exact, the numbers are taken as
    // grid values already.
    if (type == "Percent") {
        if (!EnsureHistogram(grid))
            return OV_API_ERROR(OV_ERR_NO_HISTOGRAM);
        for (uint32_t i = 0; i < count; ++i)
            stops[i].value =
                static_cast<float>(ovGetValueForPercentile(info.histogram, stops[i].value));
    }
    // The whole array is copied, not just count stops, so that unused places become zero and
    // nothing of an older ramp remains.
    std::memcpy(info.inflections, stops, sizeof stops);
    info.inflectionCount = static_cast<uint16_t>(count);
    return 0;
}

// Places blue, cyan, yellow, orange and red at the 0, 25, 50, 75 and 100 percent points of the
// histogram. The stops therefore follow how the cells are distributed and are not evenly spaced
// between the lowest and highest value. Without a histogram the old ramp stays as it is.
uint32_t BuiltInRamp(GridHeader &grid) {
    static const struct {
        float percent;
        uint8_t r, g, b;
    } kRamp[] = {
        {0, 0, 0, 255}, {25, 0, 255, 255}, {50, 255, 255, 0}, {75, 255, 124, 0}, {100, 255, 0, 0}};
    if (!EnsureHistogram(grid))
        return OV_API_ERROR(OV_ERR_NO_HISTOGRAM);
    NumericGridInfo &info = *grid.numericInfo;
    std::memset(info.inflections, 0, sizeof info.inflections);
    uint16_t n = 0;
    for (const auto &stop : kRamp)
        info.inflections[n++] = {
            static_cast<float>(ovGetValueForPercentile(info.histogram, stop.percent)), stop.r,
            stop.g, stop.b};
    info.inflectionCount = n;
    return 0;
}

// The display colour of a value: between the nearest stops below and above, weighted
// towards the nearer one.
Rgb DisplayColour(const NumericGridInfo &info, double value) {
    int n = std::min<int>(info.inflectionCount, OV_MAX_INFLECTIONS);
    if (n == 0)
        return {0, 0, 0};
    const ColourInflection *s = info.inflections;
    // The search looks at all stops and takes the nearest on either side, so they need not be
    // sorted. Among stops of equal value the later one wins on both sides.
    int below = -1, above = -1;
    for (int i = 0; i < n; ++i) {
        if (s[i].value <= value && (below < 0 || s[i].value >= s[below].value))
            below = i;
        if (s[i].value >= value && (above < 0 || s[i].value <= s[above].value))
            above = i;
    }
    auto rgb = [](const ColourInflection &c) {
        return Rgb{double(c.red), double(c.green), double(c.blue)};
    };
    // No stop lies at or above the value, or the value is not a number and failed every
    // comparison: the last stop in array order gives the colour.
    if (above < 0)
        return rgb(s[n - 1]);
    // Taking an exact hit here also keeps the weighting below from dividing zero by zero, as both
    // distances would be 0.
    if (below >= 0 && s[below].value == value)
        return rgb(s[below]);
    if (below < 0)
        return rgb(s[above]);
    double b = value - s[below].value;
    double a = s[above].value - value;
    // Not a straight line: t is b / (2a) in the nearer half and 1 - a / (2b) in the farther one,
    // meeting at 0.5. Between stops at 0 and 100, value 25 gives 25 / 150, about 0.17, and value
    // 75 about 0.83.
    double t = b >= a ? (1 - a / b + 1) / 2 : (b / a - 1 + 1) / 2;
    Rgb lo = rgb(s[below]), hi = rgb(s[above]);
    return {lo.r + t * (hi.r - lo.r), lo.g + t * (hi.g - lo.g), lo.b + t * (hi.b - lo.b)};
}

// A channel truncated into a byte. A channel that is not a number (a stop or a value that is
// not one) gives `otherwise`: converting it would be undefined.
uint8_t ChannelByte(double v, uint8_t otherwise = 0) {
    if (std::isnan(v))
        return otherwise;
    // Clamped before the cast, because converting a double outside the range of the byte is
    // undefined: 300 gives 255 and -5 gives 0.
    return static_cast<uint8_t>(std::clamp(std::trunc(v), 0.0, 255.0));
}

uint32_t Truncated(const Rgb &c) {
    return Word(ChannelByte(c.r), ChannelByte(c.g), ChannelByte(c.b));
}

// The display colour lightened or darkened by the cell's relief shade.
uint32_t Shaded(const Rgb &colour, int shade, const NumericGridInfo &info) {
    // Starts from the truncated bytes, so that shading works on the same colour an unshaded cell
    // shows. The colour is split into hue, saturation and value, the shade changes one of the last
    // two, and the result is put together again.
    double r = ChannelByte(colour.r), g = ChannelByte(colour.g), b = ChannelByte(colour.b);
    double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    double v = mx / 255.0;
    double s = mx > 0 ? (mx - mn) / mx : 0.0;
    double h = 0;
    if (mx > mn) {
        if (mx == r)
            h = 60 * (g - b) / (mx - mn);
        else if (mx == g)
            h = 60 * (2 + (b - r) / (mx - mn));
        else
            h = 60 * (4 + (r - g) / (mx - mn));
        // The hue falls below zero when red is the largest channel and blue exceeds green: 255, 0,
        // 128 gives about -30, which becomes 330.
        if (h < 0)
            h += 360;
    }
    // Contrast 30 leaves the shade unscaled and brightness 127 adds nothing. Shade 40 then gives u
    // = 40 and cuts the saturation to 87/127 of itself; shade -40 cuts the value by the same
    // factor instead. The clamp keeps both factors between 0 and 1.
    double u = shade * static_cast<double>(info.shadeContrast) / 30 +
               (static_cast<double>(info.shadeBrightness) - 127);
    u = std::clamp(u, -127.0, 127.0);
    if (u > 0)
        s *= 1 - u / 127;
    else
        v *= 1 + u / 127;
    double hh = h / 60;
    int sector = static_cast<int>(std::floor(hh)) % 6;
    double f = hh - std::floor(hh);
    double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    const HueChannels<double> c = SectorChannels(sector, v, p, q, t);
    return Truncated({c.r * 255, c.g * 255, c.b * 255});
}

} // namespace

uint32_t MakeDefaultRamp(GridHeader &grid) {
    // RampFromProfile changes the stops only when it succeeds, so the built-in ramp can follow any
    // failure. The profile's code is dropped, and the caller sees only that of the built-in ramp.
    if (RampFromProfile(grid) == 0)
        return 0;
    return BuiltInRamp(grid);
}

} // namespace cells

using namespace cells;

extern "C" {

BVCELLS_API ApiErrorCode ovMakeDefaultRamp(GridHeader *grid) {
    if (!grid || !grid->numericInfo)
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    // Stops that are already there are kept; this call never replaces a ramp.
    if (grid->numericInfo->inflectionCount > 0)
        return 0;
    if (uint32_t rc = MakeDefaultRamp(*grid))
        return Fail(rc);
    return 0;
}

BVCELLS_API ApiErrorCode ovGetRGBColorForValue(const NumericGridInfo *info, double value,
                                               uint8_t *red, uint8_t *green, uint8_t *blue) {
    int n = info ? std::min<int>(info->inflectionCount, OV_MAX_INFLECTIONS) : 0;
    if (n == 0)
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    if (!red || !green || !blue)
        return Fail(OV_API_ERROR(OV_ERR_OUTSIDE));
    const ColourInflection *s = info->inflections;
    auto give = [&](const ColourInflection &c) {
        *red = c.red;
        *green = c.green;
        *blue = c.blue;
        return 0u;
    };
    // Unlike DisplayColour, this lookup expects stops in ascending order and blends linearly.
    // Values at or beyond either end take the colour of that end.
    if (value <= s[0].value)
        return give(s[0]);
    if (value >= s[n - 1].value)
        return give(s[n - 1]);
    // Finds the first stop at or above the value; when none of the inner stops qualifies, k stays
    // at the last one.
    int k = n - 1;
    for (int i = 1; i <= n - 2; ++i) {
        if (s[i].value >= value) {
            k = i;
            break;
        }
    }
    // Two equal neighbours would make high - low zero in the division below, so the last stop's
    // colour is given instead.
    if (s[k].value == s[k - 1].value)
        return give(s[n - 1]);
    const double low = s[k - 1].value, high = s[k].value;
    // Multiplied before it is divided: a value on an exact point of the ramp then gives that
    // point's channel, where a fraction taken first can fall a hair short and truncate to
    // one less.
    auto channel = [&](uint8_t from, uint8_t to) {
        // From 0 at value 0 to 200 at value 50, value 25 gives 200 * 25 / 50 = 100. A step that is
        // not a number leaves the channel of the lower stop.
        const double step = (static_cast<double>(to) - from) * (value - low) / (high - low);
        return ChannelByte(from + step, from);
    };
    *red = channel(s[k - 1].red, s[k].red);
    *green = channel(s[k - 1].green, s[k].green);
    *blue = channel(s[k - 1].blue, s[k].blue);
    return 0;
}

BVCELLS_API ApiErrorCode ovSetInflections(GridHeader *grid, uint16_t count,
                                          const ColourInflection *stops) {
    // Refused arguments also return 0 and leave the ramp unchanged, so the result does not tell
    // the caller whether the stops were taken.
    if (!grid || grid->gridType != OV_GRID_NUMERIC || !grid->numericInfo || !stops || count < 1 ||
        count >= OV_MAX_INFLECTIONS)
        return 0;
    NumericGridInfo &info = *grid->numericInfo;
    // memmove, because stops may point into the record's own ramp.
    std::memmove(info.inflections, stops, count * sizeof(ColourInflection));
    info.inflectionCount = count;
    grid->dirty = 1;
    return 0;
}

BVCELLS_API ApiErrorCode ovSetInflectionsStdCall(GridHeader *grid, uint16_t count, void *records) {
    if (!records)
        return 0;
    // Host languages give each stop 8 bytes; the stops are packed to 7 in the same array.
    auto *bytes = static_cast<uint8_t *>(records);
    // Goes upwards, so that each stop is read before a later move can reach it: stop 1 goes from
    // bytes 8-14 to 7-13, stop 2 from 16-22 to 14-20. The caller's array stays packed afterwards
    // and cannot be passed again as 8-byte stops.
    for (uint32_t i = 0; i < count; ++i)
        std::memmove(bytes + 7 * i, bytes + 8 * i, 7);
    return ovSetInflections(grid, count, static_cast<const ColourInflection *>(records));
}

BVCELLS_API ApiErrorCode ovReadGridRGBRow(GridHeader *grid, uint16_t row, uint16_t firstCol,
                                          uint16_t count, int16_t mode, uint32_t *colours) {
    if (!ovValidateGrid(grid) || grid->bytesPerValue != BytesPerValue(grid->dataKind) ||
        (grid->gridType == OV_GRID_NUMERIC && !grid->numericInfo))
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    // The sum is taken as int, so two large 16-bit numbers cannot wrap round and pass the test.
    if (row >= grid->nrows || firstCol + count > grid->ncols || (count && !colours))
        return Fail(OV_API_ERROR(OV_ERR_OUTSIDE));
    if (count == 0)
        return 0;
    CallFile file(*grid, OpenMode::Read);
    if (!file.Valid())
        return Fail(OV_API_ERROR(OV_ERR_WRITE));
    const uint8_t width = grid->bytesPerValue;
    std::vector<uint8_t> codes, shades;
    try {
        codes.resize(static_cast<size_t>(count) * width);
    } catch (const std::bad_alloc &) {
        return Fail(OV_API_ERROR(OV_ERR_MEMORY));
    }
    if (!ReadAt(file.Get(), codes.data(), codes.size(), CellOffset(*grid, row, firstCol)))
        return Fail(OV_API_ERROR(OV_ERR_READ));

    if (grid->gridType == OV_GRID_CLASSIFIED) {
        const ClassDictionary *dict = grid->classDictionary;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t index = LoadCode(&codes[i * width], width);
            const ClassEntry *e = dict && dict->entries && index >= 1 && index <= dict->highestIndex
                                      ? dict->entries[index]
                                      : nullptr;
            // A cell without a class shows like a numeric null.
            colours[i] = e ? Word(e->red, e->green, e->blue) : 0xFFFFFFu;
        }
        return 0;
    }

    const NumericGridInfo &info = *grid->numericInfo;
    // Any mode other than 1 or 2 gives plain colours, even when the relief is shown.
    const bool relief = mode != 0 && (grid->displayFlags & OV_DISPLAY_SHADE_SHOWN);
    if (relief) {
        shades.resize(count);
        // The relief has one byte per cell and lies behind the whole cell area, row after row.
        // With 100 columns, row 2 and column 5 is byte 205 of it.
        uint64_t offset = kHeaderSize + CellAreaBytes(*grid) +
                          static_cast<uint64_t>(row) * grid->ncols + firstCol;
        if (!ReadAt(file.Get(), shades.data(), count, offset))
            return Fail(OV_API_ERROR(OV_ERR_READ));
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t code = LoadCode(&codes[i * width], width);
        // Code 0 is the null cell and shows white; it must not reach DecodeCode as if it were a
        // value.
        if (code == 0) {
            colours[i] = 0xFFFFFFu;
            continue;
        }
        double value = DecodeCode(code, info.zMin, info.zMax, width);
        int shade = relief ? static_cast<int8_t>(shades[i]) : 0;
        if (relief && mode == 1) {
            colours[i] = Shaded(DisplayColour(info, value), shade, info);
        } else if (relief && mode == 2) {
            // Shades -127 to 127 become grey levels 0 to 254. Shade -128 would give -1 and takes
            // level 255, white, instead. The multiplication copies the level into all three
            // channels.
            uint32_t level = shade == -128 ? 255u : static_cast<uint32_t>(shade + 127);
            colours[i] = level * 0x010101u;
        } else {
            colours[i] = Truncated(DisplayColour(info, value));
        }
    }
    return 0;
}

BVCELLS_API ApiErrorCode ovReadGridRGBBlock(GridHeader *grid, uint16_t firstRow, uint16_t firstCol,
                                            uint16_t rowCount, uint16_t colCount, int16_t mode,
                                            uint32_t *colours) {
    // Rows lie colCount colours apart in the caller's array. The first row that fails ends the
    // call with its code, and the rows before it stay filled.
    for (uint32_t i = 0; i < rowCount; ++i) {
        // A null array is passed on as null, so that the row reader refuses it instead of getting
        // an address computed from null.
        uint32_t *out = colours ? colours + static_cast<size_t>(i) * colCount : nullptr;
        if (uint32_t rc = ovReadGridRGBRow(grid, static_cast<uint16_t>(firstRow + i), firstCol,
                                           colCount, mode, out))
            return rc;
    }
    return 0;
}

} // extern "C"

BVCELLS_TWIN(ovGetRGBColorForValueStdCall, ovGetRGBColorForValue)
BVCELLS_TWIN(ovReadGridRGBRowStdCall, ovReadGridRGBRow)
BVCELLS_TWIN(ovReadGridRGBBlockStdCall, ovReadGridRGBBlock)
