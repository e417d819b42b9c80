// Results at the exported boundary: a failure is returned and left as the last error.
#pragma once
#include "bvcells/api_error.h"

#include "ovwin/last_error.h"

namespace cells {

inline ApiErrorCode Fail(ApiErrorCode code) {
    win::SetLastError(code);
    return code;
}
inline ApiErrorCode FailNumber(uint32_t number) {
    return Fail(OV_API_ERROR(number));
}

} // namespace cells
