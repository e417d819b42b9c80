// The routines are shared with the grid library (its temp_files.cpp is built into this
// library too); each library keeps its own hidden copy.
#include "file_services.h"

#include "bvterra/bvterra.h"
#include "src/temp_files.h"

#include <cstdio>
#include <cstring>

namespace terra {

bool TemporaryFileName(std::string *path) {
    return cells::GetTmpFileName(path) != 0;
}

bool HasDiskSpace(const std::string &path, uint64_t bytes) {
    return cells::CheckForDiskSpace(path, bytes);
}

} // namespace terra

extern "C" {

BVTERRA_API uint32_t ovGetTmpFileName(char *name) {
    if (!name)
        return 0;
    std::string path;
    uint32_t number = cells::GetTmpFileName(&path);
    if (number == 0 || path.size() > 259) {
        if (number != 0)
            std::remove(path.c_str());
        return 0;
    }
    std::memcpy(name, path.c_str(), path.size() + 1);
    return number;
}

BVTERRA_API int32_t ovCheckForDiskSpace(const char *path, uint32_t bytes) {
    return path && cells::CheckForDiskSpace(path, bytes) ? 1 : 0;
}

} // extern "C"
