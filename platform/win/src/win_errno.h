// Mapping of errno values to the Win32 error numbers of last_error.h (inside ovwin only).
#pragma once
#include <cstdint>

namespace win::detail {

uint32_t ErrorFromErrno(int error);

}  // namespace win::detail
