// ReadMig: a grid of the host's own format, read through the host's grid handler "mig.ghl"
// from the host's program directory. The reader knows only the handler's entries and record;
// without the handler every file is left to the other readers.
#include "grid_writer.h"
#include "numeric_grid.h"
#include "reader_frame.h"
#include "string_table.h"

#include "ovhost/grid_handler.h"
#include "ovwin/module.h"
#include "ovwin/registry.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace ingest {

namespace {

constexpr uint32_t kMigType = 12;
constexpr uint32_t kTooLarge = 0x1000u;
constexpr uint32_t kNotSquare = 0x2000u;
constexpr uint32_t kReadFailed = (3u << 12) | IMPORT_REJECTED;
// Row and column counts are passed to the grid library as 16-bit numbers, so 65535 is the largest
// count that survives the cast.
constexpr uint32_t kMaxCount = 65535;
constexpr float kNullCell = -2e37f;
constexpr const char *kHostKey = "software\\mapinfo\\mapinfo\\professional";
constexpr const char *kDescription = "translated from MIG format";
constexpr const char *kReadingMig = "Reading MIG File, Writing GRD...";

// The handler, loaded for one identification or import and freed when it ends.
class Handler {
public:
    Handler() = default;
    Handler(const Handler &) = delete;
    Handler &operator=(const Handler &) = delete;
    // Freeing the library makes every entry pointer held here useless, so an OpenGrid that uses
    // this handler has to be destroyed before it.
    ~Handler() {
        if (module_)
            win::FreeLibrary(module_);
    }

    // From the host's program directory; only an absolute directory is taken, so that the
    // library never comes from wherever the process happens to run.
    bool Load() {
        std::string dir;
        if (!win::RegReadString(kHostKey, "programdirectory", &dir))
            return false;
        std::string path = dir + "\\mig.ghl";
        // The slashes are turned first so that the test below sees one form: "\opt\host" becomes
        // "/opt/host/mig.ghl" and passes, while "C:\host" becomes "C:/host/mig.ghl" and is
        // refused.
        std::replace(path.begin(), path.end(), '\\', '/');
        // The directory is tested for emptiness as well, because an empty one would give
        // "/mig.ghl", which looks absolute.
        if (dir.empty() || path[0] != '/')
            return false;
        module_ = win::LoadLibrary(path);
        if (!module_)
            return false;
        auto versionFn = Entry<GridHandlerVersionFn>(GRID_HANDLER_ENTRY_VERSION);
        if (!versionFn || !versionFn(&version_))
            return false;
        // A missing start or end entry is not an error yet; Bind refuses the handler for it later.
        if (version_ >= 2) {
            startRead = Named<GridHandlerRecordFn>("GH_StartRead");
            endRead = Named<GridHandlerRecordFn>("GH_EndRead");
        }
        return true;
    }
    // The rest of the entries, after the handler has accepted the file.
    bool Bind() {
        // The result of Bind does not cover this entry, so ReadMig tests the pointer itself before
        // calling it.
        accepts = Entry<GridHandlerAcceptsFn>(GRID_HANDLER_ENTRY_ACCEPTS);
        open = Entry<GridHandlerOpenFn>(GRID_HANDLER_ENTRY_OPEN);
        Entry<GridHandlerRecordFn>(GRID_HANDLER_ENTRY_RESERVED);
        readCell = Entry<GridHandlerReadCellFn>(GRID_HANDLER_ENTRY_READ_CELL);
        close = Entry<GridHandlerRecordFn>(GRID_HANDLER_ENTRY_CLOSE);
        // Below version 2 both bracket entries stay null, which is allowed because ReadBracket
        // then calls neither.
        return open && readCell && close && (version_ < 2 || (startRead && endRead));
    }
    uint16_t Version() const { return version_; }

