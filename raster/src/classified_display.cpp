/*
 * Shows classified grids: it checks a file, loads its class dictionary into a table and delivers
 * image rows in the classes' colours. Opening makes two passes over the dictionary, one that
 * checks and measures it and one that fills tables allocated to that measure. A region read then
 * runs as begin, rows, end: begin copies the sampled class indices into memory and closes the
 * file, and each row call turns one line of indices into RGB. Since colours are looked up only at
 * that last step, a changed class colour shows in the next row read without touching the file.
 */
#include "classified_display.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ovraster {

namespace {

// Byte offsets into the raw header. The doubles start at odd offsets, so they are fetched through
// the Header helpers and not by a pointer cast.
constexpr size_t kVersionAt = 5, kColumnsAt = 9, kRowsAt = 11;
constexpr size_t kXminAt = 13, kXmaxAt = 21, kYminAt = 29, kYmaxAt = 37;
constexpr size_t kDescriptionAt = 61, kSecondTextAt = 93, kCoordSysAt = 256;
constexpr size_t kDataKindAt = 1023;
constexpr uint8_t kKnownKindBits = 0x02 | 0x10;

// Bytes of one class in the class table: index, value or label offset, colour.
constexpr uint64_t kClassBytes = 13;

// The address of the operations table serves as the type tag that makes the downcast valid; a
// display of another kind gives null.
ClassifiedDisplay *ClassifiedOf(HostRasterObject *object) {
    DisplayState *state = StateOf(object);
    return state && state->kind == &kClassifiedKind ? static_cast<ClassifiedDisplay *>(state)
                                                    : nullptr;
}

HeaderCheck PrematureEnd(const ByteReader &reader) {
    return HeaderCheck::Fail(reader.Failed() ? TestCategory::kUnreadable
                                             : TestCategory::kFailsCheck,
                             kReasonPrematureEnd);
}

// A text dictionary counts one more byte per class for the label's terminator. Three classes take
// 6 + 39 = 45 bytes with values, or 6 + 42 + 10 = 58 with labels totalling 10 bytes.
uint64_t TableSize(const ClassifiedHeader &header, const DictionaryMeasure &m) {
    return header.ValueDictionary() ? 6 + kClassBytes * m.classCount
                                    : 6 + (kClassBytes + 1) * m.classCount + m.labelBytes;
}

// The second pass: the dictionary into the class table. It must give exactly what the
// measuring pass found.
bool ReadDictionary(const GridFile &file, ClassifiedDisplay *display,
                    const DictionaryMeasure &measure) {
    const ClassifiedHeader &h = display->header;
    ByteReader reader(file, h.DictionaryOffset());
    uint16_t count;
    if (!reader.ReadU16(&count) || count != measure.classCount)
        return false;
    uint64_t labelAt = 0;
    for (uint16_t i = 0; i < count; ++i) {
        DisplayClass &entry = display->classes[i];
        // Only the middle three of these five bytes are the colour; the first and last are read
        // past.
        uint8_t colour[5];
        if (!reader.ReadU16(&entry.index) || !reader.Read(colour, sizeof colour))
            return false;
        std::copy(colour + 1, colour + 4, entry.rgb);
        if (h.ValueDictionary()) {
            uint8_t bytes[8];
            if (!reader.Read(bytes, sizeof bytes))
                return false;
            entry.value = HeaderF64(bytes, 0);
            continue;
        }
        uint16_t length;
        // The text area holds labelBytes + count bytes, one terminator per label. Labels of 4 and
        // 6 bytes need 12: they start at 0 and 5, and the second passes because 5 + 6 + 1 = 12.
        // The test comes before the read, so a longer label cannot run past the area.
        if (!reader.ReadU16(&length) || labelAt + length + 1 > measure.labelBytes + count)
            return false;
        if (!reader.Read(display->labels.get() + labelAt, length))
            return false;
        // The cast loses nothing: at most 65535 labels of at most 65536 bytes with terminator stay
        // below 2^32.
        entry.labelOffset = static_cast<uint32_t>(labelAt);
        display->labels[labelAt + length] = '\0';
        labelAt += length + 1;
    }
    return h.ValueDictionary() || labelAt == measure.labelBytes + count;
}

// Returns the display to the state with no region. It runs before each new read and after a failed
// one, and clearing regionReady makes later row calls refuse instead of using freed buffers.
void EndRegion(ClassifiedDisplay *display) {
    display->file.Close();
    display->region.reset();
    display->conversionRow.reset();
    display->regionReady = false;
}

// The colour of each cell's class; the two classes found last are remembered, so runs of one
// class and of two alternating classes cost no search.
class ClassColours {
public:
    explicit ClassColours(const ClassifiedDisplay *display) : display_(display) {}

