// GetName: the base output name of an import, from the caller's output name and the input.
#include "ovingest/ovingest.h"

#include "paths.h"

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>
#include <strings.h>

namespace {

// Longest base name handed out, in characters without the terminator; baseName has one byte more
// for it.
constexpr size_t kPathLimit = 259;

// The library's result buffer: callers copy what they need before the next call.
char baseName[kPathLimit + 1];

// Follows symbolic links, and a path that cannot be examined counts as no directory.
bool IsDirectory(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool SameNoCase(const std::string &a, const std::string &b) {
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

bool IsAbsolute(const std::string &name) {
    return (!name.empty() && (name[0] == '/' || name[0] == '\\')) ||
           (name.size() >= 2 && name[1] == ':');
}

// The grid file a .tab registers on its first line holding "file ", or empty.
std::string RegisteredGrid(const std::string &tabPath) {
    // A file that cannot be opened leaves the loop unentered and yields an empty name.
    std::ifstream in(tabPath, std::ios::binary);
    std::string line;
    while (in && std::getline(in, line)) {
        // Only the first 260 characters of a line count, so a closing quote beyond them is not
        // found.
        line = line.substr(0, kPathLimit + 1);
        if (cells::Lower(line).find("file ") == std::string::npos)
            continue;
        size_t open = line.find('"');
        size_t close = open == std::string::npos ? open : line.find('"', open + 1);
        // The first line with "file " decides: without a complete quoted name on it, later lines
        // are not searched.
        if (close == std::string::npos)
            return {};
        std::string name = line.substr(open + 1, close - open - 1);
        for (char &c : name)
            if (c == '\\')
                c = '/';
        // A relative name is taken from the folder of the .tab, which makes it comparable with the
        // full base name in GetName.
        return IsAbsolute(name) ? name : cells::FolderOf(tabPath) + name;
    }
    return {};
}

// Fills the shared buffer whatever the answer, so a caller can get text along with 0. A base over
// the limit is cut and turns the answer into 0.
int32_t Result(const std::string &base, char **result, int32_t answer) {
    std::memset(baseName, 0, sizeof baseName);
    // The copy stops one byte short of the zeroed buffer, which keeps it terminated.
    std::strncpy(baseName, base.c_str(), kPathLimit);
    if (result)
        *result = baseName;
    return base.size() > kPathLimit ? 0 : answer;
}

} // namespace

extern "C" OVINGEST_API int32_t GetName(const char *inputPath, const char *outputName,
                                        const char *const *extensions, uint16_t count,
                                        char **result, uint8_t kind) {
    const std::string gridExt = (kind & 0xF) == 1 ? ".grd" : ".grc";
    std::string folder;
    const std::string output = outputName ? outputName : "";
    if (!output.empty()) {
        size_t nameStart = cells::FileNameStart(output);
        if (nameStart == output.size()) {
            folder = output;
        } else if (IsDirectory(output)) {
            folder = output + "/";
        } else {
            // A file name given by the caller is used without looking for an existing .tab;
            // "out/a.tab" becomes "out/a", while an unrelated extension stays.
            std::string ext = cells::FileExtension(output);
            std::string base = output;
            if (SameNoCase(ext, ".tab") || SameNoCase(ext, gridExt))
                base.resize(output.size() - ext.size());
            return Result(base, result, 1);
        }
    }
    const std::string input = inputPath ? inputPath : "";
    std::string name = cells::BaseName(input);
    if (folder.empty())
        folder = cells::FolderOf(input);
    // The first match ends the search, so order matters: for a name ending in ".asc.gz", ".gz"
    // listed before ".asc.gz" removes just ".gz".
    for (uint16_t i = 0; extensions && i < count; ++i) {
        if (!extensions[i] || !*extensions[i])
            continue;
        const std::string ext = extensions[i];
        if (name.size() >= ext.size() && SameNoCase(name.substr(name.size() - ext.size()), ext)) {
            name.resize(name.size() - ext.size());
            break;
        }
    }
    std::string base;
    // Tries the plain name, then the same name with "-ov", when the .tab of the first belongs to
    // something else.
    for (int attempt = 0; attempt < 2; ++attempt) {
        base = folder + name + (attempt ? "-ov" : "");
        // Leaves room for a four-character extension: a base of 255 characters passes, one of 256
        // is refused.
        if (base.size() + 4 > kPathLimit)
            return Result(base, result, 0);
        const std::string tab = base + ".tab";
        if (!Exists(tab))
            return Result(base, result, 1);
        // A .tab of an earlier import of the same kind under this very name is taken over.
        if (SameNoCase(RegisteredGrid(tab), base + gridExt))
            return Result(base, result, 1);
    }
    // Both names are taken; the caller gets 0 with the "-ov" name in the buffer.
    return Result(base, result, 0);
}
