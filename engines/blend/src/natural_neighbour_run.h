// The state of one natural-neighbour run of the export `ovblend`, its result codes, and the
// stages the driver runs over it.
//
// A run is: reset -> start (the bit table, the AggregationFile, its head) -> stages 2 to 9 ->
// stage 99 (the grid) -> release. The stages hand their results to each other through this
// record, its arrays and its temporary files; one run at a time per process.
#pragma once
#include "ovblend/ovblend.h"

#include "ovwin/large_pages.h"
#include "ovwin/module.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace blend::nn {

// ---- Result codes ------------------------------------------------------------------------
constexpr uint32_t kGateMissing = 0x202701DF;      // ovgate is not loaded
constexpr uint32_t kInputUpdate = 0x20270102;      // the AggregationFile cannot be opened "rb+"
constexpr uint32_t kBadOption = 0x20000185;        // an option out of range
constexpr uint32_t kBadCellSize = 0x20000183;      // the cell size out of range
constexpr uint32_t kBucketMemory = 0x20780105;     // the bit table or the bucket arrays
constexpr uint32_t kInputRead = 0x2076D102;        // AggregationFile or bucket file, "rb"
constexpr uint32_t kFewPoints = 0x207AD1DF;        // fewer than 3 points
constexpr uint32_t kPointFileShort = 0x207AB1DF;   // the point file ends early or is damaged
constexpr uint32_t kBucketsDiffer = 1960;          // the bucket counts do not add up to N
constexpr uint32_t kStoreMemory = 0x20781105;      // the point store and its companions
constexpr uint32_t kFrameRingMemory = 0x20782105;  // the frame-point arrays
constexpr uint32_t kBucketFileCreate = 0x20777102; // the bucket file cannot be named or made
constexpr uint32_t kBucketRowMemory = 0x207A1105;  // a row buffer of the bucket file
constexpr uint32_t kBucketRowsDiffer = 0x207C61DF; // the bucket rows hold other than N2 points
constexpr uint32_t kNameMemory = 0x20000105;       // the temporary grid's name buffer
constexpr uint32_t kDiskSpace = 0x20000107;        // no room for the temporary grid
constexpr uint32_t kTempGridCreate = 0x20779102;   // the temporary grid cannot be made
constexpr uint32_t kNullBlockMemory = 0x207A2105;  // the block of null values
constexpr uint32_t kOutputRowMemory = 0x207A3105;  // the output row buffer
constexpr uint32_t kCancelledRun = 0x28000100;     // the ProgressCallback returned 0
constexpr uint32_t kStageFileKept = 1993;          // a stage-8 file could not be deleted
constexpr uint32_t kDeskOutOfDate = 256;           // no ovStringTranslate in a loaded ovdesk
constexpr uint32_t kStageMissing = 0x207FF1DF;     // a stage this build does not carry

// ---- Constants -----------------------------------------------------------------------------
constexpr int kFramePoints = 8;            // frame ring slots before the data points
constexpr uint32_t kReadBlock = 4096;      // records per read block of the point files
constexpr uint32_t kGridBlock = 16384;     // values per block of the temporary grid
constexpr size_t kHeldGridBlocks = 64;     // blocks of it stage 9 holds in memory (4 MB)
constexpr uint32_t kNullBits = 0xFCF0BDC2; // the f32 nearest to -1e37
constexpr int64_t kMaxBucketCells = 262144;
constexpr double kMaxNormalisedSide = 2.8284271247461903; // sqrt(8), the frame's diagonal
constexpr double kFrameRingRadius = 102;

float NullValue();

// The run constants the stages share, set at the start of every run.
struct RunConstants {
    uint16_t readBlock = 0, netBlockA = 0, netBlockB = 0, netBlockC = 0, gridBlock = 0;
    double huge = 0, tolerance = 0, negTolerance = 0, tolerance9 = 0, negTolerance9 = 0;
    double nearOne = 0, circleFactor = 0, factor9 = 0, factor10 = 0;
    double big10 = 0, big20 = 0, tiny = 0;
    double tiny13a = 0, tiny13b = 0, tiny10a = 0, tiny10b = 0;
    double far = 0;
    int32_t framePoints = 0;
    double pi = 0, halfPi = 0, twoPi = 0, threeHalfPi = 0, twoThirdsPi = 0;
    float maxStart = 0, minStart = 0;
    int16_t searchMarker = 0;
};

