// A numeric grid as a USGS Digital Elevation Model: one type A record and one type B profile
// per grid column, each in 1024-byte blocks of fixed-width text. The file is sized once and
// filled through a mapping, since every grid row adds one elevation to every profile.
#include "bvcells/bvcells.h"
#include "bvterra/bvterra.h"

#include "call_outs.h"

#include "ovwin/crt.h"
#include "ovwin/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// (extended value x 4096) | number.
constexpr uint32_t kNotNumeric = 0x341c3;
constexpr uint32_t kProjection = 0x401c3;
constexpr uint32_t kDatum = 0x601c3;
constexpr uint32_t kUnits = 0x701c3;
constexpr uint32_t kZUnits = 0x801c3;
constexpr uint32_t kCreate = 0x102;
constexpr uint32_t kLength = 0x106;
constexpr uint32_t kMapping = 0x110106;
constexpr uint32_t kRowRead = 0x103;
constexpr uint32_t kCancelled = 0x100;

constexpr int kBlock = 1024;
// 170 slots of 6 bytes fill 1,020 bytes of a block; the last 4 stay blank, so no number crosses a
// block boundary.
constexpr int kSlotsPerBlock = 170;
constexpr int kSlot = 6;
// The profile header takes the room of 24 elevations: four 6-byte integers and five 24-byte reals
// make 144 bytes.
constexpr int kHeaderSlots = 24;

struct DatumRow {
    int16_t hostNumber;
    int demCode;
    DatumBlock block;
};

// The datums a DEM can name, with their parameter blocks taken once from the table library.
std::vector<DatumRow> &DatumTable() {
    // Built on the first call and shared afterwards; Check compares these blocks byte for byte
    // with the grid's datum.
    static std::vector<DatumRow> table = [] {
        std::vector<DatumRow> rows = {{62, 1, {}}, {103, 2, {}}, {104, 3, {}},
                                      {74, 4, {}}, {77, 5, {}},  {83, 6, {}}};
        for (DatumRow &row : rows)
            DatumParameters(row.hostNumber, &row.block);
        return rows;
    }();
    return table;
}

// Writes text into the record at a column counted from 1.
void At(uint8_t *record, int column, const std::string &text) {
    // The text goes in without its terminating null and sets the width itself, so each format must
    // yield exactly the columns of its field.
    std::memcpy(record + column - 1, text.data(), text.size());
}

// Sign, 16 digits, point and a two-digit exponent take 22 characters, which the width pads to the
// 24 of a field.
std::string E24(double v) {
    return crt::Format("%+24.15E", v);
}

struct Dem {
    int groundSystem = 0, zone = 0, planimetricUnits = 0, elevationUnits = 0, datumCode = 0;
    double cellSize = 0, xmin = 0, ymin = 0;
    double xWest = 0, xEast = 0, ySouth = 0, yNorth = 0;
    double zMin = 0, zMax = 0, zResolution = 0;
    int cols = 0, rows = 0, blocksPerProfile = 0;
};

