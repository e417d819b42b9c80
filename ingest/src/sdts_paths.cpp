/*
 * Edits path texts, searches the folders of PATH and deletes folder trees. The text functions work
 * character by character and keep no state. Deletion runs on descriptors: RemoveFolderTree opens
 * the root, EmptyFolder handles each entry relative to the folder it holds open and calls itself
 * for subfolders, and a folder is removed by the level above once it is empty, the root last and
 * by its path.
 */
#include "sdts_paths.h"

#include "ovwin/environment.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

namespace ingest {

namespace {

// The cast keeps bytes of 128 and more in the range isspace accepts; a negative char would be
// undefined behaviour.
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string Replaced(std::string text, char from, char to) {
    for (char &c : text)
        if (c == from)
            c = to;
    return text;
}

// Deep trees are refused rather than followed down to the descriptor limit.
constexpr int kMaxDepth = 128;

// Empties the folder open as dirFd (which it takes over); true when every entry went.
bool EmptyFolder(int dirFd, int depth) {
    // The root has depth 0, so folders down to depth 128 are emptied, and one at 129 makes the
    // whole removal return false.
    if (depth > kMaxDepth) {
        ::close(dirFd);
        return false;
    }
    DIR *dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return false;
    }
    // From here the stream owns dirFd and closedir closes it; a separate close would hit a
    // descriptor already released. Only when fdopendir fails does dirFd have to be closed by hand.
    std::unique_ptr<DIR, int (*)(DIR *)> owned(dir, ::closedir);
    // Names are gathered before anything is deleted, since a listing need not stay consistent
    // while its entries disappear.
    std::vector<std::string> names;
    while (const dirent *e = ::readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    for (const std::string &name : names) {
        struct stat st {};
        // Without AT_SYMLINK_NOFOLLOW a link to a folder would count as a folder; with it, the
        // link goes to the plain unlinkat below.
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        if (S_ISDIR(st.st_mode)) {
            ::fchmodat(dirFd, name.c_str(), S_IRWXU, 0);
            const int sub = ::openat(dirFd, name.c_str(),
                                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // The subfolder must be empty before AT_REMOVEDIR can succeed. A failure ends the walk
            // at once, and what was deleted before it stays deleted.
            if (sub < 0 || !EmptyFolder(sub, depth + 1) ||
                ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0)
                return false;
        } else if (::unlinkat(dirFd, name.c_str(), 0) != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string ToForwardSlashes(const std::string &text) { return Replaced(text, '\\', '/'); }
std::string ToBackSlashes(const std::string &text) { return Replaced(text, '/', '\\'); }

void TrimLeadingSpace(std::string *text) {
    size_t n = 0;
    while (n < text->size() && IsSpace((*text)[n]))
        ++n;
    if (n < text->size())
        text->erase(0, n);
}

void TrimTrailingSpace(std::string *text) {
    while (text->size() > 1 && IsSpace(text->back()))
        text->pop_back();
}

size_t SetTrailingBackslash(std::string *text, bool add) {
    const size_t before = text->size();
    if (text->empty())
        return before;
    const bool ends = text->back() == '\\' || text->back() == '/';
    if (add && !ends)
        text->push_back('\\');
    else if (!add && ends)
        text->pop_back();
    return before;
}

void SanitiseFileName(std::string *text, char replacement) {
    static constexpr const char *kKept = "$%'-_@~`!()^#&+,;=[].";
    for (char &c : *text) {
        const unsigned char u = static_cast<unsigned char>(c);
        // strchr also finds the terminating NUL of kKept, so '\0' is tested apart; otherwise a NUL
        // inside the text would be kept.
        if (u >= 128 || std::isalnum(u) || c == ' ' || (c != '\0' && std::strchr(kKept, c)))
            continue;
        c = replacement;
    }
}

bool FindInPath(const std::string &fileName, std::string *found) {
    const std::string path = win::GetEnvironmentVariable("PATH");
    if (path.empty() || fileName.empty())
        return false;
    size_t start = 0;
    // With "<=" the empty piece after a final ":" is still visited; after the last piece start is
    // size + 1, which ends the loop.
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        std::string folder = path.substr(start, end - start);
        start = end + 1;
        TrimLeadingSpace(&folder);
        TrimTrailingSpace(&folder);
        // An entry of three blanks survives the leading trim whole and is cut to one blank by the
        // trailing trim, so a single white-space character has to count as empty too.
        if (folder.empty() || (folder.size() == 1 && IsSpace(folder[0])))
            continue;
        if (folder.back() != '/')
            folder.push_back('/');
        std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(folder.c_str()), ::closedir);
        if (!dir)
            continue;
        while (const dirent *e = ::readdir(dir.get())) {
            if (::strncasecmp(e->d_name, fileName.c_str(), fileName.size()) == 0) {
                if (found)
                    *found = folder + fileName;
                return true;
            }
        }
    }
    return false;
}

bool RemoveFolderTree(const std::string &folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::fchmod(fd, S_IRWXU);
    // EmptyFolder takes over fd and closes it on every path, so there is no close here. rmdir runs
    // only after a complete emptying.
    return EmptyFolder(fd, 0) && ::rmdir(folder.c_str()) == 0;
}

} // namespace ingest
