/*
 * Draws numeric grid files for the host: checks the header, builds the colour table and turns a
 * requested region of cells into RGB rows. An open tests the header, derives a ramp from a census
 * of the cells when the file stores no inflections, and joins the display to the open displays. A
 * begin read then plans the region, loads it whole into memory and closes the file; row reads
 * serve from that memory until the end read drops it. Unshaded regions are kept as packed 12-bit
 * colour indices and coloured row by row, shaded ones as finished colours.
 */
#include "numeric_display.h"

#include "relief_shading.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ovraster {

namespace {

// Header offsets of the numeric reader.
constexpr size_t kVersionAt = 5, kColumnsAt = 9, kRowsAt = 11;
constexpr size_t kXminAt = 13, kXmaxAt = 21, kYminAt = 29, kYmaxAt = 37;
constexpr size_t kZminAt = 45, kZmaxAt = 49;
constexpr size_t kDescriptionAt = 61, kZUnitsAt = 93, kCoordSysAt = 256;
constexpr size_t kDisplayMagicAt = 136, kDisplayBlockFlagsAt = 140, kBrightnessAt = 144,
                 kContrastAt = 145;
constexpr size_t kDisplayFlagsAt = 513, kInflectionCountAt = 516, kInflectionsAt = 518;
constexpr size_t kDataKindAt = 1023;

constexpr uint8_t kShadeStored = OV_DISPLAY_SHADE_STORED;
constexpr uint8_t kShadeShown = OV_DISPLAY_SHADE_SHOWN;
constexpr uint8_t kRampShown = OV_DISPLAY_RAMP_SHOWN;

NumericDisplay *NumericOf(HostRasterObject *object) {
    DisplayState *state = StateOf(object);
    return state && state->kind == &kNumericKind ? static_cast<NumericDisplay *>(state) : nullptr;
}

uint32_t CodeAt(const uint8_t *p, uint32_t bytesPerValue) {
    return bytesPerValue == 4 ? HeaderU32(p, 0) : HeaderU16(p, 0);
}

uint16_t IndexOfCode(uint32_t code, uint32_t bytesPerValue) {
    return bytesPerValue == 4 ? ColourIndex32(code) : ColourIndex16(static_cast<uint16_t>(code));
}

// Output column j occupies bits 12j to 12j + 11 of a packed row, read as a little-endian
// bit string: two columns fill three bytes.
template <typename IndexOf>
void PackRow(const uint8_t *shared, const uint32_t *columns, uint32_t n, IndexOf indexOf,
             uint8_t *out) {
    // The indices must stay below 4096, or the high bits of a would run into the nibble of b. For
    // a = 0xABC and b = 0x123 the three bytes are 0xBC, 0x3A, 0x12.
    uint32_t j = 0;
    for (; j + 1 < n; j += 2, out += 3) {
        uint16_t a = indexOf(shared, columns[j]), b = indexOf(shared, columns[j + 1]);
        out[0] = static_cast<uint8_t>(a);
        out[1] = static_cast<uint8_t>(a >> 8 | b << 4);
        out[2] = static_cast<uint8_t>(b >> 4);
    }
    // An odd last column takes two bytes and leaves the upper four bits of the second at zero: 3
    // columns fill 5 bytes, the size that NumericBeginRead reckons as (3 * 12 + 7) / 8.
    if (j < n) {
        uint16_t a = indexOf(shared, columns[j]);
        out[0] = static_cast<uint8_t>(a);
        out[1] = static_cast<uint8_t>(a >> 8);
    }
}

void PackIndices(const uint8_t *shared, const uint32_t *columns, uint32_t n, uint32_t bpv,
                 uint8_t *out) {
    if (bpv == 2) {
        const uint16_t *table = ColourIndexTable16();
        PackRow(
            shared, columns, n,
            [table](const uint8_t *p, uint32_t c) { return table[HeaderU16(p, 2 * size_t{c})]; },
            out);
    } else {
        PackRow(
            shared, columns, n,
            [](const uint8_t *p, uint32_t c) { return ColourIndex32(HeaderU32(p, 4 * size_t{c})); },
            out);
    }
}

// The colours of a packed row; index 0 takes the null colour.
void ExpandRow(const uint8_t *packed, uint32_t n, const ColourTable &colours,
               const uint8_t nullColour[3], uint8_t *out) {
    auto put = [&](uint16_t index, uint8_t *to) {
        const uint8_t *c = index ? colours.rgb[index] : nullColour;
        to[0] = c[0];
        to[1] = c[1];
        to[2] = c[2];
    };
    uint32_t j = 0;
    for (; j + 1 < n; j += 2, packed += 3, out += 6) {
        put(static_cast<uint16_t>(packed[0] | (packed[1] & 0x0F) << 8), out);
        put(static_cast<uint16_t>(packed[1] >> 4 | packed[2] << 4), out + 3);
    }
    if (j < n)
        put(static_cast<uint16_t>(packed[0] | (packed[1] & 0x0F) << 8), out);
}

// The census of every stored code, for the default ramp; false with the status set.
bool BuildDefaultRamp(const GridFile &file, NumericDisplay *display) {
    const NumericHeader &h = display->header;
    const uint32_t bpv = display->bytesPerValue;
    const size_t rowBytes = size_t{h.ncols} * bpv;
    // One counter for each possible 2-byte code; CensusCounter32 must bring 4-byte codes into the
    // same range. A counter cannot overflow, as 65535 x 65535 cells make 4294836225, below 2^32.
    auto counters = TryAllocate<uint32_t>(65536);
    auto row = TryAllocate<uint8_t>(rowBytes);
    if (!counters || !row) {
        display->host->status = kRasterStatusOutOfMemory;
        return false;
    }
    uint64_t valued = 0;
    for (uint32_t r = 0; r < h.nrows; ++r) {
        if (!file.ReadAt(kHeaderSize + uint64_t{r} * rowBytes, row.get(), rowBytes)) {
            display->host->status = kRasterStatusReadFailed;
            return false;
        }
        for (uint32_t c = 0; c < h.ncols; ++c) {
            uint32_t code = CodeAt(row.get() + size_t{c} * bpv, bpv);
            // Code 0 marks a cell without a value. It stays out of both the counters and the
            // total, so nulls do not weigh on the ramp.
            if (code == 0)
                continue;
            ++valued;
            ++counters[bpv == 4 ? CensusCounter32(code) : code];
        }
    }
    // The ramp goes into the display's copy of the header as if it had been stored there, so
    // RebuildColours needs no separate case; the file is not written.
    display->header.inflectionCount =
        DefaultRamp(counters.get(), valued, h.zmin, h.zmax, display->header.inflections);
    return true;
}

// Must follow a change to the inflections or z limits: drawing looks only at the finished table
// and would otherwise go on with the old colours.
void RebuildColours(NumericDisplay *display) {
    const NumericHeader &h = display->header;
    BuildColourTable(h.inflections, h.inflectionCount, h.zmin, h.zmax, &display->colours);
}

// Also runs when nothing is open or allocated. The plan is left in place; regionReady alone tells
// NumericReadRow that there are no rows to serve.
void EndRegion(NumericDisplay *display) {
    display->file.Close();
    display->region.reset();
    display->workRow.reset();
    display->regionReady = false;
}

// Colours one region row with the relief shade: values first in the work row, shade bytes
// behind them. hsv holds the hexcone form of every colour-table entry.
void ShadeRow(const NumericDisplay *display, const Hsv *hsv, const uint8_t *work, uint8_t *out) {
    const uint32_t n = display->plan.outputColumns;
    const uint32_t bpv = display->bytesPerValue;
    const uint8_t *shades = display->shadeOnly ? work : work + size_t{n} * bpv;
    const NumericHeader &h = display->header;
    for (uint32_t j = 0; j < n; ++j, out += 3) {
        // The byte is signed: 0x80 is -128, the mark for no shade, and 0xFF is -1, a faint shadow.
        int s = static_cast<int8_t>(shades[j]);
        if (display->shadeOnly) {
            ShadeGrey(s, out);
            continue;
        }
        uint16_t index = IndexOfCode(CodeAt(work + size_t{j} * bpv, bpv), bpv);
        const uint8_t *colour = display->colours.rgb[index];
        int tuned = TunedShade(s, h.shadeBrightness, h.shadeContrast);
        // kNoShade must not reach ShadeHsv, where -128 would push the value below zero and turn
        // the cell black. Null cells keep entry 0 of the table unshaded.
        if (tuned == 0 || tuned == kNoShade || index == 0)
            std::copy(colour, colour + 3, out);
        else
            ShadeHsv(hsv[index], tuned, out);
    }
}

// Reads and encodes every output row of the planned region; false with the status set.
bool ReadRegion(NumericDisplay *display) {
    const RegionPlan &plan = display->plan;
    const NumericHeader &h = display->header;
    const uint32_t bpv = display->bytesPerValue;
    const bool values = !display->shadeOnly;
    const bool shades = display->shading;
    // With the shade alone no values are read, valueBytes is 0 and the shade bytes move to the
    // front of the shared buffer.
    const size_t valueBytes = values ? size_t{plan.sourceWidth} * bpv : 0;
    // The reads below write straight into the shared buffer, so a row that would not fit must be
    // refused here. OpenNumeric reserves a whole grid row, and a region is at most that wide.
    if (SharedRowBufferSize() < valueBytes + (shades ? plan.sourceWidth : 0)) {
        display->host->status = kRasterStatusOutOfMemory;
        return false;
    }
    std::unique_ptr<Hsv[]> hsv;
    if (shades && values) {
        hsv = TryAllocate<Hsv>(kColourEntries);
        if (!hsv) {
            display->host->status = kRasterStatusOutOfMemory;
            return false;
        }
        for (int k = 0; k < kColourEntries; ++k)
            hsv[k] = ToHsv(display->colours.rgb[k]);
    }
    uint8_t *shared = SharedRowBuffer();
    uint8_t *work = display->workRow.get();
    // The shade plane lies behind all the values, one byte per cell. In a 100 x 50 grid of 2-byte
    // codes it begins at 1024 + 10000 = 11024.
    const uint64_t shadeBase = kHeaderSize + uint64_t{bpv} * h.Cells();
    for (uint32_t i = 0; i < plan.outputRows; ++i) {
        const uint64_t y = plan.SourceRow(i);
        const uint64_t cell = y * h.ncols + plan.x0;
        bool read = true;
        if (values)
            read = display->file.ReadAt(kHeaderSize + cell * bpv, shared, valueBytes);
        if (read && shades)
            read = display->file.ReadAt(shadeBase + cell, shared + valueBytes, plan.sourceWidth);
        if (!read) {
            display->host->status = kRasterStatusReadFailed;
            return false;
        }

        uint8_t *out = display->region.get() + i * display->regionRowBytes;
        if (!shades) {
            PackIndices(shared, plan.columns.get(), plan.outputColumns, bpv, out);
            continue;
        }
        uint8_t *w = work;
        // Gathers the chosen columns into the layout that ShadeRow expects: all codes, then all
        // shades. w runs on from one loop into the next, so this order is fixed.
        if (values)
            for (uint32_t j = 0; j < plan.outputColumns; ++j, w += bpv)
                std::memcpy(w, shared + size_t{plan.columns[j]} * bpv, bpv);
        for (uint32_t j = 0; j < plan.outputColumns; ++j)
            *w++ = shared[valueBytes + plan.columns[j]];
        ShadeRow(display, hsv.get(), work, out);
    }
    return true;
}

int32_t NumericBeginRead(HostRasterObject *object, const RasterRect *destination,
                         const RasterRect *source, double verticalStep, uint32_t *outWidth) {
    NumericDisplay *display = NumericOf(object);
    // A failed read still reports a width. It comes from the rectangles, since the plan may be
    // unset or left from an earlier read.
    auto finish = [&](int32_t result) {
        if (outWidth)
            *outWidth =
                result ? display->plan.outputColumns : PlannedOutputWidth(destination, source);
        if (!result)
            EndRegion(display);
        return result;
    };
    if (!display)
        return 0;
    EndRegion(display);

    switch (MakeRegionPlan(destination, source, verticalStep, display->header.ncols,
                           display->header.nrows, &display->plan)) {
    case PlanResult::kReady:
        break;
    case PlanResult::kBadRegion:
        object->status = kRasterStatusReadFailed;
        return finish(0);
    case PlanResult::kOutOfMemory:
        object->status = kRasterStatusOutOfMemory;
        return finish(0);
    }

    if (!display->file.Open(object->path)) {
        object->status = kRasterStatusCannotOpen;
        return finish(0);
    }

    const RegionPlan &plan = display->plan;
    const bool shades = display->shading;
    const bool values = !display->shadeOnly;
    // Freezes the form of the rows for NumericReadRow, as SetNumericDisplayMode may change shading
    // while this region is still being read out.
    display->regionShaded = shades;
    // Five columns take 15 bytes as colours, or (60 + 7) / 8 = 8 bytes as packed indices.
    display->regionRowBytes =
        shades ? size_t{plan.outputColumns} * 3 : (size_t{plan.outputColumns} * 12 + 7) / 8;
    size_t regionBytes = (display->regionRowBytes * plan.outputRows + 3) / 4 * 4;
    // The work row has two uses: when shading it collects codes and shades for ShadeRow, otherwise
    // it receives the RGB that NumericReadRow expands. With 100 columns of 2-byte codes both come
    // to 300 bytes.
    size_t workBytes = std::max((values ? size_t{plan.outputColumns} * display->bytesPerValue : 0) +
                                    (shades ? plan.outputColumns : 0),
                                shades ? size_t{0} : size_t{plan.outputColumns} * 3);
    display->region = TryAllocate<uint8_t>(regionBytes);
    display->workRow = TryAllocate<uint8_t>(workBytes);
    if (!display->region || !display->workRow) {
        object->status = kRasterStatusOutOfMemory;
        return finish(0);
    }
    if (!ReadRegion(display))
        return finish(0);
    display->file.Close();
    display->regionReady = true;
    return finish(1);
}

int32_t NumericReadRow(HostRasterObject *object, int32_t row, const uint8_t **pixels,
                       int16_t *flag) {
    NumericDisplay *display = NumericOf(object);
    if (!display || !pixels || !flag)
        return 0;
    uint32_t i;
    if (!display->regionReady || !display->plan.OutputRowOf(row, &i)) {
        object->status = kRasterStatusReadFailed;
        return 0;
    }
    const uint8_t *regionRow = display->region.get() + i * display->regionRowBytes;
    // A work-row pointer is good only until the next row is read, as that row is reused; a region
    // pointer lasts until the region ends.
    if (display->regionShaded) {
        *pixels = regionRow;
    } else {
        // Colours are applied here, not at begin read, so new inflections set in between show in
        // the remaining unshaded rows.
        ExpandRow(regionRow, display->plan.outputColumns, display->colours, display->nullColour,
                  display->workRow.get());
        *pixels = display->workRow.get();
    }
    *flag = 0;
    object->status = kRasterStatusOk;
    return 1;
}

int32_t NumericEndRead(HostRasterObject *object) {
    return EndDisplayRead<NumericDisplay>(object, NumericOf(object), EndRegion);
}

int32_t NumericClose(HostRasterObject *object) {
    return CloseDisplay(object, NumericOf(object));
}

} // namespace

