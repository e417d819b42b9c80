// The two grids of a kriging run and the kriging metadata of the estimate's .tab.
#include <algorithm>
#include <cstring>
#include <string>

#include "bvcells/bvcells.h"
#include "bvterra/bvterra.h"
#include "output.h"
#include "ovnumerics/helpers.h"

namespace estimate {

namespace {

// Writes the estimate and its variance as two grids and describes the run in the estimate's .tab.
// SaveToOVgrd creates both grids, fills them row by row, and fixes their .tab names with
// CompanionName before finishing them. Once the estimate is finished, AddKrigingMetaData records
// the settings, with keys and labels fetched by number through Catalogue, and AddModelMetaData
// adds the variogram model. An unfinished grid has to be cancelled, so each error return after the
// first creation cancels whatever is still open.
enum Text {
    kCellSizeKey = 8,
    kMinPointsKey = 14,
    kMaxPointsKey = 15,
    kMethodKey = 26,
    kSimpleName = 2200,
    kOrdinaryName = 2201,
    kUniversalName = 2203,
    kNodesXKey = 2204,
    kNodesYKey = 2205,
    kBlockXKey = 2206,
    kBlockYKey = 2207,
    kMeanKey = 2208,
    kTrendKey = 2209,
    kStructuresKey = 2210,
    kStructureKey = 2211,
    kFirstTypeName = 2212, // 2212 spherical .. 2218 rational quadratic
    kPowerText = 2219,
    kSlopeText = 2220,
    kRangeText = 2221,
    kSillText = 2222,
    kAnisText = 2223,
    kAngleText = 2224,
    kNuggetKey = 2225
};

std::string Catalogue(int number) {
    const char *text = ovApiGetString(number);
    // A std::string must not be built from a null pointer, so a number without text gives an empty
    // string.
    return text ? text : "";
}

std::string Number(double v, int width, int decimals) {
    std::string buffer(static_cast<size_t>(width) + 1, '\0');
    ftoa(v, buffer.data(), width, decimals);
    // Going through c_str() cuts the result at the first zero byte; returning buffer itself would
    // keep all width + 1 characters.
    return buffer.c_str();
}

void Add(const std::string &tab, int key, const std::string &value) {
    ovAddMetaData(tab.c_str(), Catalogue(key).c_str(), value.c_str());
}

// Sets the numeric information of a new grid.
void SetInfo(GridHeader *grid, double zMin, double zMax, const PointFileHeader &header) {
    NumericGridInfo *info = grid->numericInfo;
    info->zMin = zMin;
    info->zMax = zMax;
    info->zUnitsCode = header.zUnitCode;
    if (info->zUnitsText) {
        const size_t n = strnlen(header.zUnitName, sizeof header.zUnitName);
        // Clearing one byte more than the copy can fill keeps the text terminated even when the
        // unit name is cut to OV_Z_UNITS_CAPACITY.
        std::memset(info->zUnitsText, 0, OV_Z_UNITS_CAPACITY + 1);
        std::memcpy(info->zUnitsText, header.zUnitName, std::min<size_t>(n, OV_Z_UNITS_CAPACITY));
    }
}

} // namespace

std::string CompanionName(const char *name) {
    std::string tab = name ? name : "";
    const size_t slash = tab.find_last_of("/\\");
    const size_t file = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = tab.find_last_of('.');
    // A dot before the file part belongs to a folder, so "a.b/grid" becomes "a.b/grid.tab";
    // "a.b/grid.grd" gives the same name by losing its extension.
    if (dot == std::string::npos || dot < file)
        return tab + ".tab";
    tab.resize(dot + 1);
    tab += "tab";
    return tab;
}

std::string TrendPolynomialText(const KrigParm &parm) {
    // The order must match drift[] and DriftTerm in systems.cpp. With only x and y chosen the
    // result is " a10*x+a01*y", and with none a single space.
    static const char *const terms[5] = {"a10*x", "a01*y", "a11*xy", "a20*x*x", "a02*y*y"};
    std::string text = " ";
    bool first = true;
    for (int t = 0; t < 5; ++t) {
        if (parm.drift[t] != 1)
            continue;
        if (!first)
            text += "+";
        text += terms[t];
        first = false;
    }
    return text;
}

std::string StructureText(const VariogramModel &model, int k) {
    std::string text;
    // For type 4 StructureValue computes sill * h^range, the exponent capped at 2, so the range
    // field goes under the power label: sill 2, range 1.5 and h 4 give 16.
    if (model.type[k] == 4) {
        text += Catalogue(kPowerText);
        text += Number(model.range[k], 10, 4);
        text += Catalogue(kSlopeText);
        text += Number(model.sill[k], 10, 4);
    } else {
        text += Catalogue(kRangeText);
        text += Number(model.range[k], 10, 4);
        text += Catalogue(kSillText);
        text += Number(model.sill[k], 10, 4);
    }
    text += Catalogue(kAngleText);
    text += Number(model.angle[k], 10, 4);
    text += Catalogue(kAnisText);
    text += Number(model.ratio[k], 10, 4);
    return text;
}

void AddModelMetaData(const std::string &tab, const VariogramModel &model) {
    // The clamp keeps k inside the model's arrays; a negative count lists no structures.
    const int n = std::clamp(model.nStructures, 0, VariogramModel::kMaxStructures);
    Add(tab, kStructuresKey, std::to_string(model.nStructures));
    for (int k = 0; k < n; ++k) {
        std::string key = Catalogue(kStructureKey);
        key += std::to_string(k + 1);
        const int type = model.type[k];
        // Type 3 takes text 2214 (2212 + 2). A type outside 1 to 7 gets no name, but its
        // parameters are still written.
        std::string value = type >= 1 && type <= 7 ? Catalogue(kFirstTypeName + type - 1) : "";
        value += StructureText(model, k);
        ovAddMetaData(tab.c_str(), key.c_str(), value.c_str());
    }
    Add(tab, kNuggetKey, Number(model.nugget, 10, 4));
}

void AddKrigingMetaData(const std::string &tab, const TNet &net, const KrigParm &parm,
                        const VariogramModel &model) {
    const int names[3] = {kSimpleName, kOrdinaryName, kUniversalName};
    if (parm.method >= 0 && parm.method <= 2)
        Add(tab, kMethodKey, Catalogue(names[parm.method]));
    Add(tab, kCellSizeKey, Number(net.dx, 10, 3));
    Add(tab, kNodesXKey, std::to_string(net.cols));
    Add(tab, kNodesYKey, std::to_string(net.rows));
    Add(tab, kMinPointsKey, std::to_string(parm.minPoints[0]));
    Add(tab, kMaxPointsKey, std::to_string(parm.maxPoints[0]));
    Add(tab, kBlockXKey, std::to_string(parm.xBlock[0]));
    Add(tab, kBlockYKey, std::to_string(parm.yBlock[0]));
    // Only the simple system pulls the estimate towards mean[0]; the ordinary one uses the data's
    // own mean, so none is listed for it.
    if (parm.method == 0)
        Add(tab, kMeanKey, Number(parm.mean[0], 10, 3));
    if (parm.method == 2)
        Add(tab, kTrendKey, TrendPolynomialText(parm));
    AddModelMetaData(tab, model);
}

} // namespace estimate