    const uint8_t *Of(uint16_t index) {
        // Index 0 marks a cell without a class; the dictionary check refuses it as a class index,
        // so it needs no search.
        if (index == 0)
            return display_->nullColour;
        if (recent_.position >= 0 && recent_.index == index)
            return display_->classes[recent_.position].rgb;
        if (older_.position >= 0 && older_.index == index) {
            // Swapping keeps both entries. For cells 5, 9, 5, 9 the first two are searched and the
            // rest only swap.
            std::swap(recent_, older_);
            return display_->classes[recent_.position].rgb;
        }
        int position = FindClass(display_, index);
        // A class missing from the dictionary is drawn in the null colour. It is not remembered,
        // so each such cell costs a search.
        if (position < 0)
            return display_->nullColour;
        older_ = recent_;
        recent_ = Found{index, position};
        return display_->classes[position].rgb;
    }

private:
    struct Found {
        uint16_t index = 0;
        int position = -1;
    };
    const ClassifiedDisplay *display_;
    Found recent_, older_;
};

int32_t ClassifiedBeginRead(HostRasterObject *object, const RasterRect *destination,
                            const RasterRect *source, double verticalStep, uint32_t *outWidth) {
    ClassifiedDisplay *display = ClassifiedOf(object);
    // Every exit after the display is known goes through here. The caller gets an output width
    // even on failure, then worked out from the rectangles alone, and a failed read leaves no
    // buffers or open file behind.
    auto finish = [&](int32_t result) {
        if (outWidth)
            *outWidth =
                result ? display->plan.outputColumns : PlannedOutputWidth(destination, source);
        if (!result)
            EndRegion(display);
        return result;
    };
    // Must come before finish is used, which would dereference the null display; outWidth stays
    // untouched here.
    if (!display)
        return 0;
    EndRegion(display);

    if (!display->file.Open(object->path)) {
        object->status = kRasterStatusCannotOpen;
        return finish(0);
    }
    const ClassifiedHeader &h = display->header;
    switch (MakeRegionPlan(destination, source, verticalStep, h.ncols, h.nrows, &display->plan)) {
    case PlanResult::kReady:
        break;
    case PlanResult::kBadRegion:
        object->status = kRasterStatusReadFailed;
        return finish(0);
    case PlanResult::kOutOfMemory:
        object->status = kRasterStatusOutOfMemory;
        return finish(0);
    }

    const RegionPlan &plan = display->plan;
    const uint32_t bpc = h.BytesPerCell();
    display->regionRowBytes = size_t{plan.outputColumns} * bpc;
    // Rounded up to a multiple of four: 5 columns by 3 rows of one-byte cells take 16 bytes, not
    // 15.
    size_t regionBytes = (display->regionRowBytes * plan.outputRows + 3) / 4 * 4;
    display->region = TryAllocate<uint8_t>(regionBytes);
    display->conversionRow = TryAllocate<uint8_t>(size_t{plan.outputColumns} * 3);
    // A file row is read over the full source width and thinned out afterwards, so the shared
    // buffer must hold the source width, not the output width.
    const size_t rowBytes = size_t{plan.sourceWidth} * bpc;
    if (!display->region || !display->conversionRow || SharedRowBufferSize() < rowBytes) {
        object->status = kRasterStatusOutOfMemory;
        return finish(0);
    }

    uint8_t *shared = SharedRowBuffer();
    for (uint32_t i = 0; i < plan.outputRows; ++i) {
        // Widened to 64 bits before multiplying, as large grids exceed 32 bits in bytes. With 100
        // columns, source row 3 and x0 10, the cell is 310, which is 620 bytes past the header for
        // two-byte cells.
        uint64_t cell = uint64_t{plan.SourceRow(i)} * h.ncols + plan.x0;
        if (!display->file.ReadAt(kHeaderSize + cell * bpc, shared, rowBytes)) {
            object->status = kRasterStatusReadFailed;
            return finish(0);
        }
        uint8_t *out = display->region.get() + i * display->regionRowBytes;
        if (bpc == 1) {
            for (uint32_t j = 0; j < plan.outputColumns; ++j)
                out[j] = shared[plan.columns[j]];
        } else {
            // Two-byte indices are copied as stored and decoded only when the row is converted.
            // The planned columns count from x0, where the shared buffer begins.
            for (uint32_t j = 0; j < plan.outputColumns; ++j)
                std::memcpy(out + 2 * j, shared + 2 * size_t{plan.columns[j]}, 2);
        }
    }
    // From here on rows come from memory alone, so the file need not stay open between row calls.
    display->file.Close();
    display->regionReady = true;
    return finish(1);
}

// Gives the host a pointer into conversionRow, not a copy: the next row call overwrites it, and
// ending the read frees it. On refusal, pixels and flag are left as they were.
int32_t ClassifiedReadRow(HostRasterObject *object, int32_t row, const uint8_t **pixels,
                          int16_t *flag) {
    ClassifiedDisplay *display = ClassifiedOf(object);
    if (!display || !pixels || !flag)
        return 0;
    uint32_t i;
    // The host passes its own row number; the plan translates it to a stored row and rejects one
    // it does not cover.
    if (!display->regionReady || !display->plan.OutputRowOf(row, &i)) {
        object->status = kRasterStatusReadFailed;
        return 0;
    }
    const uint8_t *cells = display->region.get() + i * display->regionRowBytes;
    const bool byteCells = display->header.ByteCells();
    uint8_t *out = display->conversionRow.get();
    ClassColours colours(display);
    for (uint32_t j = 0; j < display->plan.outputColumns; ++j, out += 3) {
        uint16_t index = byteCells ? cells[j] : HeaderU16(cells, 2 * size_t{j});
        const uint8_t *rgb = colours.Of(index);
        out[0] = rgb[0];
        out[1] = rgb[1];
        out[2] = rgb[2];
    }
    *pixels = display->conversionRow.get();
    *flag = 0;
    object->status = kRasterStatusOk;
    return 1;
}

int32_t ClassifiedEndRead(HostRasterObject *object) {
    return EndDisplayRead<ClassifiedDisplay>(object, ClassifiedOf(object), EndRegion);
}

int32_t ClassifiedClose(HostRasterObject *object) {
    return CloseDisplay(object, ClassifiedOf(object));
}

} // namespace

