// The kriging entry points: ovKriging, CallKrigingOV and both forms of CallKriging.
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "ovwin/last_error.h"
#include "systems.h"

namespace {

// Turns a file of measured points into an estimate grid and a variance grid. ovKriging loads the
// points, checks the arguments against the points' extent, builds the control record and an empty
// frame, and hands these to CallKrigingOV. Prepare joins points, frame, settings and variogram
// model in one Prepared, RunKriging picks the solver by method, and SaveToOVgrd writes both grids.
// Row tables change owner by setting the old pointer to null, so each handover and its reset
// belong together. Inner steps return 0, -1 or an error code, and ovKriging turns -1 into
// kStopped.
constexpr ApiErrorCode kCellSize = 0x20000183;
constexpr ApiErrorCode kRadius = 0x20000184;
constexpr ApiErrorCode kInvalid = 0x20000185;
constexpr ApiErrorCode kBadGrid = 0x2000016E; // the grid library's code for bad dimensions
constexpr ApiErrorCode kStopped = 256;
constexpr int kMaxGridSide = 65535;

ApiErrorCode Failed(ApiErrorCode code) {
    win::SetLastError(code);
    return code;
}

void FreeRows(float **rows) {
    if (!rows)
        return;
    // The row table ends in a null entry, and that entry alone stops the walk; there is no count.
    for (float **r = rows; *r; ++r)
        delete[] * r;
    delete[] rows;
}

// The point data of a table in the frame of net, with its parameters attached.
struct Prepared {
    T_point_data data;
    KrigParm parm;
    std::unique_ptr<VariogramModel> model;
    T_net_Krig *krig = nullptr; // attached to data, which frees it
};

int Prepare(TTable *table, KrigControl *control, TNet *net, OVData *model, Prepared &p) {
    if (!table || !control || !net || !model)
        return kInvalid;
    if (!p.data.AcceptTable(*table))
        return -1;
    // UpbH goes first because the next call reads data.dx. Extents end on the last node, so 5
    // columns with dx 10 from xmin 0 give xmax 40, not 50.
    p.data.UpbH(net->cols, net->rows, static_cast<float>(net->dx), static_cast<float>(net->dy));
    p.data.XYminmax(net->xmin, net->xmin + (net->cols - 1) * p.data.dx, net->ymin,
                    net->ymin + (net->rows - 1) * p.data.dy);
    p.data.T_net_parm::blank = net->blank;
    if (!p.data.InitHeight())
        return -1;
    p.model.reset(new (std::nothrow) VariogramModel(model));
    if (!p.model)
        return -1;
    p.parm = control;
    if (control->fromData == 1)
        p.parm.Init(p.data);
    // krig is built on the address of p.parm, so p has to stay where it is until the run and the
    // save are over.
    p.krig = new (std::nothrow) T_net_Krig(&p.parm);
    if (!p.krig)
        return -1;
    p.data.attached = p.krig;
    p.data.ownsAttached = true;
    return 0;
}

} // namespace

namespace estimate {

int RunKriging(T_point_data &data, const VariogramModel &model, ProgressCallback progress,
               bool literal) {
    auto *krig = dynamic_cast<T_net_Krig *>(data.attached);
    if (!krig || !krig->parm)
        return kInvalid;
    Deviation &dev = krig->deviation;
    dev.Free();
    dev.UpbH(data.cols, data.rows, static_cast<float>(data.dx), static_cast<float>(data.dy));
    dev.XYminmax(data.xmin, data.xmax, data.ymin, data.ymax);
    dev.blank = data.T_net_parm::blank;
    if (!dev.InitHeight())
        return -1;
    KrigParm &parm = *krig->parm;
    int result;
    if (parm.method == 0 || parm.method == 1) {
        BlkArr<float> *values[2] = {&data.values, &data.values};
        const VariogramModel *models[4] = {&model, &model, &model, &model};
        result = KrigSimpleOrdinary(data.points, values, data.blank, data, krig, 1, models,
                                    progress, literal);
    } else if (parm.method == 2) {
        // Krige collects the drift terms only when driftSwitch is 1; without it a universal run
        // would solve with the constant condition alone.
        parm.driftSwitch = 1;
        result = KrigUniversal(data.points, data.values, data.blank, data, krig, model, nullptr,
                               progress, literal);
    } else {
        return kInvalid;
    }
    if (result != 0)
        return result;
    data.SetHeightBounds(data.zmin, data.zmax);
    dev.minZmax();
    // Both grids take the same reflection, so row r still means the same nodes in each, as
    // SaveToOVgrd needs when it writes them in step.
    data.XReflect();
    dev.XReflect();
    return 0;
}

} // namespace estimate

int CallKriging(T_point_data &data, const VariogramModel &model, ProgressCallback progress) {
    return estimate::RunKriging(data, model, progress, false);
}

int CallKriging(TTable *table, KrigControl *control, TNet *net, OVData *model,
                ProgressCallback progress) {
    Prepared p;
    if (int code = Prepare(table, control, net, model, p))
        return code;
    if (int code = CallKriging(p.data, *p.model, progress))
        return code;
    SetTNet(p.data, *net);
    p.data.z = nullptr; // the rows are the caller's now
    net->second = p.krig->deviation.z;
    p.krig->deviation.z = nullptr;
    return 0;
}

int CallKrigingOV(TTable *table, KrigControl *control, TNet *net, OVData *model,
                  ProgressCallback progress, PointFileHeader *header, const char *outTab,
                  const char *varianceTab) {
    Prepared p;
    if (int code = Prepare(table, control, net, model, p))
        return code;
    if (int code = CallKriging(p.data, *p.model, progress))
        return code;
    SetTNet(p.data, *net);
    Deviation &dev = p.krig->deviation;
    net->second = dev.z;
    // The result is kept in a variable so that the two pointer resets below also run after a
    // failed save.
    const int result =
        SaveToOVgrd(net, header, dev.zmin, dev.zmax, outTab, varianceTab, &p.parm, p.model.get());
    dev.z = nullptr;  // the variance rows belong to net
    net->z = nullptr; // the estimate rows go with the point data
    return result;
}