int SaveToOVgrd(TNet *net, PointFileHeader *header, float varianceMin, float varianceMax,
                const char *outTab, const char *varianceTab, KrigParm *parm,
                VariogramModel *model) {
    using namespace estimate;
    if (!net || !header || !parm || !model || !net->z || !net->second)
        return static_cast<int>(OV_API_ERROR(OV_ERR_INVALID));
    if (net->dx != net->dy)
        return -1;
    const double xmax = net->xmin + (net->cols - 1) * net->dx;
    const double ymax = net->ymin + (net->rows - 1) * net->dy;
    // A side that 16 bits cannot hold becomes 0 instead of wrapping: 70000 would otherwise turn
    // into 4464 and pass for a real size.
    const auto side = [](int32_t n) { return static_cast<uint16_t>(n < 0 || n > 65535 ? 0 : n); };
    const std::string coordSys(header->coordSys,
                               strnlen(header->coordSys, sizeof header->coordSys));
    GridHeader *est = nullptr;
    GridHeader *var = nullptr;
    if (ApiErrorCode code = ovCreateGrid(&est, outTab, coordSys.c_str(), net->xmin, xmax, net->ymin,
                                         ymax, side(net->cols), side(net->rows), OV_GRID_NUMERIC, 0,
                                         "This Grid was built with Kriging Interpolator"))
        return static_cast<int>(code);
    if (ApiErrorCode code =
            ovCreateGrid(&var, varianceTab, coordSys.c_str(), net->xmin, xmax, net->ymin, ymax,
                         side(net->cols), side(net->rows), OV_GRID_NUMERIC, 0,
                         "This is the Variance Grid for Kriging Interpolator")) {
        ovCancelGridCreate(est);
        return static_cast<int>(code);
    }
    SetInfo(est, net->zmin, net->zmax, *header);
    SetInfo(var, varianceMin, varianceMax, *header);
    // Serves the steps during which both grids are open; once est is finished, only var may still
    // be cancelled.
    auto fail = [&](ApiErrorCode code) {
        if (est)
            ovCancelGridCreate(est);
        if (var)
            ovCancelGridCreate(var);
        return static_cast<int>(code);
    };
    const uint16_t cols = side(net->cols);
    for (int r = 0; r < net->rows; ++r) {
        if (ApiErrorCode code = ovWriteGRDRow(est, static_cast<uint16_t>(r), 0, cols, net->z[r]))
            return fail(code);
        if (ApiErrorCode code =
                ovWriteGRDRow(var, static_cast<uint16_t>(r), 0, cols, net->second[r]))
            return fail(code);
    }
    // estTab has to outlive est, because the metadata step needs the name after est is finished
    // and its pointer dropped.
    const std::string estTab = CompanionName(est->tabPath);
    const std::string varTab = CompanionName(var->tabPath);
    // Checked before the copies below, which leave at least one byte of each cleared buffer as the
    // terminator.
    if (estTab.size() > OV_PATH_CAPACITY || varTab.size() > OV_PATH_CAPACITY)
        return fail(OV_API_ERROR(OV_ERR_INVALID));
    std::memset(est->tabPath, 0, OV_PATH_CAPACITY + 1);
    std::memcpy(est->tabPath, estTab.data(), estTab.size());
    std::memset(var->tabPath, 0, OV_PATH_CAPACITY + 1);
    std::memcpy(var->tabPath, varTab.data(), varTab.size());
    if (ApiErrorCode code = ovFinishGridCreate(est)) {
        // A record the library could not finish is still ours to cancel.
        return fail(code);
    }
    est = nullptr;
    AddKrigingMetaData(estTab, *net, *parm, *model);
    // The estimate is already finished and keeps its metadata; a failure here takes back only the
    // variance grid.
    if (ApiErrorCode code = ovFinishGridCreate(var)) {
        ovCancelGridCreate(var);
        return static_cast<int>(code);
    }
    return 0;
}
