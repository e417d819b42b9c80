/*
 * Converts between a grid record in memory and the bytes of its file: the fixed header and, for a
 * classified grid, the class dictionary. On writing, BuildFileHeader and SerializeDictionary only
 * produce bytes, and the caller puts them in the file. On reading, the order matters:
 * CheckFileHeader accepts the header, RecordFromFileHeader fills the record and attaches an empty
 * dictionary to a classified one, and ReadDictionary then needs that dictionary and the record's
 * dataKind. The functions share no state beyond the record passed to them.
 */
#include "grid_file.h"

#include "bvcells/api_error.h"
#include "grid_io.h"
#include "grid_record.h"
#include "coordsys_units.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace cells {

// Stops at the first zero byte or at size, whichever comes first, so a 32-character description
// that fills its field comes back whole.
std::string FieldText(const char *field, size_t size) {
    size_t n = 0;
    while (n < size && field[n])
        ++n;
    return std::string(field, n);
}

// Clears the field first so that a shorter text leaves zeros behind it. Text longer than the field
// is cut at size and then has no terminator, which FieldText allows for.
void StoreField(char *field, size_t size, const char *text) {
    std::memset(field, 0, size);
    if (text)
        std::memcpy(field, text, strnlen(text, size));
}

void BuildFileHeader(const GridHeader &grid, GridFileHeader *h) {
    // Fields not set below stay zero: a classified grid leaves its z range, z units, inflections
    // and shading angles that way.
    std::memset(h, 0, sizeof *h);
    std::memcpy(h->magic, "DOZE", 4);
    h->typeChar = grid.gridType == OV_GRID_CLASSIFIED ? kTypeClassified : kTypeNumeric;
    h->version = grid.version;
    h->ncols = grid.ncols;
    h->nrows = grid.nrows;
    h->xmin = grid.xmin;
    h->xmax = grid.xmax;
    h->ymin = grid.ymin;
    h->ymax = grid.ymax;
    StoreField(h->description, sizeof h->description, grid.description);
    // The reserved bytes travel with the record; a numeric grid's display block lies among
    // them and is laid over them below.
    std::memcpy(h->reserved07D, grid.reservedHead, sizeof grid.reservedHead);
    std::memcpy(h->reserved3CE, grid.reservedTail, sizeof grid.reservedTail);
    // The coordinate system keeps at least one terminator in its 256 bytes.
    StoreField(h->coordSys, sizeof h->coordSys - 1, grid.coordSys);
    h->displayFlags = grid.displayFlags;
    h->dataKind = grid.dataKind;
    if (grid.gridType == OV_GRID_NUMERIC && grid.numericInfo) {
        const NumericGridInfo &info = *grid.numericInfo;
        // Both copies of the range get the same value, narrowed to float; RecordFromFileHeader
        // takes only the second one.
        h->zMinFirst = h->zMin = static_cast<float>(info.zMin);
        h->zMaxFirst = h->zMax = static_cast<float>(info.zMax);
        StoreField(h->zUnitsText, sizeof h->zUnitsText, info.zUnitsText);
        h->displayWordA = info.displayWordA;
        h->displayWordB = info.displayWordB;
        h->displayMagic = info.displayMagic;
        h->displayBlockFlags = info.displayBlockFlags;
        h->shadeBrightness = info.shadeBrightness;
        h->shadeContrast = info.shadeContrast;
        h->zUnitsCode = info.zUnitsCode;
        uint16_t count = info.inflectionCount;
        // The clamp bounds the copy below, which would otherwise run past the table in both
        // structures.
        count = count > OV_MAX_INFLECTIONS ? OV_MAX_INFLECTIONS : count;
        h->inflectionCount = count;
        std::memcpy(h->inflections, info.inflections, count * sizeof(ColourInflection));
        h->shadeAzimuth = info.shadeAzimuth;
        h->shadeInclination = info.shadeInclination;
    }
}

uint32_t CheckFileHeader(const GridFileHeader &h) {
    if (std::memcmp(h.magic, "DOZE", 4) != 0 ||
        (h.typeChar != kTypeNumeric && h.typeChar != kTypeClassified))
        return OV_API_ERROR(OV_ERR_NOT_GRID);
    // Written as a negated comparison so that a NaN version is refused here; a plain less-than
    // would be false for it, as would the test that follows.
    if (!(h.version >= kFormatVersion))
        return OV_API_ERROR(OV_ERR_TOO_OLD);
    if (h.version > kFormatVersion)
        return OV_API_ERROR(OV_ERR_TOO_NEW);
    return 0;
}

namespace {

// Moves the stops whose value is a number to the front, in their order, and gives their count;
// the slots freed at the end are cleared. A stop that is not a number cannot be placed on the
// ramp, and every reader of the ramp takes the stops as numbers.
uint16_t KeepFiniteStops(ColourInflection *stops, uint16_t count) {
    // kept never passes i, so no stop is overwritten before it has been looked at. Values 10, NaN,
    // 30, 40 become 10, 30, 40 with a count of 3, and the fourth slot is cleared.
    uint16_t kept = 0;
    for (uint16_t i = 0; i < count; ++i)
        if (std::isfinite(stops[i].value))
            stops[kept++] = stops[i];
    std::fill(stops + kept, stops + count, ColourInflection{});
    return kept;
}

} // namespace

