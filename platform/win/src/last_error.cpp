#include "ovwin/export.h"
#include "ovwin/last_error.h"

namespace win {

namespace {
// Lives in ovwin.so only, so every library of the process shares one value per thread.
thread_local uint32_t lastError = 0;
}  // namespace

OV_EXPORT void SetLastError(uint32_t code) { lastError = code; }
OV_EXPORT uint32_t GetLastError() { return lastError; }

}  // namespace win