    GridHandlerAcceptsFn accepts = nullptr;
    GridHandlerOpenFn open = nullptr;
    GridHandlerReadCellFn readCell = nullptr;
    GridHandlerRecordFn close = nullptr, startRead = nullptr, endRead = nullptr;

private:
    // The cast checks nothing: the type given as Fn must match the entry behind the number, and an
    // entry that is not found has to be caught by testing the pointer.
    template <typename Fn> Fn Entry(int number) const {
        return reinterpret_cast<Fn>(win::GetProcByNumber(module_, number));
    }
    template <typename Fn> Fn Named(const char *name) const {
        return reinterpret_cast<Fn>(win::GetProcAddress(module_, name));
    }
    win::Module module_ = nullptr;
    uint16_t version_ = 0;
};

// The record handed to the handler, cleared, with its work block; the larger layout serves
// every version, since a handler below version 2 uses only its base. The grid opened into it
// is closed when it ends.
class OpenGrid {
public:
    // The record points at the work block inside the same object. That is why copying is deleted:
    // a copied record would still point at the block of the first object.
    explicit OpenGrid(const Handler &handler) : handler_(handler) {
        record_.base.magic = GRID_HANDLER_RECORD_MAGIC;
        record_.base.version = 1;
        work_.magic = GRID_HANDLER_WORK_MAGIC;
        record_.base.work = &work_;
    }
    OpenGrid(const OpenGrid &) = delete;
    OpenGrid &operator=(const OpenGrid &) = delete;
    ~OpenGrid() {
        if (open_)
            handler_.close(Record());
    }
    // The assignment in the return keeps the outcome for the destructor, so a grid that failed to
    // open is not closed.
    bool Open(const char *path) { return open_ = handler_.open(Record(), path) != 0; }
    GridHandlerRecord *Record() { return &record_.base; }

private:
    const Handler &handler_;
    GridHandlerRecordV2 record_{};
    GridHandlerWork work_{};
    bool open_ = false;
};

// "grid9" at the start of the file, in any case.
bool HasSignature(const std::string &path) {
    std::FILE *f = std::fopen(path.c_str(), "rbe");
    if (!f)
        return false;
    char start[5];
    // A file shorter than five bytes fails here, before the comparison could look at unset
    // characters.
    const bool read = std::fread(start, 1, sizeof start, f) == sizeof start;
    std::fclose(f);
    // The buffer has no terminator, so the comparison is bounded by its size.
    return read && strncasecmp(start, "grid9", sizeof start) == 0;
}

// Compares the cell width with the cell height by cross-multiplying, so nothing is divided by a
// count. An extent of 100 by 50 with 11 columns and 6 rows gives 100 * 5 and 50 * 10, both 500,
// and is square. The tolerance is relative, so it grows with the extents.
bool SquareCells(double xmin, double xmax, double ymin, double ymax, uint32_t ncols,
                 uint32_t nrows) {
    const double a = (xmax - xmin) * (nrows - 1.0), b = (ymax - ymin) * (ncols - 1.0);
    return a == b || std::fabs(a - b) <= 1e-10 * std::max(std::fabs(a), std::fabs(b));
}

uint32_t ReadHeader(const GridHandlerRecord &r, IMPORTINFO *info) {
    if (r.ncols > kMaxCount || r.nrows > kMaxCount)
        return kTooLarge;
    // One row or column gives no cell size.
    if (r.ncols < 2 || r.nrows < 2)
        return kNotSquare;
    // The column spacing sets the cell size and the south edge follows from it: x from 0 to 100
    // with 11 columns gives cells of 10, and with ymax 50 and 6 rows ymin becomes 50 - 5 * 10 = 0.
    const double cell = (r.xmax - r.xmin) / (r.ncols - 1.0);
    const double ymin = r.ymax - (r.nrows - 1.0) * cell;
    // Written as a negation so that a NaN cell size is refused together with zero and negative
    // ones.
    if (!(cell > 0) || !std::isfinite(cell) || !std::isfinite(ymin) ||
        !SquareCells(r.xmin, r.xmax, ymin, r.ymax, r.ncols, r.nrows))
        return kNotSquare;
    // The record is filled after the last check, so a refused grid leaves it untouched.
    info->typeId = kMigType;
    info->kind = IMPORT_KIND_NUMERIC;
    info->supplyMask = IMPORT_VALUE_DESCRIPTION | IMPORT_VALUE_ZUNITS;
    info->givenMask = IMPORT_GIVEN_ALL;
    info->ncols = r.ncols;
    info->nrows = r.nrows;
    info->xmin = r.xmin;
    info->xmax = r.xmax;
    info->ymin = ymin;
    info->ymax = r.ymax;
    info->cellSize = cell;
    CopyField(info->description, sizeof info->description, kDescription);
    // Without a clause the field stays as the caller cleared it. The length is bounded before the
    // string is built, so a clause that is too long is cut and the read does not run past the
    // field's size looking for a terminator.
    if (r.coordSys)
        CopyField(info->coordSys, sizeof info->coordSys,
                  std::string(r.coordSys, strnlen(r.coordSys, sizeof info->coordSys - 1)));
    info->unitsCode = IMPORT_UNITS_USER;
    info->nullValue = 0;
    return IMPORT_OK;
}

// Between GH_StartRead and GH_EndRead on every path.
class ReadBracket {
public:
    // The version test matches the one in Bind, which has made sure that both entries exist from
    // version 2 on.
    ReadBracket(const Handler &handler, GridHandlerRecord *record)
        : handler_(handler), record_(record) {
        if (handler_.Version() >= 2)
            handler_.startRead(record_);
    }
    ReadBracket(const ReadBracket &) = delete;
    ReadBracket &operator=(const ReadBracket &) = delete;
    ~ReadBracket() {
        if (handler_.Version() >= 2)
            handler_.endRead(record_);
    }

private:
    const Handler &handler_;
    GridHandlerRecord *record_;
};

uint32_t Import(const Handler &handler, OpenGrid &open, IMPORTINFO &info,
                const IMPORTINFO *caller, const std::string &inputPath, const char *outputName,
                const ReaderCallback &callback) {
    TakeGivenValues(info, caller, IMPORT_VALUE_DESCRIPTION);
    info.unitsCode = 7;
    CopyField(info.unitsName, sizeof info.unitsName, "metres");
    const char *extensions[] = {".MIG"};
    char *base = nullptr;
    if (!GetName(inputPath.c_str(), outputName, extensions, 1, &base, IMPORT_KIND_NUMERIC))
        return IMPORT_FAILED;
    const std::string baseName = base;
    const uint32_t ncols = info.ncols, nrows = info.nrows;
    std::vector<float> row;
    try {
        // Reserved before the grid is created, so running out of memory here leaves no grid to
        // cancel.
        row.resize(ncols);
    } catch (const std::bad_alloc &) {
        return IMPORT_FAILED;
    }
    GridHandle grid = CreateNumericGrid(baseName, info, ncols, nrows, ZUnitsOf(info));
    if (!grid)
        return GridFailure();
    // The argument is worked out before the body runs, so GridFailure() is asked about the failed
    // call before the cancel makes another call into the grid library.
    auto fail = [&](uint32_t word) {
        ovCancelGridCreate(grid);
        return word;
    };
    callback.Message(
        FormatText(kTextReadingWriting, FileNameOf(inputPath), FileNameOf(baseName) + ".grd"));
    callback.Message(kReadingMig);

    // The host's colours are 0x00RRGGBB.
    GridHandlerRecord *record = open.Record();
    // The count comes from the handler; clamping turns a negative one into 0 and keeps a large one
    // inside the record's arrays. The loop below also stops at the grid library's own limit.
    const int count = std::clamp<int>(record->inflectionCount, 0, GRID_HANDLER_MAX_INFLECTIONS);
    std::vector<ColourInflection> stops;
    for (int i = 0; i < count && i < OV_MAX_INFLECTIONS; ++i) {
        // The shifts pick red, green and blue in that order: 0x00FF8000 gives 255, 128 and 0.
        const uint32_t colour = record->inflectionColours[i];
        stops.push_back({static_cast<float>(record->inflectionValues[i]),
                         static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                         static_cast<uint8_t>(colour)});
    }
    if (!ovSetInflections(grid, static_cast<uint16_t>(stops.size()), stops.data()))
        return fail(GridFailure());

    {
        // The block ends the bracket before the grid is finished. On an early return the grid is
        // cancelled first, then GH_EndRead runs, and the record is closed later by OpenGrid.
        ReadBracket reading(handler, record);
        for (uint32_t r = 0; r < nrows; ++r) {
            // The product stays within 32 bits, as r is at most 65534. With 200 rows, row 50
            // reports 25 and the last row 99.
            if (!callback.Progress(int(r * 100 / nrows)))
                return fail(IMPORT_CANCELLED);
            for (uint32_t c = 0; c < ncols; ++c) {
                // Both are reset for each cell, so nothing carries over from the cell before when
                // the handler sets just one of them.
                double value = 0;
                uint8_t isNull = 0;
                if (!handler.readCell(record, c, r, &value, &isNull))
                    return fail(kReadFailed);
                // A double beyond the range of float must not be cast, since that conversion is
                // undefined; such a value becomes a null cell, as do NaN and infinity.
                row[c] = isNull || !std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max()
                             ? kNullCell
                             : static_cast<float>(value);
            }
            if (!ovWriteGRDRow(grid, row.data(), static_cast<uint16_t>(r), 0,
                               static_cast<uint16_t>(ncols)))
                return fail(GridFailure());
        }
    }
    // From here on the grid is no longer cancelled, even when the finish fails.
    if (!ovFinishGridCreate(grid))
        return GridFailure();
    return IMPORT_OK;
}

} // namespace

