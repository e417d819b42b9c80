/*
 * Writes a grid file row by row together with the .tab that registers it. The two public functions
 * at the end collect geometry, header fields and classes in a LatticeGridPlan, one from a splice
 * job and one from a resampled source, and hand it with a row filler to WriteLatticeGrid. That
 * function writes header, rows, class dictionary and trailer in this order through SummedFile,
 * whose running sum becomes the trailer. The FailureStep is set ahead of the calls that can fail,
 * so the one failure exit at the end reports the step that was reached. The .tab stays open
 * through the row loop and gets its metadata block only after the grid file has closed without
 * error.
 */
#include "lattice_grid_writer.h"

#include "bvcells/bvcells.h"
#include "src/grid_file.h"

#include "grid_splice.h"
#include "handle_tables.h"
#include "region_spans.h"
#include "resampled_source.h"
#include "step_failure.h"

#include "ovwin/crt.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>

namespace terra {

namespace {

// Decimal forms of the low part of the codes listed in the header: 258 is 0x102, 262 is 0x106, 265
// is 0x109 and 256 is 0x100.
constexpr uint32_t kCreateFailed = 258;
constexpr uint32_t kWriteFailed = 262;
constexpr uint32_t kLengthFailed = 265;
constexpr uint32_t kCancelled = 256;

using RowFiller = std::function<bool(uint16_t row, uint16_t *codes)>;

// Every byte written goes through here, so that the trailer is summed on the way.
class SummedFile {
public:
    // Covers exits that skip the explicit Close(). A failed flush goes unnoticed here, so the
    // success path has to call Close() itself and check the result.
    ~SummedFile() { Close(); }
    bool Create(const std::string &path) {
        file_ = std::fopen(path.c_str(), "wb");
        return file_ != nullptr;
    }
    std::FILE *Get() const { return file_; }
    bool Write(const void *bytes, size_t n) {
        // The sum grows before the write is attempted, so after a failed write it no longer
        // matches the file and must not be used as a trailer.
        sum_ += SignedByteSum(static_cast<const uint8_t *>(bytes), static_cast<uint32_t>(n));
        return std::fwrite(bytes, 1, n, file_) == n;
    }
    uint32_t Sum() const { return sum_; }
    // Clearing file_ makes a second call harmless: it returns true without touching the stream.
    // WriteLatticeGrid relies on this when its cleanup closes a grid that is already closed.
    bool Close() {
        bool ok = true;
        if (file_)
            ok = std::fclose(file_) == 0;
        file_ = nullptr;
        return ok;
    }

private:
    std::FILE *file_ = nullptr;
    uint32_t sum_ = 0;
};

std::string UpperIf(const char *extension, bool upper) {
    std::string e = extension;
    if (upper)
        for (char &ch : e)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return e;
}

uint8_t ClassDataKind(const LatticeGridPlan &plan) {
    uint8_t kind = plan.valueClasses ? OV_KIND_VALUE_DICT : 0;
    // Classes are numbered from 1, so 255 classes use the codes 1 to 255 and still fit one byte; a
    // 256th would not. WriteLatticeGrid picks its cell width by the same limit, and the two tests
    // must stay equal or the header would misstate the cell size.
    if (plan.classes.size() <= 255)
        kind |= OV_KIND_BYTE_INDEX;
    return kind;
}

// The header is cleared first, so fields left unset read as zero and the strncpy calls below,
// which stop one byte short, always leave a terminated text.
void BuildHeader(const LatticeGridPlan &plan, cells::GridFileHeader *h) {
    std::memset(h, 0, sizeof *h);
    const bool classified = plan.gridType == OV_GRID_CLASSIFIED;
    std::memcpy(h->magic, "DOZE", 4);
    h->typeChar = classified ? cells::kTypeClassified : cells::kTypeNumeric;
    h->version = cells::kFormatVersion;
    h->ncols = plan.ncols;
    h->nrows = plan.nrows;
    h->xmin = plan.xmin;
    h->xmax = plan.xmax;
    h->ymin = plan.ymin;
    h->ymax = plan.ymax;
    std::strncpy(h->coordSys, plan.coordSys.c_str(), sizeof h->coordSys - 1);
    // A classified grid takes its data kind and leaves the z range, units and inflections at zero.
    if (classified) {
        h->dataKind = ClassDataKind(plan);
        return;
    }
    h->zMinFirst = h->zMin = plan.zMin;
    h->zMaxFirst = h->zMax = plan.zMax;
    std::strncpy(h->zUnitsText, plan.zUnitsText.c_str(), sizeof h->zUnitsText - 1);
    h->zUnitsCode = plan.zUnitsCode;
    const uint16_t count = plan.inflectionCount;
    // The count is capped at the array's capacity, while the copy below takes the whole array,
    // including unused entries.
    h->inflectionCount = std::min<uint16_t>(count, OV_MAX_INFLECTIONS);
    std::memcpy(h->inflections, plan.inflections, sizeof h->inflections);
}

// Packs the classes without padding, numbers in the machine's own byte order: a 2-byte count, then
// for each class a 2-byte index, 5 colour bytes and either an 8-byte value or a 2-byte length with
// the label. A value class takes 15 bytes; a class labelled "Oak" takes 2 + 5 + 2 + 3 = 12. An
// empty list gives just the two bytes of a zero count.
std::vector<uint8_t> Dictionary(const LatticeGridPlan &plan) {
    std::vector<uint8_t> bytes;
    auto put = [&bytes](const void *p, size_t n) {
        const auto *b = static_cast<const uint8_t *>(p);
        bytes.insert(bytes.end(), b, b + n);
    };
    const auto count = static_cast<uint16_t>(plan.classes.size());
    put(&count, 2);
    for (size_t i = 0; i < plan.classes.size(); ++i) {
        const LatticeClass &c = plan.classes[i];
        const auto index = static_cast<uint16_t>(i + 1);
        const uint8_t colour[5] = {0, c.red, c.green, c.blue, 0};
        put(&index, 2);
        put(colour, 5);
        if (plan.valueClasses) {
            put(&c.value, 8);
        } else {
            // The label has no terminator, so the stored length is the only way to find the next
            // entry. Cutting at 65535 keeps the length field and the bytes that follow in
            // agreement.
            const auto length = static_cast<uint16_t>(std::min<size_t>(c.label.size(), 65535));
            put(&length, 2);
            put(c.label.data(), length);
        }
    }
    return bytes;
}

const char *GridKindText(const LatticeGridPlan &plan) {
    if (plan.gridType != OV_GRID_CLASSIFIED)
        return "Numeric";
    return plan.valueClasses ? "NumericClassified" : "Character";
}

// The steps both writers share, from composing the names to the metadata block.
int WriteLatticeGrid(const LatticeGridPlan &plan, const char *output, bool presize,
                     const RowFiller &fillRow, const std::function<bool(bool)> &activate,
                     ProgressCallback progress, FailureStep *step) {
    const bool classified = plan.gridType == OV_GRID_CLASSIFIED;
    // Set before the null test, so a missing output name is reported like a file that cannot be
    // created.
    step->Next(kCreateFailed);
    if (!output)
        return step->Fail();
    const LatticeGridNames names = ComposeLatticeGridNames(output, classified);
    SummedFile grid;
    std::FILE *table = nullptr;
    // The two flags record which files this run has opened. Cleanup deletes by them, so when
    // opening fails, a file already standing under that name is not removed.
    bool created = false, tableCreated = false, ok = false;
    const uint32_t cellBytes = classified && plan.classes.size() <= 255 ? 1 : 2;
    try {
        do {
            if (!grid.Create(names.grid))
                break;
            created = true;
            if (presize) {
                step->Next(kLengthFailed);
                // Counts header and cells only: 100 columns by 50 rows at 2 bytes add 10000 bytes
                // to the header size. Dictionary and trailer extend the file later. Widening to 64
                // bits first matters, as 65535 x 65535 would overflow an int.
                const uint64_t length =
                    cells::kHeaderSize + uint64_t{plan.ncols} * plan.nrows * cellBytes;
                if (ftruncate(fileno(grid.Get()), static_cast<off_t>(length)) != 0 ||
                    std::fflush(grid.Get()) != 0)
                    break;
                // The length is settled, so a failing seek counts as a write failure. Writing has
                // to start at offset 0 for the header and rows to fill the reserved space.
                step->Next(kWriteFailed);
                if (std::fseek(grid.Get(), 0, SEEK_SET) != 0)
                    break;
            }
            // Goes back to the create code, because the step may stand at a write failure from the
            // sizing above.
            step->Next(kCreateFailed);
            table = std::fopen(names.table.c_str(), "wb");
            if (!table)
                break;
            tableCreated = true;
            step->Next(kWriteFailed);
            // The plan's bounds are cell centres, while the control points name the upper left
            // corner of a cell, hence half a cell to the left and up. With xmin 100, ymax 500 and
            // cell size 10, pixel (0, 0) is placed at (95, 505).
            const double h = plan.cellSize / 2;
            std::string lines = crt::Format(
                "!table\r\n!version 300\r\n!charset %s\r\nDefinition Table\r\n", GetCharSetName());
            lines += crt::Format("\tFile \"%s\"\r\n\tType \"RASTER\"\r\n", names.gridFile.c_str());
            lines += crt::Format("\t( %lf, %lf ) ( %d, %d ) Label \"Pt 1\",\r\n", plan.xmin - h,
                                 plan.ymax + h, 0, 0);
            lines += crt::Format("\t( %lf, %lf ) ( %d, %d ) Label \"Pt 2\",\r\n", plan.xmax - h,
                                 plan.ymin + h, plan.ncols - 1, plan.nrows - 1);
            // The third point combines the first column with the last row, so the three points do
            // not lie on one line and fix both axes.
            lines += crt::Format("\t( %lf, %lf ) ( %d, %d ) Label \"Pt 3\"\r\n", plan.xmin - h,
                                 plan.ymin + h, 0, plan.nrows - 1);
            lines += crt::Format("\t%s\r\n", plan.coordSys.c_str());
            if (std::fwrite(lines.data(), 1, lines.size(), table) != lines.size())
                break;

            cells::GridFileHeader header;
            BuildHeader(plan, &header);
            if (!grid.Write(&header, sizeof header))
                break;

            // Step 0 stands for no code of this function's own: if activation or a row filler
            // fails, the code it left is the one reported. The loop sets it again before each row,
            // since writing and progress change the step.
            step->Next(0);
            if (activate && !activate(true))
                break;
            // Both buffers are allocated once and reused for all rows. The filler must supply
            // ncols codes; narrow stays empty when cells take two bytes.
            std::vector<uint16_t> codes(plan.ncols);
            std::vector<uint8_t> narrow(cellBytes == 1 ? plan.ncols : 0);
            bool rowsDone = true;
            for (uint32_t r = 0; r < plan.nrows && rowsDone; ++r) {
                step->Next(0);
                if (!fillRow(static_cast<uint16_t>(r), codes.data())) {
                    rowsDone = false;
                    break;
                }
                step->Next(kWriteFailed);
                bool written;
                if (cellBytes == 1) {
                    for (size_t c = 0; c < codes.size(); ++c)
                        narrow[c] = static_cast<uint8_t>(codes[c]);
                    written = grid.Write(narrow.data(), narrow.size());
                } else {
                    written = grid.Write(codes.data(), codes.size() * 2);
                }
                if (!written) {
                    rowsDone = false;
                    break;
                }
                if (progress) {
                    // Set before the callback runs, so a return of 0 ends as a cancel. This holds
                    // after the last row too: a complete set of rows is still discarded.
                    step->Next(kCancelled);
                    // With 3 rows the callback receives 33, 67 and 100.
                    const auto percent = static_cast<int32_t>((r + 1) * 100.0 / plan.nrows + 0.5);
                    if (progress(percent) == 0)
                        rowsDone = false;
                }
            }
            // Failed and cancelled rows leave the loop through rowsDone rather than returning, so
            // the source is switched off for them as well.
            if (activate)
                activate(false);
            if (!rowsDone)
                break;

            step->Next(kWriteFailed);
            if (classified) {
                std::vector<uint8_t> dictionary = Dictionary(plan);
                if (!grid.Write(dictionary.data(), dictionary.size()))
                    break;
            }
            // Taken after the dictionary, which is part of the sum. The trailer itself goes out by
            // a plain fwrite, since Write would add it to the sum.
            const uint32_t trailer = grid.Sum();
            // Buffered bytes may reach the disk only at closing, so the result of Close() decides
            // success just as the writes do.
            if (std::fwrite(&trailer, 1, 4, grid.Get()) != 4 || !grid.Close())
                break;
            const std::string metadata = crt::Format(
                "ReadOnly\r\nbegin_metadata\r\n\"\\Ov\\Grid\" = \"%s\"\r\n\"\\Ov\\GridName\" = "
                "\"%s\"\r\n\"\\IsReadOnly\" = \"FALSE\"\r\nend_metadata\r\n",
                GridKindText(plan), names.gridFile.c_str());
            if (std::fwrite(metadata.data(), 1, metadata.size(), table) != metadata.size())
                break;
            const int closed = std::fclose(table);
            // Cleared before the result is judged, because the stream is gone even if fclose
            // failed and the cleanup below must not close it twice.
            table = nullptr;
            ok = closed == 0;
        } while (false);
    } catch (const std::bad_alloc &) {
        step->Next(kStepMemory);
        ok = false;
    }

    // Both files are closed before they are removed. After a success these calls find nothing left
    // to close.
    grid.Close();
    if (table)
        std::fclose(table);
    if (ok)
        return 1;
    if (created)
        std::remove(names.grid.c_str());
    if (tableCreated)
        std::remove(names.table.c_str());
    return step->Fail();
}

} // namespace

LatticeGridNames ComposeLatticeGridNames(const std::string &output, bool classified) {
    // The folder is split off first, so a dot in a folder name is never taken for the start of an
    // extension.
    const size_t slash = output.find_last_of("/\\");
    const std::string directory = slash == std::string::npos ? "" : output.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? output : output.substr(slash + 1);
    // Only the last extension goes: "dem.v2.grd" becomes "dem.v2". The case test follows this
    // step, so "RELIEF.grd" counts as upper case and gives "RELIEF.GRD" and "RELIEF.TAB".
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.erase(dot);
    const bool upper = std::none_of(name.begin(), name.end(), [](char ch) {
        return std::islower(static_cast<unsigned char>(ch)) != 0;
    });
    LatticeGridNames names;
    names.gridFile = name + UpperIf(classified ? ".grc" : ".grd", upper);
    names.grid = directory + names.gridFile;
    names.table = directory + name + UpperIf(".tab", upper);
    return names;
}

int WriteSplicedGrid(uint32_t job, const char *output, ProgressCallback progress) {
    FailureStep step;
    LatticeGridPlan plan;
    step.Next(kStepHandle);
    // Fills the plan and opens the write on the job; from here on EndSpliceWrite has to follow,
    // whether the grid gets written or not.
    if (!BeginSpliceWrite(job, &plan))
        return step.Fail();
    // A NonEarth system gets the bounds of the spliced grid, a cell beyond its nodes.
    CoordStruct system;
    if (ovCoordString2CoordStruct(plan.coordSys.c_str(), &system) &&
        system.type == kCoordNonEarth) {
        // With nodes from 0 to 990 and cell size 10 the bounds become -10 and 1000.
        system.xmin = plan.xmin - plan.cellSize;
        system.ymin = plan.ymin - plan.cellSize;
        system.xmax = plan.xmax + plan.cellSize;
        system.ymax = plan.ymax + plan.cellSize;
        // Starts empty so that the test below can tell whether a text was produced; if not, the
        // plan keeps its original string.
        char text[256] = "";
        CoordStruct2CoordString(&system, text);
        if (text[0])
            plan.coordSys = text;
    }
    const int ok = WriteLatticeGrid(
        plan, output, true,
        [job](uint16_t row, uint16_t *codes) { return ComposeSpliceRow(job, codes, row) != 0; },
        nullptr, progress, &step);
    EndSpliceWrite(job);
    return ok;
}

int WriteResampledGrid(uint32_t source, const char *output, ProgressCallback progress) {
    FailureStep step;
    SourceSummary target;
    GridSummary summary;
    step.Next(kStepHandle);
    // The target supplies the size and bounds of the resampled lattice; the summary supplies what
    // resampling leaves alone, such as the coordinate system, z range and units.
    if (!DescribeResampledSource(source, &target) || !DescribeSourceGrid(source, &summary))
        return step.Fail();
    // Any other grid type fails with the same code as a bad handle, as the step has not moved on.
    if (target.gridType != OV_GRID_NUMERIC && target.gridType != OV_GRID_CLASSIFIED)
        return step.Fail();
    LatticeGridPlan plan;
    plan.gridType = static_cast<int32_t>(target.gridType);
    plan.ncols = target.ncols;
    plan.nrows = target.nrows;
    plan.xmin = target.xmin;
    plan.xmax = target.xmax;
    plan.ymin = target.ymin;
    plan.ymax = target.ymax;
    plan.cellSize = target.cellSize;
    // strnlen keeps the read inside the fixed array even if the text fills it without a
    // terminator.
    plan.coordSys.assign(summary.coordSys, strnlen(summary.coordSys, sizeof summary.coordSys));
    if (plan.gridType == OV_GRID_NUMERIC) {
        plan.zMin = summary.zMin;
        plan.zMax = summary.zMax;
        plan.zUnitsCode = summary.zUnitsCode;
        plan.zUnitsText.assign(summary.zUnitsText,
                               strnlen(summary.zUnitsText, sizeof summary.zUnitsText));
        plan.inflectionCount = summary.inflectionCount;
        std::memcpy(plan.inflections, summary.inflections, sizeof plan.inflections);
    } else {
        uint16_t count = 0;
        // Returns 0 without step.Fail(), so an error left by the class lookup is not replaced by
        // the handle code.
        if (!GetSourceClassCount(source, &count))
            return 0;
        for (uint16_t ordinal = 0; ordinal < count; ++ordinal) {
            SourceClass c;
            if (!GetSourceClass(source, ordinal, &c))
                return 0;
            // One flag serves the whole grid and is overwritten on each pass, so the last class
            // decides; with no classes it stays false.
            plan.valueClasses = c.valueFlag != 0;
            plan.classes.push_back({c.red, c.green, c.blue, c.label ? c.label : "", c.value});
        }
    }
    // No presizing here: the file grows as rows are written. The last function switches the source
    // on before the first row and off after the loop.
    return WriteLatticeGrid(
        plan, output, false,
        [source, &plan](uint16_t row, uint16_t *codes) {
            return ReadResampledRow(source, codes, row, 0, plan.ncols, 0) != 0;
        },
        [source](bool on) { return SetSourceActive(source, on ? 1 : 0) != 0; }, progress, &step);
}

} // namespace terra