// Expects a header that CheckFileHeader accepted, since any type character other than numeric is
// taken as classified here. On false the record is partly filled and still belongs to the caller.
bool RecordFromFileHeader(const GridFileHeader &h, GridHeader *grid) {
    std::string coordSys = FieldText(h.coordSys, sizeof h.coordSys - 1);
    if (!CELLS_SET_TEXT(grid->coordSys, OV_COORDSYS_CAPACITY, coordSys, true) ||
        !CELLS_SET_TEXT(grid->coordSysName, OV_COORDSYS_CAPACITY, "Unavailable", true) ||
        !CELLS_SET_TEXT(grid->description, OV_DESCRIPTION_CAPACITY,
                        FieldText(h.description, sizeof h.description), true))
        return false;
    // The header has no field for the map units, so they are worked out from the coordinate system
    // at each reading.
    std::string units = UnitsFromCoordSys(coordSys);
    if (!CELLS_SET_TEXT(grid->unitsName, OV_UNITS_NAME_CAPACITY, units, true))
        return false;
    grid->unitsCode = UnitsCodeOfName(units);
    grid->xmin = h.xmin;
    grid->xmax = h.xmax;
    grid->ymin = h.ymin;
    grid->ymax = h.ymax;
    grid->ncols = h.ncols;
    grid->nrows = h.nrows;
    // The extent spans ncols - 1 steps, as in ovCreateGrid: 0 to 100 with 11 columns gives 10.
    grid->cellSize = (h.xmax - h.xmin) / (static_cast<double>(h.ncols) - 1);
    grid->version = h.version;
    grid->displayFlags = h.displayFlags;
    grid->dataKind = h.dataKind;
    grid->bytesPerValue = BytesPerValue(h.dataKind);
    // The copy runs from 0x07D up to the coordinate system at 0x100, display block included, so a
    // classified grid gets those bytes back unchanged when its header is rewritten.
    std::memcpy(grid->reservedHead, h.reserved07D, sizeof grid->reservedHead);
    std::memcpy(grid->reservedTail, h.reserved3CE, sizeof grid->reservedTail);
    grid->dirty = 0;
    if (h.typeChar == kTypeNumeric) {
        grid->gridType = OV_GRID_NUMERIC;
        NumericGridInfo *info = NewNumericInfo();
        if (!info)
            return false;
        // Attached before the steps that can still fail, so that the block stays reachable through
        // the record.
        grid->numericInfo = info;
        info->zMin = h.zMin;
        info->zMax = h.zMax;
        info->shadeAzimuth = h.shadeAzimuth;
        info->shadeInclination = h.shadeInclination;
        info->zUnitsCode = h.zUnitsCode;
        if (!CELLS_SET_TEXT(info->zUnitsText, OV_Z_UNITS_CAPACITY,
                            FieldText(h.zUnitsText, sizeof h.zUnitsText), true))
            return false;
        // A count beyond the table is a damaged header; the table holds what fits.
        uint16_t count = h.inflectionCount;
        count = count > OV_MAX_INFLECTIONS ? OV_MAX_INFLECTIONS : count;
        // The whole table is copied, but only the slots below count are filtered; those beyond it
        // keep the file's bytes.
        std::memcpy(info->inflections, h.inflections, sizeof info->inflections);
        info->inflectionCount = KeepFiniteStops(info->inflections, count);
        info->displayWordA = h.displayWordA;
        info->displayWordB = h.displayWordB;
        info->displayMagic = h.displayMagic;
        // Without the expected magic the flags count as zero, which also leaves brightness and
        // contrast as NewNumericInfo set them.
        info->displayBlockFlags = h.displayMagic == OV_DISPLAY_MAGIC ? h.displayBlockFlags : 0;
        if (info->displayBlockFlags & 1) {
            info->shadeBrightness = h.shadeBrightness;
            info->shadeContrast = h.shadeContrast;
        }
    } else {
        grid->gridType = OV_GRID_CLASSIFIED;
        grid->classDictionary = NewClassDictionary();
        if (!grid->classDictionary)
            return false;
    }
    return true;
}

