// The failure convention of splicing, resizing and the resampled sources: before each step
// the operation records the number that describes that step's failure (0 for a step whose
// failure the called routine reports itself); a failure leaves 0x28000000 + the recorded
// number as the thread's last error, or, for number 0, the code the called routine left.
#pragma once
#include "bvcells/api_error.h"

#include "ovwin/last_error.h"

#include <cstdint>

namespace terra {

class FailureStep {
public:
    // The internal operations clear the last error when they start.
    FailureStep() { win::SetLastError(0); }
    void Next(uint32_t number) { number_ = number; }
    uint32_t Number() const { return number_; }
    // Sets the last error as above; 0, the failure result of the operations.
    int Fail() const {
        if (number_ != 0)
            win::SetLastError(OV_API_ERROR_K2(number_));
        return 0;
    }
    int Fail(uint32_t number) {
        number_ = number;
        return Fail();
    }

private:
    uint32_t number_ = 0;
};

// Numbers shared by these operations.
constexpr uint32_t kStepMemory = 261; // memory for a record or a buffer
constexpr uint32_t kStepHandle = 479; // a handle, a stored record or a value out of range

} // namespace terra