// The point store: normalised positions with their values; -1 marks a frame or hull point.
struct PointStore {
    std::vector<double, win::LargePageAllocator<double>> xy; // 2 per slot, in large pages
    std::vector<float> values;
    int32_t capacity = 0;
    double X(int32_t slot) const { return xy[2 * static_cast<size_t>(slot)]; }
    double Y(int32_t slot) const { return xy[2 * static_cast<size_t>(slot) + 1]; }
};

// The interpolation area: rings of normalised vertices (flag 1 outer ring, 0 hole).
struct AreaRing {
    int32_t count = 0, first = 0;
    int16_t outer = 1;
};
struct AreaPolygons {
    std::vector<AreaRing> rings;
    std::vector<double> xy; // 2 per vertex
};

// The interpolation mask: per node row its first entry and its number of spans; the k-th start
// of a row pairs with its k-th end, both ascending within the row (interpolation_mask.h).
struct InterpolationMask {
    std::vector<uint32_t> rowFirst;
    std::vector<uint16_t> rowSpans;
    std::vector<uint16_t> starts, ends;
};

// A read-only view of a whole file, mapped for positioned reads and let go of when reset or
// destroyed (network_files.cpp).
class FileView {
public:
    FileView() = default;
    FileView(FileView &&other) noexcept { *this = std::move(other); }
    FileView &operator=(FileView &&other) noexcept {
        if (this != &other) {
            Reset();
            std::swap(data, other.data);
            std::swap(size, other.size);
        }
        return *this;
    }
    ~FileView() { Reset(); }
    void Reset();

    const unsigned char *data = nullptr;
    size_t size = 0;
};

// A temporary file of the run: its name, the stream while open, and the view its reads use.
struct RunFile {
    std::string name;
    std::FILE *file = nullptr;
    mutable FileView view;
    mutable bool atEnd = false; // the stream stands at the file's end after an append
    // The view stays as it is while several threads read through it: a read beyond it fails
    // as a read of the file beyond its end would.
    bool viewFixed = false;
    // The stream's buffer when the run gave it one; it outlives the stream.
    std::unique_ptr<char[]> buffer;
};

// The boundary trace's and ring lists' state (network_state.h).
struct NetworkGeometry;
// The records of the ring the network build is writing (network_build.h).
struct RingBuffers;

struct NaturalNeighbourRun {
    uint32_t result = 0;
    ProgressCallback progress = nullptr;
    int32_t stage = 0;
    win::Module gate = nullptr;
    using StringTranslateFn = const char *(*)(int32_t);
    StringTranslateFn stringTranslate = nullptr;
    std::string regionTable;
    int32_t regionRowId = 0;
    std::string inputPath; // the AggregationFile, "." appended when it had no extension
    std::string baseName;  // the path up to its last ".", with the "."

    RunConstants k;
    std::vector<uint16_t> bitTable; // 1, 2, 4, ..., 32768

    // The head as read (0 to 377 and the CoordString); the fields carried into the bucket file.
    AggregationFileHeader head{};
    uint32_t pointCount = 0;       // N, the data points
    uint32_t bucketPointCount = 0; // N2 of the bucket file, frame points included
    uint64_t valueOffset = 0;

    // Extents in map units: of the head (after stage 4: of the frame points), of the data as
    // read, of the bounding region.
    double extXmin = 0, extXmax = 0, extYmin = 0, extYmax = 0;
    double dataXmin = 0, dataXmax = 0, dataYmin = 0, dataYmax = 0;
    double regionXmin = 0, regionXmax = 0, regionYmin = 0, regionYmax = 0;

    // The normalised frame and its bucket grid.
    double cx = 0, cy = 0, scale = 0;
    double frameX0 = 0, frameX1 = 0, frameY0 = 0, frameY1 = 0;
    double bucketCell = 0;
    int32_t columns = 0, rows = 0;
    int64_t cells = 0;

    // Values: the range used to normalise them (single precision, as the file was written).
    float zmin = 0, zmax = 0, valueRange = 0;

