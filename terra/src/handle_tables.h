// The library's two guarded handle tables: splice jobs and resampled sources.
#pragma once
#include "handle_table.h"

#include <cstddef>

namespace terra {

HandleTable* SpliceTable();
HandleTable* SourceTable();

// The owners' close operations, registered by the code that owns the records; the tables
// close every record still open through them at unload.
void SetSourceCloser(HandleCloseFn close);
void SetSpliceCloser(HandleCloseFn close);

// Start (nonzero): create the table (and, for sources, the 512-byte class-label buffer);
// 1 on success. Stop (0): close what is open and destroy the table.
int InitSourceTable(int start);
int InitSpliceTable(int start);

// The shared buffer through which a class label of a source is handed out.
char* ClassLabelBuffer();
size_t ClassLabelBufferSize();
bool GrowClassLabelBuffer(size_t size);

}  // namespace terra