// Mode 1 identifies the file and fills info; any other mode imports it.
unsigned long ReadMig(uint16_t mode, IMPORTINFO *info, const char *inputPath,
                      const char *outputName, ImportCallback callback, void *context) {
    Handler handler;
    const std::string input = inputPath ? inputPath : "";
    // The order matters: Bind needs the module from Load and fills the accepts pointer tested
    // after it. The five-byte signature is checked before the handler is given the path, so a file
    // without it is turned away early.
    if (!handler.Load() || input.empty() || !HasSignature(input) || !handler.Bind() ||
        !handler.accepts || !handler.accepts(input.c_str()))
        return IMPORT_NOT_MINE;
    // The caller's record is cleared after the file has been accepted, so a file left to another
    // reader does not change it.
    if (mode == 1 && info)
        std::memset(info, 0, sizeof *info);
    // Declared after the handler and so destroyed before it: the grid is closed while the library
    // is still loaded.
    OpenGrid open(handler);
    if (!open.Open(input.c_str()))
        return IMPORT_NOT_MINE;
    IMPORTINFO local{};
    // A refused header returns before the copy below, so in mode 1 the caller is left with a
    // zeroed record.
    if (uint32_t word = ReadHeader(*open.Record(), &local))
        return word;
    if (mode == 1) {
        if (info)
            *info = local;
        return IMPORT_OK;
    }
    return Import(handler, open, local, info, input, outputName,
                  ReaderCallback(callback, context));
}

} // namespace ingest
