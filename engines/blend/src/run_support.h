// What every stage of an aggregation run shares: its result codes and the progress callback.
#pragma once
#include "ovblend/ovblend.h"

#include <cstdint>

namespace blend {

// Result codes. The extended value of most of them names the failing step.
constexpr uint32_t kBadArgument = 0x20000185;
constexpr uint32_t kPointFileOpen = 0x20000102;
constexpr uint32_t kPointFileRead = 0x20000103;
constexpr uint32_t kPointFileMagic = 0x20000104;
constexpr uint32_t kRawStageCreate = 0x20385102; // also: reopened by the bucket stage
constexpr uint32_t kRawStageMemory = 0x20391105; // also: a sort range of the bucket stage
constexpr uint32_t kTooFewPoints = 0x24399154;
constexpr uint32_t kSortedCreate = 0x20386102;
constexpr uint32_t kBucketBuffers = 0x2038f105;
constexpr uint32_t kBucketCounts = 0x20390105;
constexpr uint32_t kRawStageDelete = 0x2039a10a;
constexpr uint32_t kSortedOpen = 0x206a5102;
constexpr uint32_t kResultCreate = 0x206a6102;
constexpr uint32_t kStatusCreate = 0x206a7102;
constexpr uint32_t kWorkCreate = 0x206a8102;
constexpr uint32_t kScoreCreate = 0x206a9102;
constexpr uint32_t kTableFailed = 0x20000191; // | (TableLastError() << 12)
constexpr uint32_t kCountMemory = 0x206b1105;
constexpr uint32_t kBufferMemory = 0x206af105;
constexpr uint32_t kClusterMemory = 0x206b0105;
constexpr uint32_t kCancelled = 0x28000100;
constexpr uint32_t kStatusNotDeleted = 721;
constexpr uint32_t kScoreNotDeleted = 722;
constexpr uint32_t kWorkNotDeleted = 723;
constexpr uint32_t kSortedNotDeleted = 0x206bc10a;
constexpr uint32_t kCountersDiffer = 731;

// The table library's last error inside the table code.
uint32_t TableFailure();

// Passes only values above the last one passed; false when the user cancelled.
class Progress {
public:
    explicit Progress(ProgressCallback callback) : callback_(callback) {}
    bool Rising(int32_t value) {
        if (value <= last_)
            return true;
        last_ = value;
        return !callback_ || callback_(value) != 0;
    }

private:
    ProgressCallback callback_;
    int32_t last_ = -1;
};

} // namespace blend
