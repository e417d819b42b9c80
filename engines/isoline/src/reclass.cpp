// The reclassification exports: a numeric grid through class ranges into a numeric or a
// classified grid, and a classified grid into a numeric one by a value per class.
#include "ovisoline/ovisoline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bvcells/bvcells.h"
#include "bvterra/bvterra.h"
#include "result_codes.h"

namespace isoline {

namespace {

constexpr ApiErrorCode kNotNumeric = 0x201741DFu;
constexpr ApiErrorCode kBadArgument = 0x2010B1DFu;
constexpr ApiErrorCode kNoDiskSpace = 0x201091DFu;
constexpr ApiErrorCode kRowMemory = 0x201051DFu;
constexpr ApiErrorCode kRowRead = 0x201031DFu;
constexpr ApiErrorCode kRowWrite = 0x201061DFu;
constexpr ApiErrorCode kNotClassified = 0x20000174u;
constexpr ApiErrorCode kConvertMemory = 0x20000105u;
constexpr ApiErrorCode kPlainCancel = 256;
// Input cells at or below this count as null.
constexpr float kNullIn = -1e37f;

// The grid being made: abandoned unless finished.
class NewGrid {
public:
    // Covers each early return after the grid is created, a cancel or a failed row included. Where
    // creation itself fails, the callers set grid to null first so that nothing is cancelled here.
    ~NewGrid() {
        if (grid)
            ovCancelGridCreate(grid);
    }
    // The pointer is cleared only on success, so after a failed finish the destructor still
    // cancels the grid.
    ApiErrorCode Finish() {
        ApiErrorCode code = ovFinishGridCreate(grid);
        if (code == 0)
            grid = nullptr; // the record is freed by the finish
        return code;
    }
    GridHeader *grid = nullptr;
};

} // namespace

// Each record opens a class that runs from its lower bound up to, but not including, the next
// record's. The last record only closes the one before: 4 records make 3 classes, and a single
// record makes none, so all cells come out null.
ApiErrorCode Reclass(const GridHeader *source, const char *outName, int32_t outType,
                     uint32_t nRecords, ReclassRange *ranges, ProgressCallback progress) {
    if (!source || source->gridType != OV_GRID_NUMERIC)
        return kNotNumeric;
    if (!outName || !ranges || nRecords == 0)
        return kBadArgument;
    uint8_t dataKind = 0;
    uint32_t bytesPerCell = 2;
    int32_t gridType = OV_GRID_NUMERIC;
    if (outType == 2) {
        if (nRecords > 65535)
            return kBadArgument;
        gridType = OV_GRID_CLASSIFIED;
        // The limit counts records, not classes: 255 records, or 254 classes, still get one-byte
        // cells, while 256 get two.
        if (nRecords <= 255) {
            dataKind = 2;
            bytesPerCell = 1;
        }
    } else if (outType != 1) {
        return kBadArgument;
    }
    // Computed in 64 bits because 60000 x 40000 cells of 2 bytes need 4.8e9, more than 32 bits
    // hold. The disk check takes a 32-bit size, so larger needs are asked for as UINT32_MAX.
    uint64_t bytes = uint64_t(source->ncols) * source->nrows * bytesPerCell + 1024;
    if (ovCheckForDiskSpace(outName, uint32_t(std::min<uint64_t>(bytes, UINT32_MAX))) == 0)
        return kNoDiskSpace;
    NewGrid out;
    ApiErrorCode code = ovCreateGrid(&out.grid, outName, source->coordSys, source->xmin,
                                     source->xmax, source->ymin, source->ymax, source->ncols,
                                     source->nrows, gridType, dataKind, source->description);
    if (code != 0) {
        out.grid = nullptr;
        return code;
    }
    const uint32_t classes = nRecords - 1;
    if (gridType == OV_GRID_CLASSIFIED) {
        // The class index is passed by address and the cells later use whatever the record then
        // holds, so the dictionary has to be built before the first row.
        for (uint32_t i = 0; i < classes; ++i) {
            code = ovAddGRCDictItem(out.grid, &ranges[i].classIndex, ranges[i].className, 0.0,
                                    uint32_t(ranges[i].colour));
            if (code != 0)
                return code;
        }
    } else if (NumericGridInfo *info = out.grid->numericInfo) {
        // The range holds every bound and every new value, so each range can be written.
        double zMin = ranges[0].lower - 1.0, zMax = ranges[classes].lower + 1.0;
        // Bounds 0, 10, 20 with new values 5 and 100 start at -1 to 21 and end at -1 to 100.
        // Values are rounded to float first because cells are written as floats: 0.1 becomes
        // slightly more than 0.1 and would otherwise lie past zMax.
        for (uint32_t i = 0; i < classes; ++i) {
            zMin = std::min(zMin, double(float(ranges[i].newValue)));
            zMax = std::max(zMax, double(float(ranges[i].newValue)));
        }
        info->zMin = zMin;
        info->zMax = zMax;
        if (const NumericGridInfo *from = source->numericInfo) {
            info->inflectionCount = from->inflectionCount;
            std::memcpy(info->inflections, from->inflections, sizeof(info->inflections));
        }
    }
    const uint16_t ncols = source->ncols, nrows = source->nrows;
    std::vector<float> in, values;
    std::vector<uint16_t> indices;
    try {
        in.resize(ncols);
        if (gridType == OV_GRID_CLASSIFIED)
            indices.resize(ncols);
        else
            values.resize(ncols);
    } catch (const std::bad_alloc &) {
        return kRowMemory;
    }
    int32_t lastPercent = 0;
    auto *grid = const_cast<GridHeader *>(source);
    for (uint32_t row = 0; row < nrows; ++row) {
        // Rounded down, and reported only when it rises above the last value. Neither 0 nor 100 is
        // ever passed: 50 rows give 2, 4 and so on up to 98.
        int32_t percent = int32_t(100ull * row / nrows);
        if (progress && percent > lastPercent) {
            lastPercent = percent;
            if (progress(percent) == 0)
                return kCancelled;
        }
        if (ovReadGRDRow(grid, uint16_t(row), 0, ncols, in.data()) != 0)
            return kRowRead;
        // A cell that is null, or outside all ranges, keeps found at -1. With bounds 0, 10, 20 the
        // value 10 belongs to the second class and 20 to none.
        for (uint16_t c = 0; c < ncols; ++c) {
            float v = in[c];
            int32_t found = -1;
            if (v > kNullIn && !std::isnan(v))
                for (int64_t i = int64_t(classes) - 1; i >= 0; --i)
                    if (ranges[i].lower <= v && v < ranges[i + 1].lower) {
                        found = int32_t(i);
                        break;
                    }
            // Unmatched cells become index 0 in a classified grid and -2e37 in a numeric one,
            // which is below kNullIn and so reads as null if the result is reclassified again.
            if (gridType == OV_GRID_CLASSIFIED)
                indices[c] = found >= 0 ? ranges[found].classIndex : 0;
            else
                values[c] = found >= 0 ? float(ranges[found].newValue) : -2e37f;
        }
        code = gridType == OV_GRID_CLASSIFIED
                   ? ovWriteGRCRow(out.grid, uint16_t(row), 0, ncols, indices.data())
                   : ovWriteGRDRow(out.grid, uint16_t(row), 0, ncols, values.data());
        if (code != 0)
            return kRowWrite;
    }
    return out.Finish();
}

// The value array is indexed by class index itself, not by position in the dictionary, so it must
// reach the highest index that has an entry. Index 0 is not looked up.
ApiErrorCode ReclassGRCtoGRD(const GridHeader *source, const char *outName,
                             const float *valueByClassIndex, uint32_t inflectionCount,
                             const ColourInflection *inflections, ProgressCallback progress) {
    if (!source || source->gridType != OV_GRID_CLASSIFIED)
        return kNotClassified;
    if (!outName || !valueByClassIndex || (inflectionCount > 0 && !inflections))
        return kBadArgument;
    const uint16_t ncols = source->ncols, nrows = source->nrows;
    std::vector<uint16_t> in;
    std::vector<float> out;
    try {
        in.resize(ncols);
        out.resize(ncols);
    } catch (const std::bad_alloc &) {
        return kConvertMemory;
    }
    NewGrid made;
    ApiErrorCode code = ovCreateGrid(&made.grid, outName, source->coordSys, source->xmin,
                                     source->xmax, source->ymin, source->ymax, ncols, nrows,
                                     OV_GRID_NUMERIC, 0, "Reclassed from Classifed");
    if (code != 0) {
        made.grid = nullptr;
        return code;
    }
    const ClassDictionary *dictionary = source->classDictionary;
    // A cell's index can be 0, above the highest, or a gap whose entry is null; none of these has
    // a value. Both the z range and the cells go through this test, so they agree on which values
    // are used.
    auto hasClass = [&](uint16_t index) {
        return dictionary && dictionary->entries && index >= 1 &&
               index <= dictionary->highestIndex && dictionary->entries[index];
    };
    // The start values are crossed so that the first class pulls both ends in. They also act as
    // limits: if all values are 100000, zMin stays at 65534 and zMax becomes 100000, a range that
    // still holds them.
    double zMin = 65534, zMax = -65534;
    if (dictionary)
        for (uint32_t i = 1; i <= dictionary->highestIndex; ++i)
            if (hasClass(uint16_t(i))) {
                zMin = std::min(zMin, double(valueByClassIndex[i]));
                zMax = std::max(zMax, double(valueByClassIndex[i]));
            }
    NumericGridInfo *info = made.grid->numericInfo;
    if (info) {
        info->zMin = zMin;
        info->zMax = zMax;
    }
    auto *grid = const_cast<GridHeader *>(source);
    for (uint32_t row = 0; row < nrows; ++row) {
        // Unlike Reclass, this reports on each row, 0 included and repeats too, and a cancel has
        // its own code.
        if (progress && progress(int32_t(100u * row / nrows)) == 0)
            return kPlainCancel;
        // Codes from the grid library are passed on with one bit added, so 5 comes back as
        // 0x20000005, whereas Reclass replaces row errors with its own codes.
        uint32_t read = ovReadGRCRow(grid, uint16_t(row), 0, ncols, in.data());
        if (read != 0)
            return read | 0x20000000u;
        for (uint16_t c = 0; c < ncols; ++c)
            out[c] = hasClass(in[c]) ? valueByClassIndex[in[c]] : -1e37f;
        code = ovWriteGRDRow(made.grid, uint16_t(row), 0, ncols, out.data());
        if (code != 0)
            return code | 0x20000000u;
    }
    // Done before Finish, which frees the record that info belongs to. Entries beyond
    // OV_MAX_INFLECTIONS are dropped to fit the fixed array.
    if (info) {
        uint32_t count = std::min<uint32_t>(inflectionCount, OV_MAX_INFLECTIONS);
        std::copy(inflections, inflections + count, info->inflections);
        info->inflectionCount = uint16_t(count);
    }
    code = made.Finish();
    // Success has to stay 0, so the bit is added only to a real error.
    return code ? code | 0x20000000u : 0;
}

} // namespace isoline