    // The options as the stages use them (read from the head; distances normalised from
    // stage 3 on).
    double maxTriangleSide = 0, maxTriangleSideReal = 0;
    double hullMargin = 0, hullMarginReal = 0;
    double cellSize = 0, cellSizeReal = 0, cellHundredth = 0;
    double cornerIncrement = 0, cornerAngle = 0;
    int16_t method = 0, hermitian = 0, noOvershoot = 0;
    double skewness = 0, slopeExponent = 0, slopeWeight = 0;
    int16_t option358 = 0, option368 = 0, option370 = 0, option376 = 0;
    double option360 = 0;
    int16_t writeHullTable = 0, stopAfterHull = 0;
    double coincidentDistance = 0, aggregationDistance = 0; // normalised
    double maxSideSquared = 0, maxSideFifty = 0, areaTolerance = 0;
    int64_t fourN = 0;

    // Point buckets of the current point file.
    std::vector<uint32_t> bucketCounts;
    std::vector<int32_t> bucketStarts, bucketMarks;
    // For each point of the bucket file, its index in the AggregationFile, or -1 for a frame
    // point; until stage 8 takes it for its triangulation.
    std::vector<int32_t> bucketSource;

    // Working arrays of stage 3 and 8.
    PointStore store;
    std::array<std::vector<uint16_t>, 3> pointBits;
    std::vector<int32_t> list;
    int32_t listCapacity = 0;
    std::vector<uint8_t> scratch, block5920, block32;
    std::vector<int32_t> frameSlots;
    std::vector<float> frameF32;
    std::vector<int16_t> frameI16;
    std::vector<uint16_t> frameU16;

    // The interpolation area and the frame points around it (store slots 8 .. 8 + H - 1).
    int16_t hullMode = 0; // 1 grown data hull, 0 bounding region
    AreaPolygons area;
    int32_t hullFramePoints = 0;
    std::array<int32_t, 4> hullCounters{};
    InterpolationMask mask; // stage 7: the nodes inside the area
    // The hull table's name, made by stages 2 and 6 when the table is asked for.
    std::string hullTableName;

    // Grid frame (normalised), counts and node tolerance bounds.
    double gridX0 = 0, gridX1 = 0, gridY0 = 0, gridY1 = 0;
    uint16_t gridColumns = 0, gridRows = 0, lastColumn = 0, lastRow = 0;
    double nodeLowX = 0, nodeLowY = 0, nodeHighX = 0, nodeHighY = 0;
    float valueMin = 0, valueMax = 0; // of the interpolated normalised values

    // Files: the AggregationFile, the bucket file, the temporary grid, the seven stage-8 files.
    std::FILE *input = nullptr;
    RunFile bucketFile, tempGrid;
    // A temporary grid no larger than the blocks stage 9 holds stays in memory: its file only
    // takes the grid's size, stage 9 starts its blocks as nulls instead of reading them, and
    // hands its values over here for the output instead of writing them into the file.
    bool tempGridHeld = false;
    std::vector<float> heldGrid;
    std::array<RunFile, 7> networkFiles;
    // The network the files hold: file indices written, the largest neighbour count, rings.
    uint32_t networkPoints = 0, largestNeighbourCount = 0;
    int32_t ringCount = 0;
    std::shared_ptr<RingBuffers> ringBuffers;

    std::shared_ptr<NetworkGeometry> geometry;
};

// ---- Stages -------------------------------------------------------------------------------
// The stages of later steps of the engine. Each takes the run, sets run->result when it fails
// and returns it (0 to go on). An empty entry is a stage this build does not carry: stages 2,
// 6, 7 and 8 are then skipped, while the hull (stage 3 after its entry) and the
// interpolation (stage 9) end the run with kStageMissing.
using StageFn = uint32_t (*)(NaturalNeighbourRun *run);
struct StageTable {
    StageFn outputNames = nullptr;   // stages 2 and 6
    StageFn hull = nullptr;          // stage 3 after the buckets: area, frame points, hull mode
    StageFn mask = nullptr;          // stage 7
    StageFn network = nullptr;       // stage 8
    StageFn overshoot = nullptr;     // stage 8 again, with noOvershoot 1
    StageFn interpolation = nullptr; // stage 9: the temporary grid and the value range
};
StageTable &Stages();