extern "C" {

ApiErrorCode ovKriging(const char *pointFile, const char *outTab, const char *varianceTab,
                       int32_t method, int32_t blockKriging, int32_t xBlock, int32_t yBlock,
                       double searchRadius, double mean, int32_t minPoints, int32_t maxPoints,
                       const int32_t *drift, double cellSize, OVD_Trans *model,
                       ProgressCallback progress) {
    std::vector<char> header(OV_POINT_FILE_HEADER_SIZE, 0);
    TTable table{};
    if (int32_t read = ArrangeData(pointFile, header.data(), &table))
        return Failed(static_cast<ApiErrorCode>(read));
    // Set up only once ArrangeData has succeeded; from here each return, the failing ones
    // included, deletes the table.
    struct TableGuard {
        TTable &t;
        ~TableGuard() { DeleteTable(&t); }
    } guard{table};
    PointFileHeader *h = reinterpret_cast<PointFileHeader *>(header.data());
    const double w = h->xmax - h->xmin, ht = h->ymax - h->ymin;
    const double d = std::sqrt(w * w + ht * ht);

    if (!pointFile || !outTab || !varianceTab || !model || method < 0 || method > 2 ||
        blockKriging < 0 || blockKriging > 1 || minPoints < 3 || minPoints > maxPoints ||
        (blockKriging == 1 && (xBlock < 1 || xBlock > 10 || yBlock < 1 || yBlock > 10)) ||
        (method == 1 && mean == 0.0))
        return Failed(kInvalid);
    // Without block kriging the counts are used as given; none may be below 1.
    if (xBlock < 1 || yBlock < 1)
        return Failed(kInvalid);
    // Written as negations so that NaN fails too. Points 300 wide and 400 high give d = 500, so
    // the cell may reach 250 and the radius 500; with d = 0 no size passes.
    if (!(cellSize > 0) || !(cellSize <= d * 0.5))
        return Failed(kCellSize);
    if (!(searchRadius > 0) || !(searchRadius <= d))
        return Failed(kRadius);
    if (!OVDValid(*model))
        return Failed(kInvalid);
    // With x and y chosen, drifts is 2 and the system has 3 conditions. Krige wants more
    // neighbours than conditions, so maxPoints must be at least 4.
    int drifts = 0;
    for (int t = 0; t < 5; ++t)
        drifts += drift && drift[t] == 1 ? 1 : 0;
    // A universal system needs more points than conditions.
    if (method == 2 && maxPoints <= 1 + drifts)
        return Failed(kInvalid);

    KrigControl control{};
    control.mode = 0;
    control.word2 = 2;
    control.method = method;
    control.block = blockKriging;
    control.radius[0] = control.radius[1] = static_cast<float>(searchRadius);
    control.mean[0] = control.mean[1] = static_cast<float>(mean);
    control.minPoints[0] = control.minPoints[1] = minPoints;
    control.maxPoints[0] = control.maxPoints[1] = maxPoints;
    control.xBlock[0] = control.xBlock[1] = xBlock;
    control.yBlock[0] = control.yBlock[1] = yBlock;
    for (int t = 0; t < 5; ++t)
        control.drift[t] = drift ? drift[t] : 0;

    TNet net{};
    // A width of 400 with cell size 100 gives 4 columns, the last node lying at xmin + 300. The
    // limit of 65535 matches the 16-bit sides SaveToOVgrd passes on.
    net.cols = ovnumerics_detail::TruncToInt(w / cellSize);
    net.rows = ovnumerics_detail::TruncToInt(ht / cellSize);
    if (net.cols < 1 || net.rows < 1 || net.cols > kMaxGridSide || net.rows > kMaxGridSide)
        return Failed(kBadGrid);
    net.xmin = h->xmin;
    net.ymin = h->ymin;
    net.zmin = -3.4e38f;
    net.zmax = 3.4e38f;
    net.dx = net.dy = cellSize;
    // Krige fills unsolved nodes with kNodeBlank, so the frame has to declare that same value as
    // its blank.
    net.blank = estimate::kNodeBlank;

    OVData heapModel;
    OVDSet(&heapModel, model);
    const int result =
        CallKrigingOV(&table, &control, &net, &heapModel, progress, h, outTab, varianceTab);
    DelOVD(heapModel);
    // The variance rows were left to this function. net.z is null on each path to here, either
    // from net{} or reset after the save, so its call does nothing.
    FreeRows(net.second);
    FreeRows(net.z);
    // -1 covers a stop by the callback but also failed allocations, so kStopped alone does not
    // prove that the user cancelled.
    const ApiErrorCode code = result == -1 ? kStopped : static_cast<ApiErrorCode>(result);
    if (code != 0)
        return Failed(code);
    return 0;
}

ApiErrorCode ovKrigingStdCall(const char *pointFile, const char *outTab, const char *varianceTab,
                              int32_t method, int32_t blockKriging, int32_t xBlock, int32_t yBlock,
                              double searchRadius, double mean, int32_t minPoints,
                              int32_t maxPoints, const int32_t *drift, double cellSize,
                              OVD_Trans *model, ProgressCallback progress) {
    return ovKriging(pointFile, outTab, varianceTab, method, blockKriging, xBlock, yBlock,
                     searchRadius, mean, minPoints, maxPoints, drift, cellSize, model, progress);
}

} // extern "C"