// Besides dispatching the calls, this object's address identifies the kind, so there must be just
// one of it.
const KindOperations kClassifiedKind = {ClassifiedBeginRead, ClassifiedReadRow, ClassifiedEndRead,
                                        ClassifiedClose};

// A wrong signature means another kind of file, while faults found after it mean a damaged or
// unsupported file of this kind. The caller's header is written only when everything passes, and
// may be null when only the verdict matters.
HeaderCheck TestClassifiedHeader(const GridFile &file, ClassifiedHeader *header) {
    uint64_t size;
    if (HeaderCheck length = CheckFileLength(file, &size); !length.Passed())
        return length;
    uint8_t raw[kHeaderSize];
    if (!file.ReadAt(0, raw, sizeof raw))
        return HeaderCheck::Fail(TestCategory::kUnreadable);
    if (std::memcmp(raw, "DOZE8", 5) != 0)
        return HeaderCheck::Fail(TestCategory::kNotThisKind);

    const auto fail = [](TestReason reason) {
        return HeaderCheck::Fail(TestCategory::kFailsCheck, reason);
    };
    ClassifiedHeader h;
    if (HeaderF32(raw, kVersionAt) != 2.0f)
        return fail(kReasonVersion);
    h.dataKind = raw[kDataKindAt];
    if (h.dataKind & ~kKnownKindBits)
        return fail(kReasonDataKind);
    h.ncols = HeaderU16(raw, kColumnsAt);
    h.nrows = HeaderU16(raw, kRowsAt);
    if (h.ncols < 2 || h.nrows < 2)
        return fail(kReasonSize);
    // Needs dataKind, ncols and nrows set first, since the offset is computed from them. A grid of
    // 100 by 50 two-byte cells must have at least 10006 bytes after the header.
    if (size < h.DictionaryOffset() + 6)
        return fail(kReasonFileTooSmall);
    h.xmin = HeaderF64(raw, kXminAt);
    h.xmax = HeaderF64(raw, kXmaxAt);
    h.ymin = HeaderF64(raw, kYminAt);
    h.ymax = HeaderF64(raw, kYmaxAt);
    // Written as negated comparisons so that a NaN bound is refused too.
    if (!(h.xmax > h.xmin) || !(h.ymax > h.ymin))
        return fail(kReasonExtents);
    if (!CellsAreSquare(h.xmin, h.xmax, h.ymin, h.ymax, h.ncols, h.nrows))
        return fail(kReasonSquareness);
    CopyHeaderText(raw, kDescriptionAt, 32, h.description);
    CopyHeaderText(raw, kSecondTextAt, 32, h.secondText);
    CopyHeaderText(raw, kCoordSysAt, 256, h.coordSys);
    if (header)
        *header = h;
    return HeaderCheck{};
}