// Its address doubles as the type tag that NumericOf compares before it casts a state to
// NumericDisplay.
const KindOperations kNumericKind = {NumericBeginRead, NumericReadRow, NumericEndRead,
                                     NumericClose};

HeaderCheck TestNumericHeader(const GridFile &file, NumericHeader *header) {
    uint64_t size;
    if (HeaderCheck length = CheckFileLength(file, &size); !length.Passed())
        return length;
    uint8_t raw[kHeaderSize];
    if (!file.ReadAt(0, raw, sizeof raw))
        return HeaderCheck::Fail(TestCategory::kUnreadable);
    if (std::memcmp(raw, "DOZE1", 5) != 0)
        return HeaderCheck::Fail(TestCategory::kNotThisKind);

    const auto fail = [](TestReason reason) {
        return HeaderCheck::Fail(TestCategory::kFailsCheck, reason);
    };
    NumericHeader h;
    h.version = HeaderF32(raw, kVersionAt);
    h.ncols = HeaderU16(raw, kColumnsAt);
    h.nrows = HeaderU16(raw, kRowsAt);
    h.xmin = HeaderF64(raw, kXminAt);
    h.xmax = HeaderF64(raw, kXmaxAt);
    h.ymin = HeaderF64(raw, kYminAt);
    h.ymax = HeaderF64(raw, kYmaxAt);
    h.zmin = HeaderF32(raw, kZminAt);
    h.zmax = HeaderF32(raw, kZmaxAt);
    if (h.ncols < 2 || h.nrows < 2)
        return fail(kReasonSize);
    // A z range that is not a pair of finite numbers has no colours to give.
    if (h.zmax < h.zmin || !std::isfinite(h.zmin) || !std::isfinite(h.zmax))
        return fail(kReasonZLimits);
    // Written as negated comparisons so that a NaN limit is refused as well.
    if (!(h.xmax > h.xmin) || !(h.ymax > h.ymin))
        return fail(kReasonExtents);
    CopyHeaderText(raw, kDescriptionAt, 31, h.description);
    CopyHeaderText(raw, kZUnitsAt, 31, h.zUnits);
    CopyHeaderText(raw, kCoordSysAt, 255, h.coordSys);

    if (h.version == 2.0f) {
        h.dataKind = raw[kDataKindAt];
        // BytesPerValue tests for nonzero while SetNumericDisplayMode looks at the low bit; a kind
        // such as 2 would give them different cell sizes.
        if (h.dataKind > 1)
            return fail(kReasonDataKind);
        h.inflectionCount = HeaderU16(raw, kInflectionCountAt);
        if (h.inflectionCount > OV_MAX_INFLECTIONS)
            return fail(kReasonInflections);
        std::memcpy(h.inflections, raw + kInflectionsAt,
                    size_t{h.inflectionCount} * sizeof(ColourInflection));
        h.displayFlags = raw[kDisplayFlagsAt];
        // Without the display block, 127 and 30 are the neutral pair: TunedShade then gives shade
        // * 30 / 30 + 127 - 127, the stored shade. With the block present but its low flag clear,
        // both stay 0.
        if (HeaderU32(raw, kDisplayMagicAt) == OV_DISPLAY_MAGIC) {
            h.displayBlockFlags = HeaderU32(raw, kDisplayBlockFlagsAt);
            if (h.displayBlockFlags & 1) {
                h.shadeBrightness = raw[kBrightnessAt];
                h.shadeContrast = raw[kContrastAt];
            }
        } else {
            h.shadeBrightness = 127;
            h.shadeContrast = 30;
        }
    }
    // Older headers: 2-byte codes, no display flags, no ramp, brightness and contrast 0.

    uint64_t need = kHeaderSize + h.Cells() * h.BytesPerValue();
    if (h.displayFlags & kShadeStored)
        need += h.Cells();
    if (size < need)
        return fail(kReasonFileTooSmall);
    if (!CellsAreSquare(h.xmin, h.xmax, h.ymin, h.ymax, h.ncols, h.nrows))
        return fail(kReasonSquareness);
    if (header)
        *header = h;
    return HeaderCheck{};
}

