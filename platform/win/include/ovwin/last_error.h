// The thread's last error, one per thread for the whole process (SetLastError / GetLastError).
#pragma once
#include <cstdint>

namespace win {

void SetLastError(uint32_t code);
uint32_t GetLastError();

// Win32 error numbers the platform layer itself reports.
enum : uint32_t {
    kErrorSuccess = 0,
    kErrorFileNotFound = 2,
    kErrorPathNotFound = 3,
    kErrorAccessDenied = 5,
    kErrorInvalidHandle = 6,
    kErrorNotEnoughMemory = 8,
    kErrorBadFormat = 11,
    kErrorInvalidData = 13,
    kErrorWriteFault = 29,
    kErrorReadFault = 30,
    kErrorFileExists = 80,
    kErrorInvalidParameter = 87,
    kErrorDiskFull = 112,
    kErrorInsufficientBuffer = 122,
    kErrorModNotFound = 126,
    kErrorProcNotFound = 127,
    kErrorAlreadyExists = 183,
    kErrorMoreData = 234,
    kErrorNoMoreItems = 259,
    kErrorBadDatabase = 1009,  // the registry store is damaged
    kErrorKeyDeleted = 1018,
    kErrorBadExeFormat = 193,
};

}  // namespace win
