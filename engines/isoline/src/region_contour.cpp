// Band regions, first stage: every kept level's closed rings into the ContourBandFile, which
// the nesting stage then turns into the table.
#include "band_file.h"
#include "contour_runs.h"
#include "level_pool.h"
#include "node_grid.h"
#include "result_codes.h"
#include "scratch_file.h"
#include "temp_files.h"

#include "ovwin/files.h"

#include <vector>

namespace isoline {

// Progress and cancelling run through the first callback given to TraceLevels, and writing through
// the second. A failure at any step returns its code at once; the scratch file goes with its
// object, while the band file is left for the caller to remove.
ApiErrorCode WriteContourBandFile(const char *gridPath, const std::string &bandPath,
                                  int32_t nLevels, const ContourLevel *levels,
                                  ProgressCallback progress, std::string *coordSys) {
    const TracerCodes &codes = kBandCodes;
    std::vector<float> values;
    if (!CopyLevelValues(nLevels, levels, &values))
        return kLevelArrayMemory;
    GridRead read;
    if (ApiErrorCode code = ReadNodeGrid(gridPath, values, LevelRule::kBand, codes, &read))
        return code;
    // Swapping with an empty temporary gives the memory back before tracing starts; clear() would
    // keep the capacity.
    std::vector<float>().swap(values);
    *coordSys = read.coordSys;

    ScratchFile scratch;
    if (!scratch.Name())
        return codes.scratchName;
    const size_t n = read.levels.Size();
    BandFileWriter band(bandPath);
    if (ApiErrorCode code = band.WriteHeader(read.grid, static_cast<uint16_t>(n), read.coordSys))
        return code;
    const ApiErrorCode traced = TraceLevels(
        read.grid, read.levels, LevelRule::kBand, codes, &scratch,
        [&](size_t i) -> ApiErrorCode {
            // Half of the progress is this stage's, reported before every level, repeats too.
            const int32_t percent = static_cast<int32_t>((i + 1) * 50 / n);
            // With 200 levels, index 0 gives 1 * 50 / 200 = 0 and is not reported, index 3 gives 1
            // and index 199 gives 50. A callback that returns 0 cancels the run.
            if (percent != 0 && progress && progress(percent) == 0)
                return kCancelled;
            return 0;
        },
        [&](size_t i, const LevelLines &lines) {
            return band.AppendLevel(read.levels.Value(i), lines);
        });
    if (traced)
        return traced;
    return band.Finish();
}

namespace {

// The band file's name, reserved as an empty file, and deleted with this object.
class BandFileName {
public:
    ~BandFileName() {
        if (!path_.empty())
            win::DeleteFile(path_);
    }
    bool Make() {
        if (cells::GetTmpFileName(&path_))
            return true;
        // An empty path tells the destructor that there is no file to delete.
        path_.clear();
        return false;
    }
    const std::string &Path() const { return path_; }

private:
    std::string path_;
};

} // namespace

ApiErrorCode RegionContour(const char *gridPath, const char *outTab, int32_t nLevels,
                           const ContourLevel *levels, int32_t largeRegions,
                           ProgressCallback progress) {
    // Declared ahead of both stages, so the file outlasts SortRegions, which gets it by name, and
    // is deleted on each return below.
    BandFileName band;
    if (!band.Make())
        return kBandFileCreate;
    std::string coordSys;
    if (ApiErrorCode code =
            WriteContourBandFile(gridPath, band.Path(), nLevels, levels, progress, &coordSys))
        return code;
    // The second stage takes the caller's levels again, with the coordinate system text that the
    // first stage got from the grid.
    return SortRegions(band.Path().c_str(), outTab, nLevels, levels, coordSys.c_str(),
                       static_cast<uint32_t>(largeRegions), progress);
}

} // namespace isoline
