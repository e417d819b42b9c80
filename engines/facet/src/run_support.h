// What every run of the engine shares: failing with a code, the progress callback, and the
// magic numbers of the result codes that several stages use.
#pragma once
#include "ovfacet/ovfacet.h"

#include "ovwin/last_error.h"

#include <cstdint>

namespace facet {

inline ApiErrorCode Fail(ApiErrorCode code) {
    win::SetLastError(code);
    return code;
}

constexpr ApiErrorCode kCancelled = OV_CODE_CANCELLED;

// The caller's callback with the last value it was given. Report sends only a value that
// differs from the last one (or, with Always, every value); false means the user cancelled.
class Progress {
public:
    explicit Progress(ProgressCallback callback) : callback_(callback) {}
    bool Report(int32_t value) {
        if (value == last_)
            return true;
        return Always(value);
    }
    // Sends only values above the last one sent.
    bool Rising(int32_t value) {
        if (value <= last_)
            return true;
        return Always(value);
    }
    bool Always(int32_t value) {
        last_ = value;
        return !callback_ || callback_(value) != 0;
    }
    void Reset(int32_t value) { last_ = value; }
    int32_t Last() const { return last_; }

private:
    ProgressCallback callback_;
    int32_t last_ = 0;
};

} // namespace facet