// ---- Driver -------------------------------------------------------------------------------
NaturalNeighbourRun &Run();
void ResetRunState();
// The start of a run: the region of the call, the run constants, the start values of the
// extents and the value range, and the bit table (0x20780105 without memory).
uint32_t StartRun(NaturalNeighbourRun *run, const char *regionTable, int32_t regionRowId);
// One run over aggregationFile (its private copy of the path), writing outputGrid.
uint32_t RunNaturalNeighbour(std::string aggregationFile, const char *outputGrid,
                             const char *regionTable, int32_t regionRowId);
uint32_t ReleaseRunResources();
// Opens a temporary file of the run, empty, for writing from its start as fopen's "wb" (or
// "wb+" with read) does, but without truncating a file that is empty already: closing a file
// opened with truncation starts writing its cached contents to the disk, which its deletion
// at the end of the run then waits for. Null when it cannot be opened.
std::FILE *OpenRunFile(const std::string &name, bool read);
// Stores the stage number and reports it; false when the callback cancelled.
bool ReportStage(NaturalNeighbourRun *run, int32_t stage);

// ---- Head and frame -----------------------------------------------------------------------
// Reads the head of run->input and derives the frame, bucket grid, value range and options.
void ReadAggregationHead(NaturalNeighbourRun *run);
// The head held against the file: N fits, the frame is usable, the bucket grid bounded.
uint32_t CheckAggregationHead(NaturalNeighbourRun *run, int64_t fileSize);

// ---- Stage 3's entry and the buckets ------------------------------------------------------
uint32_t EnterHullStage(NaturalNeighbourRun *run);
// Counts the N records at 1024 of file into the run's bucket grid.
uint32_t CountBuckets(NaturalNeighbourRun *run, std::FILE *file, uint32_t n);
uint32_t AllocatePointStore(NaturalNeighbourRun *run, uint32_t n);
uint32_t PlaceFrameRing(NaturalNeighbourRun *run);
// Makes room for at least `capacity` slots, keeping the slots held.
uint32_t GrowPointStore(NaturalNeighbourRun *run, int32_t capacity);

// ---- Bucket file --------------------------------------------------------------------------
uint32_t WriteBucketFile(NaturalNeighbourRun *run);
// The points of the AggregationFile into the bucket file's normalisation, in place: from the
// run's (s, cx, cy) to the new grid's centre and half side, each point kept off the new bucket
// edges and given its row of the new grid (-1 off it). Wide takes 256-bit vectors where the
// processor has them; both forms give the same points and rows.
struct BucketRenormalisation {
    double s, cx, cy;              // the run's normalisation
    double newCx, newCy, newScale; // the new grid's, map units
    double top, left, cell;        // the new grid's top, left and bucket side, normalised anew
    int32_t rows;
};
void RenormaliseBucketPoints(const BucketRenormalisation &r, double *xy, int64_t *rows, size_t n,
                             bool wide = true);
// The row sort of the bucket file, records (x, y pairs) and values together.
void SortRowByX(double *xy, float *values, size_t n);
// The order of a row of the bucket file by ascending x, found by merging the runs already in
// that order, which the bucket order leaves long (a row comes from the old rows in turn).
// With no two x alike the ascending order is the only one, the row sort's too; a row with equal
// x (or a NaN) gives false, and its order is the row sort's. order holds the records' indices.
struct RowMergeOrder {
    std::vector<uint32_t> order, spare;
    std::vector<size_t> runs;
    bool Of(const double *xy, size_t n);
};

// ---- Grid frame, temporary grid, output ---------------------------------------------------
void ComputeGridFrame(NaturalNeighbourRun *run);
uint32_t CheckGridCounts(const NaturalNeighbourRun &run);
uint32_t CreateTemporaryGrid(NaturalNeighbourRun *run);
// The grid's z range from the interpolated range (the mended flat rule included).
void GridValueRange(const NaturalNeighbourRun &run, double *zmin, double *zmax);
// The normalised values of the temporary grid brought to the grid's z range in place: range v
// + base, kept inside [zmin, zmax], which single precision could leave by a step; null values
// stay. False when a value is outside all the same (a range narrower than a step of single
// precision), which the grid library refuses. Wide takes 256-bit vectors where the processor
// has them; both forms give the same values.
struct GridZScale {
    double range, base, zmin, zmax;
};
bool ScaleGridValues(const GridZScale &k, float *values, size_t n, bool wide = true);
uint32_t WriteOutputGrid(NaturalNeighbourRun *run, const char *outputGrid);

} // namespace blend::nn