// Fills dem and returns 0, or returns the code for the first property that cannot be exported.
// WriteDem runs it before opening the path, so a refused grid leaves an existing file as it was.
uint32_t Check(const GridHeader &grid, Dem &dem) {
    if (grid.gridType != OV_GRID_NUMERIC || !grid.numericInfo)
        return kNotNumeric;
    CoordStruct cs;
    if (!grid.coordSys || !ovCoordString2CoordStruct(grid.coordSys, &cs))
        return kProjection;
    if (cs.type == kCoordLongLat)
        dem.groundSystem = 0;
    else if (cs.type == 8)
        dem.groundSystem = 1;
    else
        return kProjection;
    const DatumRow *datum = nullptr;
    for (const DatumRow &row : DatumTable())
        if (std::memcmp(&row.block, &cs.u.datum, sizeof(DatumBlock)) == 0)
            datum = &row;
    if (!datum)
        return kDatum;
    dem.datumCode = datum->demCode;
    double scale = 1;
    if (dem.groundSystem == 1) {
        // Zones are 6 degrees wide, counted from 180 west: a central meridian of -75 gives (-75 +
        // 183) / 6 = 18.
        dem.zone = static_cast<int>((cs.params[0] + 183) / 6);
        if (cs.units != 7)
            return kUnits;
        dem.planimetricUnits = 2;
    } else {
        dem.zone = 0;
        dem.planimetricUnits = 3;
        // Degrees become seconds of arc: a cell of 0.001 degrees is written as 3.6.
        scale = 3600;
    }
    const uint8_t zUnits = grid.numericInfo->zUnitsCode;
    if (zUnits == 3)
        dem.elevationUnits = 1;
    else if (zUnits == 7)
        dem.elevationUnits = 2;
    else
        return kZUnits;

    dem.cols = grid.ncols;
    dem.rows = grid.nrows;
    dem.cellSize = grid.cellSize * scale;
    dem.xmin = grid.xmin * scale;
    dem.ymin = grid.ymin * scale;
    dem.xWest = dem.xmin;
    dem.ySouth = dem.ymin;
    // The corners are node positions, so 100 columns span 99 cell widths.
    dem.xEast = dem.xmin + (dem.cols - 1) * dem.cellSize;
    dem.yNorth = dem.ymin + (dem.rows - 1) * dem.cellSize;
    const float zMin = static_cast<float>(grid.numericInfo->zMin);
    const float zMax = static_cast<float>(grid.numericInfo->zMax);
    dem.zMin = zMin;
    dem.zMax = zMax;
    // One ten-thousandth of the range keeps elevations within about 10,000 steps of zMin, which
    // fits a 6-character slot. For 100 to 600 the step is 0.05, and 350 is stored as 5,000.
    const float resolution = (zMax - zMin) * 0.0001f;
    // A flat grid gets a resolution of 1: every valued cell is then 0 above zmin.
    dem.zResolution = resolution > 0 ? resolution : 1.0;
    // Rounds header and elevations up to whole blocks: 146 rows fill exactly one block (170
    // slots), 147 need a second.
    dem.blocksPerProfile = (dem.rows + kHeaderSlots - 1) / kSlotsPerBlock + 1;
    return 0;
}

// Expects the block to be filled with blanks already, since the columns between the fields are
// left alone.
void RecordA(uint8_t *a, const Dem &dem) {
    At(a, 136, "1");
    At(a, 145, "     1");
    At(a, 151, "     1");
    At(a, 157, crt::Format("% 6d", dem.groundSystem));
    At(a, 163, crt::Format("% 6d", dem.zone));
    for (int i = 0; i < 15; ++i)
        At(a, 169 + 24 * i, E24(0));
    At(a, 529, crt::Format("% 6d", dem.planimetricUnits));
    At(a, 535, crt::Format("% 6d", dem.elevationUnits));
    At(a, 541, "     4");
    // Clockwise from the south-west corner, x before y.
    const double corners[8] = {dem.xWest, dem.ySouth, dem.xWest, dem.yNorth,
                               dem.xEast, dem.yNorth, dem.xEast, dem.ySouth};
    for (int i = 0; i < 8; ++i)
        At(a, 547 + 24 * i, E24(corners[i]));
    At(a, 739, E24(dem.zMin));
    At(a, 763, E24(dem.zMax));
    At(a, 787, E24(0));
    At(a, 811, "     0");
    At(a, 817, crt::Format("%12.5E", dem.cellSize));
    At(a, 829, crt::Format("%12.5E", dem.cellSize));
    At(a, 841, crt::Format("%12.5E", dem.zResolution));
    At(a, 853, "     1");
    At(a, 859, crt::Format("%6u", static_cast<unsigned>(dem.cols)));
    At(a, 886, "0");
    At(a, 887, " 0");
    At(a, 889, " 1");
    At(a, 891, crt::Format("% 2d", dem.datumCode));
}

