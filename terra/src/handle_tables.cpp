/*
 * Owns the two process-wide handle tables, their registered close functions and the shared label
 * buffer, and builds or tears them down through the two Init functions. A closer has to be set
 * before the stop call, because DestroyHandleTable without one empties the table and leaves the
 * records unreleased.
 */
#include "handle_tables.h"

#include <cstdlib>

namespace terra {

namespace {
HandleTable* spliceTable = nullptr;
HandleTable* sourceTable = nullptr;
HandleCloseFn spliceCloser = nullptr;
HandleCloseFn sourceCloser = nullptr;
char* labelBuffer = nullptr;
size_t labelBufferSize = 0;
}  // namespace

HandleTable* SpliceTable() { return spliceTable; }
HandleTable* SourceTable() { return sourceTable; }
void SetSourceCloser(HandleCloseFn close) { sourceCloser = close; }
void SetSpliceCloser(HandleCloseFn close) { spliceCloser = close; }
char* ClassLabelBuffer() { return labelBuffer; }
size_t ClassLabelBufferSize() { return labelBufferSize; }

// The buffer never shrinks here. realloc may move it, so a pointer taken earlier must be fetched
// again after growth; on failure the old buffer and size remain in force.
bool GrowClassLabelBuffer(size_t size) {
    if (size <= labelBufferSize)
        return true;
    char* grown = static_cast<char*>(std::realloc(labelBuffer, size));
    if (!grown)
        return false;
    labelBuffer = grown;
    labelBufferSize = size;
    return true;
}

int InitSourceTable(int start) {
    if (start) {
        labelBuffer = static_cast<char*>(std::calloc(512, 1));
        labelBufferSize = labelBuffer ? 512 : 0;
        sourceTable = CreateHandleTable(8, 8);
        // If only one of the two allocations succeeds it is kept, and the stop call releases it,
        // since each step there accepts null.
        return labelBuffer && sourceTable ? 1 : 0;
    }
    std::free(labelBuffer);
    labelBuffer = nullptr;
    labelBufferSize = 0;
    DestroyHandleTable(sourceTable, sourceCloser);
    FreeHandleTableRecord(sourceTable);
    sourceTable = nullptr;
    return 1;
}

int InitSpliceTable(int start) {
    if (start) {
        // Tags drawn before this point come from the generator's fixed starting seed of 1.
        SeedHandleTags();
        spliceTable = CreateHandleTable(8, 8);
        return spliceTable ? 1 : 0;
    }
    DestroyHandleTable(spliceTable, spliceCloser);
    FreeHandleTableRecord(spliceTable);
    spliceTable = nullptr;
    return 1;
}

}  // namespace terra
