// The forms of the grid library for host macro languages, which cannot follow pointers inside
// records and give colours as red * 65536 + green * 256 + blue.
#include "bvcells/bvcells.h"
#include "grid_record.h"
#include "result.h"
#include "twins.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace cells {

namespace {

// MBSetInflections returns this directly for bad arguments and for lack of memory alike, without
// the call to Fail that the other refusals here make.
constexpr uint32_t kHostFormFailure = 257;

struct HostColour {
    uint8_t red, green, blue;
};

// Bits 16 to 23 give red, 8 to 15 green and 0 to 7 blue; the top byte is dropped. For example
// 16744448 (255 * 65536 + 128 * 256) splits into 255, 128, 0.
HostColour SplitHostColour(int32_t colour) {
    auto c = static_cast<uint32_t>(colour);
    return {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)};
}

// Red sits in the lowest byte here, the reverse of SplitHostColour: 255, 128, 0 packs to 255 + 128
// * 256 = 33023. MBSetGridProps unpacks the inflections of GridProps in this same order, so the
// two must change together.
int32_t PackedColour(const ColourInflection &stop) {
    return static_cast<int32_t>(stop.red | (stop.green << 8) | (stop.blue << 16));
}

// Copies a record text, at most capacity characters, into a caller's buffer.
void GiveText(const char *text, size_t capacity, char *out) {
    if (!out)
        return;
    // The search for the end stops at capacity, so a field filled without a terminator is not read
    // further. A null text is given as an empty one.
    size_t n = text ? strnlen(text, capacity) : 0;
    if (n)
        std::memcpy(out, text, n);
    // With a full-length text this is out[capacity], so a caller's buffer needs capacity + 1
    // bytes.
    out[n] = '\0';
}

// A text of the caller that fits a record field of capacity characters (null: left out).
bool TextFits(const char *text, size_t capacity) {
    // Looking one character past the capacity tells a text that just fits (result capacity) from
    // one that is too long (result capacity + 1) without reading the rest of it.
    return !text || strnlen(text, capacity + 1) <= capacity;
}

// The fields of GridProps that describe where the cells lie in the file and which grid of the
// open-grid table the record is. The header rewrite at close would store a changed value
// without moving a cell, so a change is refused rather than copied.
bool SameLayout(const GridHeader &g, const GridProps &p) {
    // The comparisons are exact, so a caller must hand back the values that MBGetGridProps gave.
    // The version is cut to float first because the record's float is what it is compared with.
    if (p.gridId != g.gridId || p.ncols != g.ncols || p.nrows != g.nrows || p.xmin != g.xmin ||
        p.xmax != g.xmax || p.ymin != g.ymin || p.ymax != g.ymax || p.cellSize != g.cellSize ||
        static_cast<float>(p.version) != g.version || p.gridType != g.gridType ||
        p.dataKind != g.dataKind || p.bytesPerValue != g.bytesPerValue)
        return false;
    // The class count can only be checked against a dictionary; without one, whatever props holds
    // there is ignored.
    if (g.gridType == OV_GRID_CLASSIFIED && g.classDictionary)
        return p.classCount == g.classDictionary->classCount;
    return true;
}

// MBSetGridProps runs all these checks before its first write, so refused props leave the record
// wholly unchanged. A new field copied there with a limit of its own needs its check here.
bool PropsAcceptable(const GridHeader &g, const GridProps &p) {
    if (!SameLayout(g, p))
        return false;
    if (!TextFits(p.path, OV_PATH_CAPACITY) || !TextFits(p.tabPath, OV_PATH_CAPACITY) ||
        !TextFits(p.coordSys, OV_COORDSYS_CAPACITY) ||
        !TextFits(p.coordSysName, OV_COORDSYS_CAPACITY) ||
        !TextFits(p.description, OV_DESCRIPTION_CAPACITY) ||
        !TextFits(p.unitsName, OV_UNITS_NAME_CAPACITY))
        return false;
    // These fields are copied for numeric grids only, so other grids may carry anything in them.
    // The count is signed in GridProps: the lower bound stops a negative one from turning into a
    // large unsigned count, the upper one keeps the copying loop within the allowed stops.
    if (g.gridType == OV_GRID_NUMERIC && g.numericInfo)
        return TextFits(p.zUnitsText, OV_Z_UNITS_CAPACITY) && p.inflectionCount >= 0 &&
               p.inflectionCount <= OV_MAX_INFLECTIONS;
    return true;
}

} // namespace

} // namespace cells

using namespace cells;

// Texts are stored in place: every record buffer already has room for its capacity.
#define CELLS_TAKE_TEXT(field, capacity, text)                                                     \
    do {                                                                                           \
        if (text)                                                                                  \
            CELLS_SET_TEXT(field, capacity, std::string(text), false);                             \
    } while (0)

