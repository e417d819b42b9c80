// A reader callback that keeps the messages and progress it is sent and can ask to cancel.
#pragma once
#include "ovingest/ovingest.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ingest_test {

struct Recorded {
    std::vector<std::string> messages;
    std::vector<int> progress;
    int cancelAt = 1000; // progress at or above this answers 0
};

inline unsigned long Record(void *context, uintptr_t value, uint32_t kind) {
    auto *r = static_cast<Recorded *>(context);
    if (kind == IMPORT_CALLBACK_MESSAGE) {
        r->messages.push_back(reinterpret_cast<const char *>(value));
        return 1;
    }
    r->progress.push_back(static_cast<int>(value));
    return static_cast<int>(value) < r->cancelAt;
}

// Answers 0 to the progress call of the given number (from 1), whatever its value.
struct CancelAtCall {
    int call, seen = 0;
    static unsigned long Callback(void *context, uintptr_t, uint32_t kind) {
        auto *c = static_cast<CancelAtCall *>(context);
        return kind == IMPORT_CALLBACK_MESSAGE || ++c->seen != c->call;
    }
};

} // namespace ingest_test