extern "C" {

// Exceptions must not cross the C boundary. Reclass handles a failed row buffer itself; anything
// else thrown ends here as the same memory code.
OVISOLINE_API ApiErrorCode ovReclass(const GridHeader *grid, const char *outName, int32_t outType,
                                     uint32_t nRecords, ReclassRange *ranges,
                                     ProgressCallback progress) {
    ApiErrorCode code;
    try {
        code = isoline::Reclass(grid, outName, outType, nRecords, ranges, progress);
    } catch (...) {
        code = isoline::kRowMemory;
    }
    return isoline::Fail(code);
}

// Builds the records from parallel arrays, for callers that cannot pass an array of structs, and
// hands them to ovReclass. Each array needs nRecords entries.
OVISOLINE_API ApiErrorCode VBReclassStdCall(const GridHeader *grid, const char *outName,
                                            int32_t outType, uint32_t nRecords,
                                            const double *lowers, const double *newValues,
                                            const uint16_t *nameLengths, const char *names,
                                            const int32_t *colours, const uint16_t *classIndices,
                                            ProgressCallback progress) {
    try {
        if (!lowers || !newValues || !nameLengths || !names || !colours || !classIndices)
            return isoline::Fail(isoline::kBadArgument);
        std::vector<ReclassRange> ranges(nRecords);
        // Sized once and never grown: the records point into these strings, which must stay in
        // place until ovReclass returns.
        std::vector<std::string> copies(nRecords);
        size_t at = 0;
        for (uint32_t i = 0; i < nRecords; ++i) {
            // The names stand end to end with no separator, so the lengths alone divide them:
            // "LowHigh" with 3 and 4 gives "Low" and "High".
            copies[i].assign(names + at, nameLengths[i]);
            at += nameLengths[i];
            ranges[i].lower = lowers[i];
            ranges[i].newValue = newValues[i];
            ranges[i].className = copies[i].c_str();
            ranges[i].colour = colours[i];
            ranges[i].classIndex = classIndices[i];
        }
        // The result has already been through Fail in ovReclass, so it is returned as it is.
        return ovReclass(grid, outName, outType, nRecords, ranges.data(), progress);
    } catch (...) {
        // The records or a name could not be allocated.
        return isoline::Fail(isoline::kRowMemory);
    }
}

OVISOLINE_API ApiErrorCode ovReclassGRCtoGRD(const GridHeader *grid, const char *outName,
                                             const float *valueByClassIndex,
                                             uint32_t inflectionCount,
                                             const ColourInflection *inflections,
                                             ProgressCallback progress) {
    ApiErrorCode code;
    try {
        code = isoline::ReclassGRCtoGRD(grid, outName, valueByClassIndex, inflectionCount,
                                        inflections, progress);
    } catch (...) {
        code = isoline::kConvertMemory;
    }
    return isoline::Fail(code);
}

} // extern "C"

// A second exported name for the same function, not a wrapper. The alias attribute needs its
// target defined in this same source file under its unmangled C name.
extern "C" OVISOLINE_API decltype(ovReclassGRCtoGRD) ovReclassGRCtoGRDStdCall
    __attribute__((alias("ovReclassGRCtoGRD")));