uint32_t WriteDem(GridHeader *grid, const char *path, ProgressCallback progress) {
    Dem dem;
    if (!grid || !ovValidateGrid(grid))
        return kNotNumeric;
    if (uint32_t code = Check(*grid, dem))
        return code;
    // The 64-bit factor carries the size past 32 bits: 20,000 columns of 300 blocks come to about
    // 6.1 GB.
    const uint64_t profileBytes = uint64_t{kBlock} * dem.blocksPerProfile;
    const uint64_t size = kBlock + profileBytes * dem.cols;
    if (!path)
        return kCreate;
    const int fd = ::open(path, O_RDWR | O_CREAT, 0666);
    if (fd < 0)
        return kCreate;
    const bool sized = ::ftruncate(fd, 0) == 0 && ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    ::close(fd);
    if (!sized)
        return kLength;
    win::MappedFile map;
    if (!map.Open(path, win::MappedFile::Access::ReadWrite) || map.Size() != size)
        return kMapping;
    uint8_t *file = map.Data();
    // Blanks go everywhere first, because block tails, unwritten fields and the unused slots of a
    // profile's last block must read as spaces.
    std::memset(file, ' ', size);
    RecordA(file, dem);

    // Finds slot s of a profile. Slot 170, the elevation for k = 146, lands at the start of the
    // profile's second block.
    auto slot = [&](int profile, int s) {
        return file + kBlock + profileBytes * profile + (s / kSlotsPerBlock) * kBlock +
               (s % kSlotsPerBlock) * kSlot;
    };
    for (int j = 0; j < dem.cols; ++j) {
        // The elevations below are counted from zMin, and each profile states the range of the
        // whole grid, not its own.
        const std::string header =
            crt::Format("     1%6u%6u     1%24.15E%24.15E%24.15E%24.15E%24.15E", j + 1u,
                        static_cast<unsigned>(dem.rows), dem.xmin + j * dem.cellSize, dem.ySouth,
                        dem.zMin, dem.zMin, dem.zMax);
        std::memcpy(slot(j, 0), header.data(), header.size());
    }
    const float q = static_cast<float>(1.0 / dem.zResolution);
    std::vector<float> values(dem.cols);
    char text[16];
    for (int k = 0; k < dem.rows; ++k) {
        // Profiles run from south to north while grid row 0 is the northernmost, so the last row
        // is read first.
        const auto row = static_cast<uint16_t>(dem.rows - 1 - k);
        if (ovReadGRDRow(grid, row, 0, static_cast<uint16_t>(dem.cols), values.data()) != 0) {
            map.Close();
            win::DeleteFile(path);
            return kRowRead;
        }
        for (int j = 0; j < dem.cols; ++j) {
            const double z = values[j];
            // Adding 0.5 rounds to the nearest step before the cast truncates. Null cells get
            // -32767, which takes all six characters of the slot.
            const int e = z > OV_NULL_LIMIT ? static_cast<int>((z - dem.zMin) * q + 0.5) : -32767;
            std::snprintf(text, sizeof text, "% 6d", e);
            // Copies six characters only; the terminating null would overwrite the start of the
            // next slot.
            std::memcpy(slot(j, kHeaderSlots + k), text, kSlot);
        }
        // A callback result of 0 cancels, and the half-filled file is deleted. The percentage
        // stays below 100, as k ends at rows - 1.
        if (progress && progress(static_cast<int32_t>(int64_t{k} * 100 / dem.rows)) == 0) {
            map.Close();
            win::DeleteFile(path);
            return kCancelled;
        }
    }
    map.Flush();
    map.Close();
    return 0;
}

} // namespace

extern "C" {

BVTERRA_API uint32_t ExportUsgsDem(GridHeader *grid, const char *path, ProgressCallback progress) {
    return WriteDem(grid, path, progress);
}

} // extern "C"