// Walks the dictionary without storing it, to learn how much to allocate. The measure is filled in
// only on success.
HeaderCheck CheckDictionary(const GridFile &file, const ClassifiedHeader &header,
                            DictionaryMeasure *measure) {
    ByteReader reader(file, header.DictionaryOffset());
    uint16_t count;
    if (!reader.ReadU16(&count))
        return PrematureEnd(reader);
    // One-byte cells can name only classes 1 to 255.
    if (count >= 256 && header.ByteCells())
        return HeaderCheck::Fail(TestCategory::kFailsCheck, kReasonDictionaryTooLarge);
    uint64_t labels = 0;
    uint32_t previous = 0;
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t index;
        if (!reader.ReadU16(&index))
            return PrematureEnd(reader);
        // Starting from previous = 0, this refuses index 0, duplicates and descending order: 3, 7,
        // 7 fails at the third entry. FindClass relies on this order for its binary search.
        if (index <= previous)
            return HeaderCheck::Fail(TestCategory::kFailsCheck, kReasonDictionaryOrder);
        previous = index;
        if (!reader.Skip(5))
            return PrematureEnd(reader);
        if (header.ValueDictionary()) {
            if (!reader.Skip(8))
                return PrematureEnd(reader);
            continue;
        }
        uint16_t length;
        if (!reader.ReadU16(&length) || !reader.Skip(length))
            return PrematureEnd(reader);
        labels += length;
    }
    measure->classCount = count;
    measure->labelBytes = labels;
    return HeaderCheck{};
}

bool ClassifiedFilePasses(const char *path) {
    GridFile file;
    ClassifiedHeader header;
    DictionaryMeasure measure;
    // The order matters: the dictionary check uses the header that the test before it fills in.
    return file.Open(path) && TestClassifiedHeader(file, &header).Passed() &&
           CheckDictionary(file, header, &measure).Passed();
}

// Builds the whole display before touching the host object, so a failed open changes nothing there
// but the status, and the unique_ptr frees what was allocated.
int32_t OpenClassified(HostRasterObject *object, const char *path) {
    GridFile file;
    if (!file.Open(path)) {
        object->status = kRasterStatusCannotOpen;
        return 0;
    }
    ClassifiedHeader header;
    DictionaryMeasure measure;
    if (!TestClassifiedHeader(file, &header).Passed() ||
        !CheckDictionary(file, header, &measure).Passed()) {
        object->status = kRasterStatusNotThisKind;
        return 0;
    }

    std::unique_ptr<ClassifiedDisplay> display(new (std::nothrow) ClassifiedDisplay);
    if (display) {
        display->classes = TryAllocate<DisplayClass>(measure.classCount);
        if (!header.ValueDictionary())
            display->labels = TryAllocate<char>(measure.labelBytes + measure.classCount);
    }
    if (!display || !display->classes || (!header.ValueDictionary() && !display->labels)) {
        object->status = kRasterStatusOutOfMemory;
        return 0;
    }
    display->kind = &kClassifiedKind;
    display->host = object;
    display->header = header;
    display->classCount = measure.classCount;
    display->tableSize = TableSize(header, measure);
    // The counts are compared again because the file is read a second time, and the tables fit
    // only what the first pass measured.
    if (!ReadDictionary(file, display.get(), measure)) {
        object->status = kRasterStatusNotThisKind;
        return 0;
    }
    file.Close();

    // The bytes of a full grid row, the widest that a region read can ask of the shared buffer.
    display->rowBufferNeed = header.ncols * header.BytesPerCell();
    // The last step that can fail, so a display that has joined is always handed over to the host
    // object.
    if (!JoinOpenDisplays(display.get())) {
        object->status = kRasterStatusOutOfMemory;
        return 0;
    }
    CopyPathIntoHost(object, path); // the entry point has checked that it fits
    object->classified = 0;
    object->width = header.ncols;
    object->height = header.nrows;
    object->pixelFormat = kRasterPixelRGB;
    object->palette = nullptr;
    object->extra = nullptr;
    // Ownership passes to the host object here; the close call finds the display again through it.
    object->displayState = display.release();
    return 1;
}

int FindClass(const ClassifiedDisplay *display, uint16_t index) {
    // The dictionary check guarantees ascending indices.
    const DisplayClass *begin = display->classes.get();
    const DisplayClass *end = begin + display->classCount;
    // Finds the first index not below the one sought, which must then match. Among 2, 5, 9, index
    // 5 gives position 1, while 6 lands on 9 and gives -1.
    const DisplayClass *found = std::lower_bound(
        begin, end, index, [](const DisplayClass &c, uint16_t i) { return c.index < i; });
    return found != end && found->index == index ? static_cast<int>(found - begin) : -1;
}

// Red is the low byte: 0x00336699 stores 0x99, 0x66, 0x33, and the top byte is ignored. Only the
// table in memory changes. Index 0 is never in it, so the null colour cannot be set this way.
bool SetClassColour(ClassifiedDisplay *display, uint16_t index, uint32_t colour) {
    int position = FindClass(display, index);
    if (position < 0)
        return false;
    uint8_t *rgb = display->classes[position].rgb;
    rgb[0] = static_cast<uint8_t>(colour);
    rgb[1] = static_cast<uint8_t>(colour >> 8);
    rgb[2] = static_cast<uint8_t>(colour >> 16);
    return true;
}

} // namespace ovraster
