// ovCorrelationGRD and ovGroupGRD.
#include <algorithm>
#include <string>
#include <vector>

#include "correlation.h"
#include "factor_codes.h"
#include "grouping.h"
#include "ovfactor/ovfactor.h"
#include "result_tables.h"

using namespace factor;


extern "C" OVFACTOR_API int32_t ovCorrelationGRD(int32_t count, GridHeader **grids,
                                                 const ExtentRect *rect, const char *outTab,
                                                 int32_t cellRule, uint32_t start, uint32_t end,
                                                 ProgressCallback progress) {
    if (count < 0)
        return kNegativeCount;
    const bool on = progress != nullptr;
    if (on && BadRange(start, end))
        return kBadRange;
    ProgressWindow window(on, "Calculating Correlation Matrix", start);
    // Preparing the stack gets the first 40 percent of the range and the correlation the rest: 20
    // ... 70 is split at 40.
    const uint32_t mid = start + static_cast<uint32_t>(40 * (end - start) * 0.01);
    GridStack stack;
    if (const int32_t failed =
            PrepareGridStack(count, grids, rect, cellRule, Progress(on, start, mid), &stack))
        return failed;
    // The names come from the caller's grids, not from the opened ones, which may be numbered
    // working copies. PrepareGridStack has already refused null grids and null paths.
    std::vector<std::string> paths;
    for (int32_t i = 0; i < count; ++i)
        paths.emplace_back(grids[i]->path);
    if (const int32_t failed = CorrelationPass(stack, paths, outTab, Progress(on, mid, end)))
        return failed;
    window.Close();
    return kOk;
}

// Copies the matrix and the names out of the table, groups in memory, and writes the result after
// the input table's objects are destroyed.
extern "C" OVFACTOR_API int32_t ovGroupGRD(const char *correlationTab, double threshold,
                                           const char *outTab) {
    Matrix matrix;
    std::vector<std::string> names;
    {
        TableJob job;
        OpenTable table(correlationTab, kTableModeReadWrite);
        if (!table.Handle())
            return kCorrelationTableNotOpened;
        if (const int32_t failed = ReadCorrelationMatrix(table.Handle(), &matrix, &names))
            return failed;
    }
    const Grouping grouping = GroupGrids(matrix, threshold);

    std::vector<std::vector<int>> columns = grouping.groups;
    // The ungrouped grids always form the last column, even when there are none, which matches the
    // name added last below.
    columns.push_back(grouping.ungrouped);
    std::vector<std::string> columnNames;
    for (size_t g = 0; g < grouping.groups.size(); ++g)
        columnNames.push_back("Group#" + std::to_string(g + 1));
    columnNames.emplace_back("Non grouped");
    size_t rows = 0;
    for (const std::vector<int> &c : columns)
        rows = std::max(rows, c.size());
    // The longest column sets the row count and shorter ones are filled up with empty texts.
    // Groups of 3 and 2 grids with 1 left over give 3 rows of 3 cells, 3 of them empty.
    std::vector<std::vector<std::string>> cells(rows, std::vector<std::string>(columns.size()));
    for (size_t c = 0; c < columns.size(); ++c) {
        for (size_t r = 0; r < columns[c].size(); ++r)
            cells[r][c] = names[static_cast<size_t>(columns[c][r])];
    }
    return WriteTextTable(columnNames, outTab, cells);
}