bool NumericHeaderPasses(const char *path) {
    GridFile file;
    return file.Open(path) && TestNumericHeader(file, nullptr).Passed();
}

int32_t OpenNumeric(HostRasterObject *object, const char *path) {
    GridFile file;
    if (!file.Open(path)) {
        object->status = kRasterStatusCannotOpen;
        return 0;
    }
    NumericHeader header;
    if (!TestNumericHeader(file, &header).Passed())
        return 0;

    std::unique_ptr<NumericDisplay> display(new (std::nothrow) NumericDisplay);
    if (!display) {
        object->status = kRasterStatusOutOfMemory;
        return 0;
    }
    // BuildDefaultRamp reads host, header and bytesPerValue from the display, so these are set
    // before it runs.
    display->kind = &kNumericKind;
    display->host = object;
    display->header = header;
    display->bytesPerValue = header.BytesPerValue();
    if (header.inflectionCount == 0 && !BuildDefaultRamp(file, display.get()))
        return 0;
    RebuildColours(display.get());
    file.Close();

    display->shading = header.displayFlags & kShadeShown;
    display->shadeOnly = (header.displayFlags & kShadeShown) && !(header.displayFlags & kRampShown);
    // The need covers a full grid row with shades even when shading is off, since
    // SetNumericDisplayMode can turn it on later: 1000 columns of 4-byte codes ask for 5000 bytes.
    display->rowBufferNeed = header.ncols * (display->bytesPerValue + 1);
    // Joining is the last step that can fail. A failure after it would free a display that the
    // list still points to.
    if (!JoinOpenDisplays(display.get())) {
        object->status = kRasterStatusOutOfMemory;
        return 0;
    }
    CopyPathIntoHost(object, path); // the entry point has checked that it fits
    object->width = header.ncols;
    object->height = header.nrows;
    object->pixelFormat = kRasterPixelRGB;
    object->displayState = display.release();
    return 1;
}

