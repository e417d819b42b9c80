// ReadCrc500: a map sheet of 500-metre heights with land-cover classes, one UTM zone and four
// degrees of latitude a file, named after the sheet. A 6144-byte header holds the tile index;
// each 1024-byte tile is 16 x 32 big-endian words. One file gives two grids: the heights and
// the classes.
#include "grid_writer.h"
#include "numeric_grid.h"
#include "reader_frame.h"
#include "string_table.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace ingest {

namespace {

// Stored in info.typeId by ReadHeader.
constexpr uint32_t kCrcType = 4;
constexpr size_t kRecordBytes = 1024;
constexpr size_t kHeaderWords = 3072;
// Records are numbered from 1 and the header fills six of them (6144 / 1024), so the tiles begin
// at record 7.
constexpr size_t kFirstTile = 7;
// The index starts at word 4 in rows of 100 words, of which the first 90 are read. The last word
// read is 4 + 28 * 100 + 89 = 2893, inside the header.
constexpr size_t kIndexRows = 29, kIndexUsed = 90, kIndexStride = 100, kIndexStart = 4;
constexpr int kTileCols = 16, kTileRows = 32;
// One less than the tile's size, because neighbouring tiles share their edge column or row.
constexpr int kTileStepX = 15, kTileStepY = 31;
// The low 13 bits of a word are the height, all of them set meaning no height; the three bits
// above are the land-cover class. The word 0x6064 is class 3 at height 100.
constexpr uint16_t kNoHeight = 0x1FFF;
constexpr float kNullCell = -2e37f;
constexpr const char *kClauseFormat =
    "CoordSys Earth Projection 8, 66, \"m\", %d, 0, 0.9996, 500000, 0";

// The southern northing of each band letter A to U, in metres.
constexpr double kBandNorthing[] = {
    0,       449500,  883500,  1333000, 1767000, 2216500, 2650500,
    3100000, 3534000, 3983500, 4433000, 4867000, 5316500, 5766000,
    6200000, 6649500, 7099000, 7548500, 7982500, 8432000, 8881500,
};

struct Clutter {
    const char *label;
    uint8_t red, green, blue;
};
// The order matters: Import numbers these entries from 1, and a cell's class bits refer to that
// number, so 3 is fresh water. Class 0 has no entry.
constexpr Clutter kClutter[] = {
    {"tree cover", 0, 80, 40},   {"bare ground", 128, 64, 0}, {"fresh water", 0, 255, 255},
    {"suburban", 255, 176, 176}, {"marsh", 0, 255, 0},        {"seawater", 0, 0, 255},
    {"urban core", 128, 128, 128},
};

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

struct Tile {
    int x = 0, y = 0; // south-west corner in 500-metre steps
    // Stays false for a record that no index entry names; Import reads past such a tile.
    bool placed = false;
};

struct CrcHeader {
    IMPORTINFO info{};
    size_t records = 0;      // N
    int minX = 0, minY = 0;  // the used extent's south-west corner
    std::vector<Tile> tiles; // by record number: the first index entry that names it
};

// The sheet name "N", band A-U, zone 01-60; the band and zone.
bool SheetName(const std::string &name, int *band, int *zone) {
    if (name.size() != 4 || std::toupper(static_cast<unsigned char>(name[0])) != 'N')
        return false;
    const int letter = std::toupper(static_cast<unsigned char>(name[1]));
    // The letter range keeps band inside the 21 entries of kBandNorthing. "NM32" gives band 12 and
    // zone 32; "NM00" fails at the last test, with both outputs already set.
    if (letter < 'A' || letter > 'U' || !std::isdigit(static_cast<unsigned char>(name[2])) ||
        !std::isdigit(static_cast<unsigned char>(name[3])))
        return false;
    *band = letter - 'A';
    *zone = (name[2] - '0') * 10 + (name[3] - '0');
    return *zone >= 1 && *zone <= 60;
}

std::string WithoutExtension(const std::string &fileName) {
    const size_t dot = fileName.rfind('.');
    return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

// Builds each word from single bytes, high byte first, so the result does not depend on the
// machine's byte order: 0x12 0x34 gives 0x1234.
void SwapWords(const uint8_t *bytes, size_t count, uint16_t *words) {
    for (size_t i = 0; i < count; ++i)
        words[i] = static_cast<uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
}

// Checks the file's length and index against its own record count, then fills h from the header
// alone; the tiles' contents are left to Import. A file that fails a check is IMPORT_NOT_MINE.
uint32_t ReadHeader(std::FILE *f, const std::string &sheet, int band, int zone, CrcHeader *h) {
    std::vector<uint8_t> bytes(kHeaderWords * 2);
    if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size())
        return IMPORT_NOT_MINE;
    std::vector<uint16_t> words(kHeaderWords);
    SwapWords(bytes.data(), kHeaderWords, words.data());
    const size_t n = words[kHeaderWords - 1];
    // The last header word counts all records, the header's six included, and the length must
    // match it exactly, so that each record number up to n lies in the file.
    if (std::fseek(f, 0, SEEK_END) != 0 || std::ftell(f) != long(n * kRecordBytes))
        return IMPORT_NOT_MINE;

    // One entry more than there are records, so that a record number is the index itself; entries
    // 0 to 6 stay unused.
    h->tiles.assign(n + 1, Tile{});
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
    bool any = false;
    for (size_t r = 0; r < kIndexRows; ++r)
        for (size_t c = 0; c < kIndexUsed; ++c) {
            const size_t k = words[kIndexStart + r * kIndexStride + c];
            if (k == 0)
                continue;
            // A number below 7 would point into the header, one above n past the end of both the
            // file and h->tiles.
            if (k < kFirstTile || k > n)
                return IMPORT_NOT_MINE;
            // Column 45 gives x = 750, which the xmin formula below turns into easting 500000, the
            // central meridian. Rows count northwards from the band's southern northing.
            const int x = 75 + kTileStepX * int(c), y = kTileStepY * int(r);
            // The first used entry sets all four limits; without any, the initial zeros would hold
            // minX at 0 although x is never below 75.
            minX = any ? std::min(minX, x) : x;
            maxX = any ? std::max(maxX, x) : x;
            minY = any ? std::min(minY, y) : y;
            maxY = any ? std::max(maxY, y) : y;
            any = true;
            // The first entry decides where a tile goes. A repeated number still counts towards
            // the extent above.
            if (!h->tiles[k].placed)
                h->tiles[k] = Tile{x, y, true};
        }
    if (!any)
        return IMPORT_NOT_MINE;
    // The limits so far are south-west corners, so one tile step is added to reach the far edges.
    // A single tile gives 16 columns by 32 rows, a full index 1351 by 900, which fits the 16-bit
    // sizes used in Import.
    maxX += kTileStepX;
    maxY += kTileStepY;

    const double northing = kBandNorthing[band];
    IMPORTINFO &info = h->info;
    info.typeId = kCrcType;
    info.kind = IMPORT_KIND_NUMERIC;
    info.supplyMask = IMPORT_VALUE_DESCRIPTION;
    info.givenMask = IMPORT_GIVEN_ALL;
    info.ncols = static_cast<uint32_t>(maxX - minX + 1);
    info.nrows = static_cast<uint32_t>(maxY - minY + 1);
    // The bounds lie on the outermost grid points and so span ncols - 1 steps of 500 metres. The
    // lowest x, 75, gives easting 162500.
    info.xmin = (minX - 750) * 500.0 + 500000;
    info.xmax = (maxX - 750) * 500.0 + 500000;
    info.ymin = minY * 500.0 + northing;
    info.ymax = maxY * 500.0 + northing;
    info.cellSize = 500;
    CopyField(info.description, sizeof info.description, sheet);
    char clause[96];
    // The central meridian of the UTM zone in degrees: -177 for zone 1, 9 for zone 32.
    std::snprintf(clause, sizeof clause, kClauseFormat, 6 * zone - 183);
    CopyField(info.coordSys, sizeof info.coordSys, clause);
    info.unitsCode = 7;
    CopyField(info.unitsName, sizeof info.unitsName, "metres");
    info.nullValue = kNoHeight;
    h->records = n;
    h->minX = minX;
    h->minY = minY;
    return IMPORT_OK;
}

// The two grids of one import; whatever is still open is cancelled when it ends.
struct GridPair {
    GridHandle heights = nullptr, clutter = nullptr;
    ~GridPair() {
        if (clutter)
            ovCancelGridCreate(clutter);
        if (heights)
            ovCancelGridCreate(heights);
    }
};

// Collects the tiles in one mosaic in memory before writing, since they arrive in record order
// while both grids are written in whole rows. Once a grid is created, an early return leaves
// cancelling it to the destructor of grids.
uint32_t Import(std::FILE *f, CrcHeader &h, const IMPORTINFO *caller,
                const std::string &inputPath, const char *outputName,
                const ReaderCallback &callback) {
    IMPORTINFO &info = h.info;
    TakeGivenValues(info, caller, IMPORT_VALUE_DESCRIPTION);
    char *base = nullptr;
    if (!GetName(inputPath.c_str(), outputName, nullptr, 0, &base, IMPORT_KIND_NUMERIC))
        return IMPORT_FAILED;
    const std::string baseName = base;
    const uint32_t ncols = info.ncols, nrows = info.nrows;
    std::vector<uint16_t> mosaic, row;
    std::vector<uint8_t> bytes(kRecordBytes);
    std::vector<uint16_t> tile(kRecordBytes / 2);
    std::vector<float> heights;
    try {
        // A cell that no tile covers keeps this value, which reads as no height and class 0.
        mosaic.assign(size_t(ncols) * nrows, kNoHeight);
        row.resize(ncols);
        heights.resize(ncols);
    } catch (const std::bad_alloc &) {
        return IMPORT_FAILED;
    }

    const uint8_t noUnits[1 + sizeof info.unitsName] = {};
    GridPair grids;
    grids.heights = CreateNumericGrid(baseName, info, ncols, nrows, ZUnitsOf(info));
    if (!grids.heights)
        return GridFailure();
    grids.clutter = ovCreateGrid((baseName + "-st.tab").c_str(), info.coordSys, info.xmin,
                                 info.xmax, info.ymin, info.ymax, static_cast<uint16_t>(ncols),
                                 static_cast<uint16_t>(nrows), info.description,
                                 IMPORT_KIND_CLASSIFIED, noUnits, 0);
    if (!grids.clutter)
        return GridFailure();

    callback.Message(FormatText(kTextReadingCrc, FileNameOf(inputPath)));
    callback.Progress(0);
    if (std::fseek(f, long(kFirstTile - 1) * long(kRecordBytes), SEEK_SET) != 0)
        return IMPORT_FAILED;
    uint16_t zMin = kNoHeight, zMax = 0;
    const size_t n = h.records;
    for (size_t k = kFirstTile; k <= n; ++k) {
        // Unplaced tiles are read too, which keeps the file position in step with k. A short read
        // ends the loop, and the grids are written from the tiles read so far.
        if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size())
            break;
        SwapWords(bytes.data(), tile.size(), tile.data());
        const Tile &at = h.tiles[k];
        if (at.placed)
            for (int j = 0; j < kTileRows; ++j)
                for (int i = 0; i < kTileCols; ++i) {
                    const uint16_t word = tile[size_t(j) * kTileCols + i];
                    // Mosaic row 0 is the southernmost, as at.y is the tile's south edge and j
                    // counts northwards. On an edge shared by two tiles the later record
                    // overwrites the earlier.
                    mosaic[size_t(at.y - h.minY + j) * ncols + size_t(at.x - h.minX + i)] = word;
                    const uint16_t height = word & kNoHeight;
                    if (height != kNoHeight) {
                        zMin = std::min(zMin, height);
                        zMax = std::max(zMax, height);
                    }
                }
        // The loop runs only when n is above 6, so the divisor is not zero. With n = 16, record 11
        // reports 50.
        if (!callback.Progress(int(double(k - 6) * 100 / double(n - 6) + 0.5)))
            return IMPORT_CANCELLED;
    }