namespace {

void Put16(std::vector<uint8_t> &out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

} // namespace

// Each class takes 7 bytes (index, then five colour and reserved bytes) followed by either an
// 8-byte value or a 2-byte length and the label. A class labelled "Oak" takes 7 + 2 + 3 = 12
// bytes.
std::vector<uint8_t> SerializeDictionary(const GridHeader &grid) {
    std::vector<uint8_t> out;
    const ClassDictionary *dict = grid.classDictionary;
    // The bit in dataKind picks the record form, not the dictionary's valueFlag; ReadDictionary
    // goes by the same bit, so both sides agree on the layout.
    bool values = grid.dataKind & OV_KIND_VALUE_DICT;
    std::vector<const ClassEntry *> present;
    // The count stands before the records and indices may have gaps, so the classes are gathered
    // first: entries at 1 and 3 give a count of 2. The 32-bit counter can step past a highestIndex
    // of 65535, where a 16-bit one would wrap and never end the loop.
    if (dict && dict->entries)
        for (uint32_t i = 1; i <= dict->highestIndex; ++i)
            if (dict->entries[i])
                present.push_back(dict->entries[i]);
    Put16(out, static_cast<uint16_t>(present.size()));
    for (uint32_t i = 1; dict && dict->entries && i <= dict->highestIndex; ++i) {
        const ClassEntry *e = dict->entries[i];
        if (!e)
            continue;
        Put16(out, static_cast<uint16_t>(i));
        out.insert(out.end(), {e->reserved0, e->red, e->green, e->blue, e->reserved4});
        if (values) {
            uint8_t bytes[8];
            std::memcpy(bytes, &e->value, 8);
            out.insert(out.end(), bytes, bytes + 8);
        } else {
            // The stored length has 16 bits, so a longer label is cut to 65535 bytes; a missing
            // label is stored with length 0.
            size_t n = e->label ? std::min<size_t>(std::strlen(e->label), 0xFFFF) : 0;
            Put16(out, static_cast<uint16_t>(n));
            out.insert(out.end(), e->label, e->label + n);
        }
    }
    return out;
}

// Reads everything from offset to the end of the file, checks all records, and only then
// allocates. Bytes after the last record, such as the trailer, are ignored. If memory runs out
// midway, the entries made so far stay in the dictionary.
uint32_t ReadDictionary(int fd, uint64_t offset, GridHeader *grid) {
    const uint32_t readError = OV_API_ERROR(OV_ERR_READ);
    ClassDictionary *dict = grid->classDictionary;
    bool values = grid->dataKind & OV_KIND_VALUE_DICT;
    int64_t size = SizeOf(fd);
    // The sign is tested before the cast, because -1 as an unsigned number would pass for a huge
    // file. The 2 bytes make sure the count can be read.
    if (size < 0 || static_cast<uint64_t>(size) < offset + 2)
        return readError;
    std::vector<uint8_t> bytes(static_cast<size_t>(static_cast<uint64_t>(size) - offset));
    if (!ReadAt(fd, bytes.data(), bytes.size(), offset))
        return readError;
    uint16_t count = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    auto u16 = [&](size_t at) { return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8)); };

    // First pass: the records must lie inside the file, with ascending indices from 1, so
    // that the last one is the highest and every record has its own element.
    size_t at = 2;
    uint32_t last = 0;
    for (uint32_t k = 0; k < count; ++k) {
        if (at + 7 > bytes.size())
            return readError;
        uint16_t index = u16(at);
        // Starting from last = 0, this refuses index 0 as well as repeats; a repeated index would
        // replace an entry in the second pass and lose the first.
        if (index <= last)
            return readError;
        last = index;
        at += 7;
        if (values) {
            at += 8;
        } else {
            if (at + 2 > bytes.size())
                return readError;
            at += 2 + u16(at);
        }
        // Covers the value or the label text just stepped over. With one class "Oak", at goes 2,
        // 9, 14, so 14 bytes are needed.
        if (at > bytes.size())
            return readError;
    }
    // The table is indexed by class index, so it needs last + 1 elements with element 0 unused.
    // Zeroed pointers mark the gaps that SerializeDictionary skips; an empty dictionary still gets
    // one element.
    dict->entries = static_cast<ClassEntry **>(std::calloc(last + 1, sizeof(ClassEntry *)));
    if (!dict->entries)
        return OV_API_ERROR(OV_ERR_MEMORY);
    dict->highestIndex = static_cast<uint16_t>(last);
    dict->valueFlag = values ? 1 : 0;

    // The second pass repeats the same steps without bounds tests, relying on the first; a change
    // to the record layout has to be made in both.
    at = 2;
    for (uint32_t k = 0; k < count; ++k) {
        uint16_t index = u16(at);
        ClassEntry *e = NewClassEntry();
        if (!e)
            return OV_API_ERROR(OV_ERR_MEMORY);
        // Stored before the label is allocated, so that a failure there leaves the entry reachable
        // through the dictionary.
        dict->entries[index] = e;
        ++dict->classCount;
        e->reserved0 = bytes[at + 2];
        e->red = bytes[at + 3];
        e->green = bytes[at + 4];
        e->blue = bytes[at + 5];
        e->reserved4 = bytes[at + 6];
        at += 7;
        if (values) {
            std::memcpy(&e->value, &bytes[at], 8);
            at += 8;
        } else {
            uint16_t n = u16(at);
            // The label has no terminator in the file, so its length is passed explicitly.
            e->label = NewText(std::string(reinterpret_cast<const char *>(&bytes[at + 2]), n), 0);
            if (!e->label)
                return OV_API_ERROR(OV_ERR_MEMORY);
            at += 2 + n;
        }
    }
    return 0;
}

} // namespace cells