bool SetNumericInflections(NumericDisplay *display, uint16_t count,
                           const ColourInflection *inflections) {
    // Both conditions are tested before anything changes. A count of 0 needs no array; it empties
    // the list and does not bring back the census ramp, which only OpenNumeric builds.
    if (count > OV_MAX_INFLECTIONS || (count > 0 && !inflections))
        return false;
    if (count > 0)
        std::memcpy(display->header.inflections, inflections, size_t{count} * sizeof *inflections);
    display->header.inflectionCount = count;
    RebuildColours(display);
    return true;
}

bool SetNumericDisplayMode(NumericDisplay *display, uint32_t mode) {
    // Bit 1 turns shading on and bit 0 drops the colours. Mode 1 is refused because shadeOnly
    // without shading would leave ReadRegion with neither plane to read.
    if (mode != 0 && mode != 2 && mode != 3)
        return false;
    if (mode & 2) {
        // The shade bytes must be in the file, whatever its display flags say.
        const NumericHeader &h = display->header;
        uint64_t bpv = (h.dataKind & 1) ? 4 : 2;
        GridFile file;
        uint64_t size;
        if (!file.Open(display->host->path) || !file.Size(&size) ||
            size < kHeaderSize + h.Cells() * (bpv + 1))
            return false;
    }
    display->shadeOnly = mode & 1;
    display->shading = mode & 2;
    return true;
}

void SetNumericShading(NumericDisplay *display, uint8_t brightness, uint8_t contrast) {
    // The colour table need not be rebuilt: brightness and contrast enter per cell in ShadeRow, so
    // they show from the next begin read.
    display->header.displayBlockFlags |= 1;
    display->header.shadeBrightness = brightness;
    display->header.shadeContrast = contrast;
}

} // namespace ovraster
