#include "temp_files.h"

#include "paths.h"

#include "ovwin/files.h"

namespace cells {

uint32_t GetTmpFileName(std::string *path) {
    std::string dir = win::GetTempPath();
    if (dir.empty() || dir.size() > 260)
        return 0;
    return win::GetTempFileName(dir, "~ov", path);
}

bool CheckForDiskSpace(const std::string &path, uint64_t bytes) {
    // The folder that will hold the file is asked; a bare name lies in the current folder.
    std::string folder = FolderOf(path);
    if (folder.empty())
        folder = "./";
    uint64_t freeBytes = 0;
    if (!win::GetDiskFreeSpaceEx(folder, &freeBytes))
        return false;
    return freeBytes > bytes;
}

} // namespace cells
