/*
 * Keeps one object in charge of a grid that the grid library is still making. Create starts the
 * grid and notes the paths of its two files, Finish completes it, and both forms of Describe then
 * add metadata to the .tab. The record is held between Create and Finish, finished_ opens the way
 * to Describe, and the destructor cancels a record still held.
 */
#include "output_grid.h"

#include "ovwin/last_error.h"

#include <cstdio>

namespace terra {

OutputGrid::~OutputGrid() {
    Cancel();
}

void OutputGrid::Cancel() {
    if (grid_)
        ovCancelGridCreate(grid_);
    grid_ = nullptr;
}

ApiErrorCode OutputGrid::Create(const char *tabName, const char *coordSys, double xmin, double xmax,
                                double ymin, double ymax, uint16_t ncols, uint16_t nrows,
                                int32_t gridType, uint8_t dataKind, const char *description) {
    Cancel();
    finished_ = false;
    ApiErrorCode rc = ovCreateGrid(&grid_, tabName, coordSys, xmin, xmax, ymin, ymax, ncols, nrows,
                                   gridType, dataKind, description);
    if (rc != 0) {
        grid_ = nullptr;
        return rc;
    }
    // Copied now because Finish gives up the record, while Describe still needs both paths.
    gridPath_ = grid_->path ? grid_->path : "";
    tabPath_ = grid_->tabPath ? grid_->tabPath : "";
    return 0;
}

ApiErrorCode OutputGrid::Finish() {
    if (!grid_)
        return OV_API_ERROR(OV_ERR_INVALID);
    GridHeader *grid = grid_;
    // Cleared before the call, so a later Cancel or the destructor cannot cancel the record again.
    grid_ = nullptr;
    ApiErrorCode rc = ovFinishGridCreate(grid);
    if (rc != 0) {
        // Where the .tab or header step failed the record is still the caller's to cancel;
        // where an earlier step cancelled it, the grid library no longer knows the pointer
        // and refuses it without touching it.
        ovCancelGridCreate(grid);
        // Set after the cancel, so that the code of the failed finish is the one left behind.
        win::SetLastError(rc);
        return rc;
    }
    finished_ = true;
    return 0;
}

ApiErrorCode OutputGrid::Describe(const char *key, const char *value) {
    if (!finished_)
        return OV_API_ERROR(OV_ERR_INVALID);
    ApiErrorCode rc = ovAddMetaData(tabPath_.c_str(), key, value);
    if (rc != 0) {
        std::remove(gridPath_.c_str());
        std::remove(tabPath_.c_str());
        // With the files deleted, a further Describe is refused.
        finished_ = false;
    }
    return rc;
}

ApiErrorCode
OutputGrid::Describe(const std::vector<std::pair<std::string, std::string>> &pairs) {
    if (!finished_)
        return OV_API_ERROR(OV_ERR_INVALID);
    // These pointers borrow from pairs, which must outlive the call below.
    std::vector<const char *> keys, values;
    keys.reserve(pairs.size());
    values.reserve(pairs.size());
    for (const auto &[key, value] : pairs) {
        keys.push_back(key.c_str());
        values.push_back(value.c_str());
    }
    ApiErrorCode rc = ovAddMetaDataPairs(tabPath_.c_str(), static_cast<int32_t>(pairs.size()),
                                         keys.data(), values.data());
    if (rc != 0) {
        std::remove(gridPath_.c_str());
        std::remove(tabPath_.c_str());
        finished_ = false;
    }
    return rc;
}

} // namespace terra