extern "C" {

// The text members of props must be set before the call, each to null (that text is skipped) or to
// a buffer with room for its capacity and a terminator. Fields that do not apply to the grid's
// type keep what the caller had in them.
BVCELLS_API ApiErrorCode MBGetGridProps(const GridHeader *grid, GridProps *props) {
    if (!grid || !props)
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    GridProps &p = *props;
    GiveText(grid->path, OV_PATH_CAPACITY, p.path);
    p.gridId = grid->gridId;
    GiveText(grid->tabPath, OV_PATH_CAPACITY, p.tabPath);
    GiveText(grid->coordSys, OV_COORDSYS_CAPACITY, p.coordSys);
    GiveText(grid->coordSysName, OV_COORDSYS_CAPACITY, p.coordSysName);
    GiveText(grid->description, OV_DESCRIPTION_CAPACITY, p.description);
    GiveText(grid->unitsName, OV_UNITS_NAME_CAPACITY, p.unitsName);
    p.xmin = grid->xmin;
    p.xmax = grid->xmax;
    p.ymin = grid->ymin;
    p.ymax = grid->ymax;
    p.ncols = grid->ncols;
    p.nrows = grid->nrows;
    p.cellSize = grid->cellSize;
    p.version = grid->version;
    p.displayFlags = grid->displayFlags;
    p.dataKind = grid->dataKind;
    p.bytesPerValue = grid->bytesPerValue;
    p.gridType = grid->gridType;
    if (grid->gridType == OV_GRID_NUMERIC && grid->numericInfo) {
        const NumericGridInfo &info = *grid->numericInfo;
        p.zMin = info.zMin;
        p.zMax = info.zMax;
        p.zUnitsCode = info.zUnitsCode;
        GiveText(info.zUnitsText, OV_Z_UNITS_CAPACITY, p.zUnitsText);
        p.shadeAzimuth = info.shadeAzimuth;
        p.shadeInclination = info.shadeInclination;
        uint16_t count = info.inflectionCount;
        // The record's count is capped, so the loop below handles at most OV_MAX_INFLECTIONS stops
        // even when the record claims more.
        count = count > OV_MAX_INFLECTIONS ? OV_MAX_INFLECTIONS : count;
        p.inflectionCount = count;
        for (uint16_t i = 0; i < count; ++i) {
            p.inflections[i].value = info.inflections[i].value;
            p.inflections[i].colour = PackedColour(info.inflections[i]);
        }
    } else if (grid->gridType == OV_GRID_CLASSIFIED && grid->classDictionary) {
        // MBSetGridProps accepts props for such a grid only with this same count.
        p.classCount = grid->classDictionary->classCount;
    }
    p.dirty = grid->dirty;
    return 0;
}

// Writes back the changeable part of what MBGetGridProps gives. The layout fields take part only
// in the check by PropsAcceptable and are not stored, and the class count is likewise compared but
// not copied.
BVCELLS_API ApiErrorCode MBSetGridProps(GridHeader *grid, const GridProps *props) {
    if (!grid || !props || !PropsAcceptable(*grid, *props))
        return Fail(OV_API_ERROR(OV_ERR_INVALID));
    const GridProps &p = *props;
    // A null text leaves the record's own in place; the lengths of the others were checked above.
    CELLS_TAKE_TEXT(grid->path, OV_PATH_CAPACITY, p.path);
    CELLS_TAKE_TEXT(grid->tabPath, OV_PATH_CAPACITY, p.tabPath);
    CELLS_TAKE_TEXT(grid->coordSys, OV_COORDSYS_CAPACITY, p.coordSys);
    CELLS_TAKE_TEXT(grid->coordSysName, OV_COORDSYS_CAPACITY, p.coordSysName);
    CELLS_TAKE_TEXT(grid->description, OV_DESCRIPTION_CAPACITY, p.description);
    CELLS_TAKE_TEXT(grid->unitsName, OV_UNITS_NAME_CAPACITY, p.unitsName);
    grid->displayFlags = static_cast<uint8_t>(p.displayFlags);
    if (grid->gridType == OV_GRID_NUMERIC && grid->numericInfo) {
        NumericGridInfo &info = *grid->numericInfo;
        info.zMin = p.zMin;
        info.zMax = p.zMax;
        info.zUnitsCode = static_cast<uint8_t>(p.zUnitsCode);
        CELLS_TAKE_TEXT(info.zUnitsText, OV_Z_UNITS_CAPACITY, p.zUnitsText);
        info.shadeAzimuth = static_cast<float>(p.shadeAzimuth);
        info.shadeInclination = static_cast<float>(p.shadeInclination);
        // PropsAcceptable has already refused counts below 0 or above OV_MAX_INFLECTIONS.
        info.inflectionCount = static_cast<uint16_t>(p.inflectionCount);
        for (int32_t i = 0; i < p.inflectionCount; ++i) {
            auto colour = static_cast<uint32_t>(p.inflections[i].colour);
            info.inflections[i].value = static_cast<float>(p.inflections[i].value);
            // Undoes PackedColour, lowest byte first: 33023 gives red 255, green 128, blue 0.
            info.inflections[i].red = static_cast<uint8_t>(colour);
            info.inflections[i].green = static_cast<uint8_t>(colour >> 8);
            info.inflections[i].blue = static_cast<uint8_t>(colour >> 16);
        }
    }
    // The mark is taken from props like the other fields, so props with a dirty of 0 clear one set
    // earlier.
    grid->dirty = static_cast<uint8_t>(p.dirty);
    return 0;
}

// Packs the colour found by ovGetRGBColorForValue into one host number. On failure the code is
// passed on and hostColour stays as it was.
BVCELLS_API ApiErrorCode MBGetRGBColorForValue(const GridHeader *grid, double value,
                                               int32_t *hostColour) {
    if (!grid || !hostColour)
        return Fail(OV_API_ERROR(OV_ERR_OUTSIDE));
    // For a grid that is not numeric the library function gets a null info, and its answer to that
    // becomes the result.
    const NumericGridInfo *info = grid->gridType == OV_GRID_NUMERIC ? grid->numericInfo : nullptr;
    uint8_t red = 0, green = 0, blue = 0;
    ApiErrorCode rc = ovGetRGBColorForValue(info, value, &red, &green, &blue);
    if (rc == 0)
        *hostColour = red * 65536 + green * 256 + blue;
    return rc;
}

// Takes the packed colour apart again for hosts that want three numbers; int16_t holds each 0 to
// 255 without a sign problem. A null grid is refused by the inner call, and on failure none of the
// outputs is written.
BVCELLS_API ApiErrorCode VBGetRGBColorForValueStdCall(const GridHeader *grid, double value,
                                                      int16_t *red, int16_t *green, int16_t *blue) {
    if (!red || !green || !blue)
        return Fail(OV_API_ERROR(OV_ERR_OUTSIDE));
    int32_t colour = 0;
    ApiErrorCode rc = MBGetRGBColorForValue(grid, value, &colour);
    if (rc == 0) {
        HostColour c = SplitHostColour(colour);
        *red = c.red;
        *green = c.green;
        *blue = c.blue;
    }
    return rc;
}

// Joins two parallel arrays, each of at least count entries, into the record form that
// ovSetInflections takes. Only nulls and a zero count are refused here; any other rule on the
// stops is left to that function, whose code is returned.
BVCELLS_API ApiErrorCode MBSetInflections(GridHeader *grid, uint16_t count, const double *values,
                                          const int32_t *hostColours) {
    if (!grid || count == 0 || !values || !hostColours)
        return kHostFormFailure;
    std::vector<ColourInflection> stops;
    // The exception is caught here because it must not pass through the C interface into a host
    // language.
    try {
        stops.resize(count);
    } catch (const std::bad_alloc &) {
        return kHostFormFailure;
    }
    for (uint16_t i = 0; i < count; ++i) {
        HostColour c = SplitHostColour(hostColours[i]);
        // Values are narrowed to float, so one such as 0.1 becomes the nearest float.
        stops[i] = {static_cast<float>(values[i]), c.red, c.green, c.blue};
    }
    return ovSetInflections(grid, count, stops.data());
}

// Neither grid nor index is checked here; both go on to ovUpdateClassColor as they come.
BVCELLS_API ApiErrorCode MBUpdateClassColor(GridHeader *grid, uint16_t index, int32_t hostColour) {
    HostColour c = SplitHostColour(hostColour);
    return ovUpdateClassColor(grid, index, c.red, c.green, c.blue);
}

// Widening is exact, so it shows the float's true value: a float made from 0.1 comes out as about
// 0.100000001490116.
BVCELLS_API ApiErrorCode MBSingleToDouble(float value, double *out) {
    if (!out)
        return Fail(OV_API_ERROR(OV_ERR_OUTSIDE));
    *out = value;
    return 0;
}

// Rounds to a nearby float, since whole numbers above 2^24 are no longer all held: 16777217
// becomes 16777216.
BVCELLS_API ApiErrorCode MBDoubleToSingle(double value, float *out) {
    if (!out)
        return Fail(OV_API_ERROR(OV_ERR_OUTSIDE));
    *out = static_cast<float>(value);
    return 0;
}

// field is the address of a text pointer, such as one inside a record, which is followed here for
// the host. No capacity is passed, so text must have room for the whole string and its terminator.
BVCELLS_API ApiErrorCode MBDoubleCharPtrToString(const char *const *field, char *text) {
    if (!field || !text)
        return Fail(OV_API_ERROR(OV_ERR_OUTSIDE));
    // A null pointer in the field gives an empty text rather than an error.
    const char *source = *field ? *field : "";
    // memmove keeps the copy right even if text overlaps the source; the added 1 carries the
    // terminator.
    std::memmove(text, source, std::strlen(source) + 1);
    return 0;
}

} // extern "C"

// VBGetRGBColorForValueStdCall is written out above instead, because its three outputs differ from
// the one packed colour of MBGetRGBColorForValue.
BVCELLS_TWIN(VBGetGridPropsStdCall, MBGetGridProps)
BVCELLS_TWIN(VBSetGridPropsStdCall, MBSetGridProps)
BVCELLS_TWIN(VBDoubleCharPtrToStringStdCall, MBDoubleCharPtrToString)
