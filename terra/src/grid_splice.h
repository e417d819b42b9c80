// Splice jobs: several open grids of one kind laid on the lattice of the first grid and
// joined into one grid, by stamping (the first grid that has a value wins) or, for numeric
// grids, by merging (average, minimum, maximum, average of minimum and maximum, median).
// Classified dictionaries are merged into one. Jobs live in the library's SpliceTable.
//
// Failures return 0 and leave 0x28000000 + number as the last error: 0x280002C4 (the first
// grid's system is too long or does not parse), 0x280002C5 (z units differ), 0x280002C6
// (more than 65535 columns or rows), 0x280002C7 (the job is being written), 0x280002C8 (a
// grid's system differs), 0x280002C9 (neither numeric nor classified; classes merged into a
// numeric job), 0x280002CA (a source id that names no source), 0x28000105, 0x280001DF.
#pragma once
#include "lattice_grid_writer.h"

#include <cstdint>

namespace terra {

enum SpliceMethod : int32_t {
    kSpliceStamp = 0,
    kSpliceAverage = 1,
    kSpliceMinimum = 2,
    kSpliceMaximum = 3,
    kSpliceMinMaxAverage = 4,
    kSpliceMedian = 5
};

struct SpliceOptions {
    bool setMethod = false;
    int32_t method = kSpliceAverage;
};
struct SpliceSourceOptions {
    bool setStamp = false;
    bool stamp = false;
};

uint32_t CreateSpliceJob(int32_t gridType, uint16_t valueFlag, const char *coordSys,
                         double cellSize, double originX, double originY);
// The new source's id (nonzero), or 0.
uint32_t AddSpliceGrid(uint32_t job, GridHeader *grid);
int SetSpliceOptions(uint32_t job, const SpliceOptions &options);
int SetSpliceSourceOptions(uint32_t job, uint32_t sourceId, const SpliceSourceOptions &options);
// The codes of one row of the spliced grid into out (room for the job's column count).
int ComposeSpliceRow(uint32_t job, uint16_t *out, uint16_t row);
int DestroySpliceJob(uint32_t job);

// The writer's side: the plan of the spliced grid, with the job marked busy until
// EndSpliceWrite.
int BeginSpliceWrite(uint32_t job, LatticeGridPlan *plan);
void EndSpliceWrite(uint32_t job);

} // namespace terra
