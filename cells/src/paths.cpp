/*
 * Splits and compares paths as plain text, without looking at the disk. The splitting functions
 * share the boundary found by FileNameStart, so FolderOf and BaseName joined give the path back.
 */
#include "paths.h"

#include <cctype>
#include <strings.h>

namespace cells {

size_t FileNameStart(const std::string &path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? 0 : slash + 1;
}

std::string BaseName(const std::string &path) {
    return path.substr(FileNameStart(path));
}

std::string FolderOf(const std::string &path) {
    return path.substr(0, FileNameStart(path));
}

std::string FileExtension(const std::string &path) {
    size_t start = FileNameStart(path);
    size_t dot = path.find_last_of('.');
    // In "a.b/c" the dot at 1 lies before the name's start at 4, so there is no extension.
    if (dot == std::string::npos || dot < start)
        return std::string();
    return path.substr(dot);
}

std::string ReplaceExtension(const std::string &path, const std::string &ext) {
    size_t start = FileNameStart(path);
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot < start)
        return path + ext;
    // Only the last extension goes: "a.tar.gz" with ".grd" becomes "a.tar.grd".
    return path.substr(0, dot) + ext;
}

std::string Lower(std::string text) {
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool StartsWith(const std::string &text, const std::string &prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool StartsWithNoCase(const std::string &text, const std::string &prefix) {
    return text.size() >= prefix.size() &&
           strncasecmp(text.c_str(), prefix.c_str(), prefix.size()) == 0;
}

} // namespace cells
