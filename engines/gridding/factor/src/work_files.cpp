/*
 * Splits paths and hands out new, empty files with numbered names. Reserve claims a name by
 * creating it, and the files it made stay listed in the object until RemoveAll, called directly or
 * by the destructor, deletes them.
 */
#include "work_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace factor {

std::string FolderOf(const std::string &path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string GridNameOf(const std::string &path) {
    std::string name = path.substr(FolderOf(path).size());
    // A leading dot is no extension: ".grd" stays whole, while "a.b.grd" gives "a.b".
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}

WorkFiles::~WorkFiles() { RemoveAll(); }

// extensions must not be empty, since the last path made is returned.
std::string WorkFiles::Reserve(const std::vector<std::string> &extensions) {
    // Enough tries for a folder full of numbered files; each miss is one failed open.
    for (unsigned tries = 0; tries < 100000; ++tries, ++next_) {
        std::vector<std::string> made;
        bool taken = false;
        for (const std::string &ext : extensions) {
            const std::string path = folder_ + std::to_string(next_) + "." + ext;
            // O_EXCL makes the test for a free name and its creation one step.
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0) {
                taken = errno == EEXIST;
                break;
            }
            ::close(fd);
            made.push_back(path);
        }
        if (made.size() == extensions.size()) {
            made_.insert(made_.end(), made.begin(), made.end());
            ++next_;
            return made.back();
        }
        // A number counts only with all its extensions, so a partial set is removed before the
        // next try.
        for (const std::string &path : made)
            std::remove(path.c_str());
        if (!taken)
            return {}; // the folder refuses new files
    }
    return {};
}

bool WorkFiles::RemoveAll() {
    bool removed = true;
    for (const std::string &path : made_) {
        // A file already gone counts as removed.
        if (std::remove(path.c_str()) != 0 && errno != ENOENT)
            removed = false;
    }
    made_.clear();
    return removed;
}

} // namespace factor
