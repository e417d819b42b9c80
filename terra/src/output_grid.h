// The grid an operation makes through the grid library: cancelled unless it was finished,
// and taken away again, grid file and .tab, when its description cannot be added, so that a
// failing operation leaves no output behind.
#pragma once
#include "bvcells/bvcells.h"

#include <string>
#include <utility>
#include <vector>

namespace terra {

class OutputGrid {
public:
    OutputGrid() = default;
    ~OutputGrid();
    OutputGrid(const OutputGrid &) = delete;
    OutputGrid &operator=(const OutputGrid &) = delete;

    // ovCreateGrid with the same arguments; its result.
    ApiErrorCode Create(const char *tabName, const char *coordSys, double xmin, double xmax,
                        double ymin, double ymax, uint16_t ncols, uint16_t nrows, int32_t gridType,
                        uint8_t dataKind, const char *description);
    // The record between Create and Finish.
    GridHeader *Get() const { return grid_; }
    // ovFinishGridCreate; a failure is returned unchanged (and stays the last error), with the
    // record cancelled where the grid library kept it.
    ApiErrorCode Finish();
    // ovAddMetaData on the finished grid's .tab; a refusal deletes the grid file and the .tab
    // and is returned.
    ApiErrorCode Describe(const char *key, const char *value);
    // The pairs in order as Describe would add them one after another, with one rewrite of
    // the .tab (ovAddMetaDataPairs): a refusal deletes the grid file and the .tab and returns
    // the code of the first pair refused, as Describe of that pair would.
    ApiErrorCode Describe(const std::vector<std::pair<std::string, std::string>> &pairs);

private:
    void Cancel();

    GridHeader *grid_ = nullptr;
    std::string gridPath_;
    std::string tabPath_;
    bool finished_ = false;
};

} // namespace terra