    uint16_t code = 0;
    for (const Clutter &c : kClutter) {
        const ClassItem item{0, ++code, c.label, c.red, c.green, c.blue};
        if (!ovAddGRCDictItem(grids.clutter, &item))
            return GridFailure();
    }
    // Without any height zMin stays at 0x1FFF, above zMax, and on a flat sheet the two are equal;
    // no range is set in either case.
    if (zMin < zMax && !ovSetZRange(grids.heights, float(zMin), float(zMax)))
        return GridFailure();

    const std::string name = FileNameOf(baseName);
    callback.Message(FormatText(kTextWriting, name + ".grd"));
    callback.Progress(0);
    for (uint32_t g = 0; g < nrows; ++g) {
        // Grid row 0 takes the mosaic's last row, the northernmost, so the order is reversed here
        // and in the class loop below.
        const uint16_t *words = &mosaic[size_t(nrows - 1 - g) * ncols];
        for (uint32_t c = 0; c < ncols; ++c) {
            const uint16_t height = words[c] & kNoHeight;
            heights[c] = height == kNoHeight ? kNullCell : float(height);
        }
        if (!ovWriteGRDRow(grids.heights, heights.data(), static_cast<uint16_t>(g), 0,
                           static_cast<uint16_t>(ncols)))
            return GridFailure();
        if (!callback.Progress(int(g * 100 / nrows)))
            return IMPORT_CANCELLED;
    }
    callback.Message(FormatText(kTextWriting, name + "-st.grc"));
    callback.Progress(0);
    for (uint32_t g = 0; g < nrows; ++g) {
        const uint16_t *words = &mosaic[size_t(nrows - 1 - g) * ncols];
        // Dropping the 13 height bits leaves the class, 0 to 7. A cell without a height still
        // keeps its class.
        for (uint32_t c = 0; c < ncols; ++c)
            row[c] = static_cast<uint16_t>(words[c] >> 13);
        if (!ovWriteGRCRow(grids.clutter, row.data(), static_cast<uint16_t>(g), 0,
                           static_cast<uint16_t>(ncols)))
            return GridFailure();
        if (!callback.Progress(int(g * 100 / nrows)))
            return IMPORT_CANCELLED;
    }
    // Finished grids are no longer the pair's to cancel.
    const bool clutterDone = ovFinishGridCreate(std::exchange(grids.clutter, nullptr));
    // Both grids are finished before either result is tested, so a failure of the first does not
    // skip the second.
    const bool heightsDone = ovFinishGridCreate(std::exchange(grids.heights, nullptr));
    return clutterDone && heightsDone ? IMPORT_OK : GridFailure();
}

} // namespace

// Mode 1 only describes the file: info is cleared first, so it holds zeros after a failure and the
// header's values after success. In other modes info is left as it is and handed to Import as the
// caller's values.
unsigned long ReadCrc500(uint16_t mode, IMPORTINFO *info, const char *inputPath,
                         const char *outputName, ImportCallback callback, void *context) {
    if (mode == 1 && info)
        std::memset(info, 0, sizeof *info);
    const std::string input = inputPath ? inputPath : "";
    const std::string sheet = WithoutExtension(FileNameOf(input));
    int band = 0, zone = 0;
    // The name is judged before the file is opened, so a name of another form gives
    // IMPORT_NOT_MINE even when the file does not exist.
    if (!SheetName(sheet, &band, &zone))
        return IMPORT_NOT_MINE;
    File f(input.empty() ? nullptr : std::fopen(input.c_str(), "rbe"));
    if (!f)
        return IMPORT_CANNOT_OPEN;
    CrcHeader header;
    if (uint32_t word = ReadHeader(f.get(), sheet, band, zone, &header))
        return word;
    if (mode == 1) {
        if (info)
            *info = header.info;
        return IMPORT_OK;
    }
    return Import(f.get(), header, info, input, outputName, ReaderCallback(callback, context));
}

} // namespace ingest
