// The registered readers in registration order, and the walk that offers them a file.
#pragma once
#include "ovingest/ovingest.h"

#include <vector>

namespace ingest {

class ReaderList {
public:
    // Appends reader unless it is listed already.
    void Add(ImportReader reader);
    size_t Count() const { return readers_.size(); }
    // Calls each reader in turn with the arguments unchanged until one answers a word whose
    // code is neither "not mine" nor "cannot open"; that word, else the last reader's,
    // IMPORT_NO_READER for an empty list. A reader that throws ends the walk with the word
    // kept so far.
    uint32_t Walk(uint16_t mode, IMPORTINFO *info, const char *inputPath, const char *outputName,
                  ImportCallback callback, void *context) const;

private:
    std::vector<ImportReader> readers_;
};

// The library's own list, filled with the built-in readers at load.
ReaderList &Readers();

// The callback that ovImportVarA hands to the readers: context points at the caller's two
// functions.
struct CallbackPair {
    ProgressCallback progress;
    MessageCallback message;
};
unsigned long ImportCallbackAdapter(void *context, uintptr_t value, uint32_t kind);

} // namespace ingest
