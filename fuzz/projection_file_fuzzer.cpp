// The host's projection file (mapinfow.prj) into the spatial library's projection-name lookup,
// ovGetCoordSysName, which finds the file through the host's program directory in the registry.
// Names are asked for a fixed set of clauses of every kind and for the clauses of the first
// entries of the input itself, so that entries can match.
#include "bvterra/bvterra.h"
#include "fuzz_support.h"
#include "ovwin/registry.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

const char *const kClauses[] = {
    "CoordSys Earth Projection 1, 104",
    "CoordSys Earth Projection 1, 62",
    "CoordSys Earth Projection 8, 104, \"m\", -93, 0, 0.9996, 500000, 0",
    "CoordSys Earth Projection 3, 74, \"m\", -96, 23, 20, 60, 0, 0",
    "CoordSys Earth Projection 1, 999, 0, 1, 2, 3",
    "CoordSys Earth Projection 1, 9999, 3, 1, 2, 3, 0.1, 0.2, 0.3, 4, 7",
    "CoordSys NonEarth Units \"m\" Bounds (0, 0) (1, 1)",
    "CoordSys NonEarth Units \"ft\" Bounds (0, 0) (1, 1)",
};

// "CoordSys Earth Projection " followed by the numbers of the first few entries.
std::vector<std::string> EntryClauses(const std::string &text) {
    std::vector<std::string> clauses;
    size_t start = 0;
    while (start < text.size() && clauses.size() < 4) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? end : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        size_t close = line.size() > 1 && line[0] == '"' ? line.find('"', 1) : std::string::npos;
        if (close != std::string::npos && close + 2 < line.size())
            clauses.push_back("CoordSys Earth Projection " + line.substr(close + 2));
    }
    return clauses;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ovfuzz::Scratch &scratch = ovfuzz::Scratch::Get();
    static const std::string folder = [&] {
        std::string dir = scratch.Path("host");
        std::error_code ec;
        std::filesystem::create_directory(dir, ec);
        win::RegWriteString("SOFTWARE\\MapInfo\\MapInfo\\Professional", "ProgramDirectory", dir);
        return dir;
    }();
    if (!ovfuzz::WriteFile(folder + "/mapinfow.prj", data, size))
        return 0;
    char name[255];
    for (const char *clause : kClauses)
        ovGetCoordSysName(clause, name);
    for (const std::string &clause :
         EntryClauses(std::string(reinterpret_cast<const char *>(data), size)))
        ovGetCoordSysName(clause.c_str(), name);
    return 0;
}
