/*
 * Carries values from one region table to another by way of two temporary grids. The update
 * table's regions become a class grid, the data table's values are spread over a value grid, and
 * the demographic analysis sums the second over the classes of the first into a temporary table.
 * WriteBack then copies each sum into the update row that its class label names. The steps must
 * run in this order, with the grids closed before the write-back; temporary files are removed by a
 * destructor, so early returns need no cleanup of their own.
 */
#include "polygon_overlay.h"

#include "class_window.h"
#include "engine_frame.h"
#include "table_access.h"

#include "bvcells/bvcells.h"
#include "bvterra/bvterra.h"

#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

namespace census {

namespace {

// Parts of the data table with a circularity at or below this are left out of the value grid, and
// their share of the row's value with them.
constexpr double kOverlaySliverTolerance = 0.0001;

// The three temporaries of a run. Each name comes from a placeholder file that
// ovGetTmpFileName makes; the placeholder and every file of the grid or table beside it go
// when the run ends, however it ends.
class Temporaries {
public:
    ~Temporaries() {
        // The error_code form of remove does not throw for a file that is absent or locked, which
        // matters in a destructor; the result is ignored because most runs will not have made
        // every extension.
        std::error_code ec;
        for (const std::string &placeholder : placeholders_) {
            std::filesystem::remove(placeholder, ec);
            for (const char *extension : {".tab", ".grc", ".grd", ".dat", ".map", ".id", ".ind"})
                std::filesystem::remove(ReplaceExtension(placeholder, extension), ec);
        }
    }
    // A new ".tab" name, or false when no temporary name can be made.
    bool Make(std::string *tabName) {
        char buffer[260] = {};
        if (!ovGetTmpFileName(buffer))
            return false;
        // The placeholder is recorded as soon as it exists, so it is removed even when a later
        // name cannot be made.
        placeholders_.push_back(buffer);
        *tabName = ReplaceExtension(buffer, ".tab");
        return true;
    }

private:
    std::vector<std::string> placeholders_;
};

// The table's coordinate system as a clause, and its column count.
ApiErrorCode TableClause(const char *path, std::string *clause, int32_t *columns) {
    OpenTable table = OpenTable::Open(path, kTableModeRead);
    CoordStruct cs{};
    if (!table || !TableCoordSys(table.get(), &cs))
        return TableFailure();
    TableColumnCount(table.get(), columns);
    char text[256] = {};
    CoordStruct2CoordString(&cs, text);
    *clause = text;
    return 0;
}

// Owns the two open grids and closes whichever did open, so a run where only one opens still
// releases it.
class Grids {
public:
    ~Grids() {
        for (GridHeader *g : {values, classes})
            if (g)
                ovCloseGrid(reinterpret_cast<intptr_t>(g));
    }
    GridHeader *values = nullptr;
    GridHeader *classes = nullptr;
};

// Each result row's sum into its update row (the row number is the class label).
ApiErrorCode WriteBack(const OverlayRequest &request, const std::string &resultTable) {
    OpenTable update = OpenTable::Open(request.updateTable, kTableModeReadWrite);
    if (!update)
        return TableFailure();
    OpenTable result = OpenTable::Open(resultTable.c_str(), kTableModeRead);
    if (!result)
        return TableFailure();
    int32_t rows = 0;
    if (TableRowCount(result.get(), &rows) < 0)
        return TableFailure();
    std::vector<char> text(kMIAttrStrSize), field(kMIAttrStrSize), updateText(kMIAttrStrSize);
    for (int32_t r = 1; r <= rows; ++r) {
        if (!TableReadRow(result.get(), r, text.data(), nullptr))
            return TableFailure();
        if (int32_t rc = ovGetFieldFromMIAttrStr(text.data(), 1, field.data()))
            return static_cast<uint32_t>(rc) | OV_API_ERROR_MARK;
        // The label is the row number in the update table. 0 means no usable label (no leading
        // digits, or a number beyond int32), and rows count from 1, so such a sum has nowhere to
        // go.
        const int32_t row = LeadingInteger(field.data());
        if (row == 0)
            continue;
        double value = 0;
        if (int32_t rc = ovGetValueFromMIAttrStr(text.data(), 2, &value))
            return static_cast<uint32_t>(rc) | OV_API_ERROR_MARK;
        // The whole row text is read first and a single field replaced in it, so the other columns
        // are written back as they were.
        if (!TableReadRow(update.get(), row, updateText.data(), nullptr))
            return TableFailure();
        if (int32_t rc = ovPutdValueToMIAttrStr(updateText.data(), request.updateColumn, value))
            return static_cast<uint32_t>(rc) | OV_API_ERROR_MARK;
        if (!TableWriteRow(update.get(), row, updateText.data(), nullptr))
            return TableFailure();
    }
    result.Close();
    // The close is part of the result: a failure here is reported as a table error and not as
    // success.
    return update.Close() ? 0 : TableFailure();
}

} // namespace

int32_t LeadingInteger(const char *text) {
    while (*text == ' ')
        ++text;
    int64_t value = 0;
    // The loop stops as soon as the value passes INT32_MAX, so the 64-bit sum cannot overflow
    // however long the digits run. "  42 North" gives 42, "99999999999" stops at ten digits and
    // gives 0, and "-5" gives 0 because a sign is not a digit.
    for (; std::isdigit(static_cast<unsigned char>(*text)) && value <= INT32_MAX; ++text)
        value = value * 10 + (*text - '0');
    return value > INT32_MAX ? 0 : static_cast<int32_t>(value);
}

ApiErrorCode RunPolygonOverlay(const OverlayRequest &request) {
    if (!request.updateTable || !request.dataTable)
        return OV_API_ERROR(kCensusInvalid);
    std::string updateClause, dataClause;
    int32_t updateColumns = 0, dataColumns = 0;
    // Both clauses and the column count are fetched before anything is created, so bad arguments
    // are refused without temporary files.
    if (ApiErrorCode rc = TableClause(request.updateTable, &updateClause, &updateColumns))
        return rc;
    if (ApiErrorCode rc = TableClause(request.dataTable, &dataClause, &dataColumns))
        return rc;
    // A receiving column outside the table would write into another field, or nowhere.
    if (request.updateColumn < 1 || request.updateColumn > updateColumns)
        return OV_API_ERROR(kCensusInvalid);
    if (IsCoordSysLatLong(updateClause.c_str()) & 0xFFFF)
        return OV_API_ERROR(kCensusLatLong);
    if (!ovDoCoordSysMatchNoBounds(updateClause.c_str(), dataClause.c_str()))
        return OV_API_ERROR(kCensusSystemsDiffer);

    // Declared before the grids so that it is destroyed after them; the files are closed by the
    // time they are removed.
    Temporaries temporaries;
    std::string classTab, valueTab, resultTab;
    if (!temporaries.Make(&classTab) || !temporaries.Make(&valueTab) ||
        !temporaries.Make(&resultTab))
        return OV_API_ERROR(OV_ERR_TEMP_NAME);
    if (ApiErrorCode rc =
            ovRegionToGridVarA(request.updateTable, 0, classTab.c_str(), request.cellSize,
                               "Temp GRC", OV_GRID_CLASSIFIED, 65, "Temp GRC", request.progress)) {
        // Every step reports a cancel alike.
        if ((rc & 0xFFF) == OV_ERR_CANCELLED)
            return OV_API_ERROR(kCensusCancelled);
        return rc | OV_API_ERROR_MARK;
    }
    PolygonsGridRequest values;
    values.tablePath = request.dataTable;
    values.outputPath = valueTab.c_str();
    // The data table is read in the update table's system, so both grids are laid out in the same
    // coordinates.
    values.coordSys = updateClause.c_str();
    values.valueColumn = request.dataColumn;
    values.xmin = request.xmin;
    values.ymin = request.ymin;
    values.xmax = request.xmax;
    values.ymax = request.ymax;
    values.cellSize = request.cellSize;
    values.sliverTolerance = kOverlaySliverTolerance;
    values.progress = request.progress;
    if (ApiErrorCode rc = MakeRegionValueGrid(values))
        return rc | OV_API_ERROR_MARK;
    {
        // This block ends before WriteBack so that both grids are closed by then.
        Grids grids;
        grids.classes = reinterpret_cast<GridHeader *>(ovOpenGrid(classTab.c_str(), nullptr));
        grids.values = reinterpret_cast<GridHeader *>(ovOpenGrid(valueTab.c_str(), nullptr));
        if (!grids.classes || !grids.values)
            return OV_API_ERROR(kCensusGridNotOpened);
        DemographicRequest sums;
        sums.numericGrid = grids.values;
        sums.classGrid = grids.classes;
        sums.resultTable = resultTab.c_str();
        sums.progress = request.progress;
        if (ApiErrorCode rc = RunDemographicAnalysis(sums))
            return rc | OV_API_ERROR_MARK;
    }
    return WriteBack(request, resultTab);
}

} // namespace census
