// The Open Grid dialog's scan (the two grid marker lines, "*.tab", no letter case) over a tree
// of .tab files, with subfolders entered. The goal: at most the time of grep over the same
// tree with the same two texts (bench/file_scan_peer.sh runs both and ripgrep side by side).
//
//   file_scan_bench --make-tree=<dir>   writes 20,000 .tab files of 1-20 KB in 100 folders,
//                                       2,000 of them with a marker line
//   file_scan_bench --scan=<dir> [--list=<file>]
//                                       one scan; prints its milliseconds, writes the files
//                                       found, one path a line
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "../desk/terrain/src/file_scan.h"

namespace {

namespace fs = std::filesystem;

const char *const kNumeric = "\"\\Ov\\Grid\" = \"Numeric\"";
const char *const kCharacter = "\"\\Ov\\Grid\" = \"Character\"";

void MakeTree(const fs::path &root) {
    std::mt19937 random(20506);
    std::uniform_int_distribution<int> size(1024, 20 * 1024);
    std::uniform_int_distribution<int> letter('a', 'z');
    for (int i = 0; i < 20000; ++i) {
        const fs::path folder = root / (std::string("d").append(std::to_string(i % 100)));
        fs::create_directories(folder);
        std::string text = "!table\n!version 300\n!charset WindowsLatin1\n\nDefinition Table\n";
        const int wanted = size(random);
        std::string filler;
        while (int(text.size() + filler.size()) < wanted) {
            for (int c = 0; c < 60; ++c)
                filler += char(letter(random));
            filler += '\n';
        }
        // Every tenth file is a grid's, the marker at a place of its own in the file.
        if (i % 10 == 0) {
            const size_t at = filler.size() * size_t(i % 7) / 7;
            filler.insert(at, std::string(i % 20 == 0 ? kNumeric : kCharacter) + "\n");
        }
        std::ofstream(folder / std::string("t").append(std::to_string(i)).append(".tab"),
                      std::ios::binary)
            << text << filler;
    }
}

int Scan(const std::string &root, const std::string &list) {
    ovdesk::TFileScan scan;
    scan.Directory = root;
    scan.FileSpecs = "*.tab";
    scan.SearchStrings = {kNumeric, kCharacter};
    scan.SearchType = ovdesk::st_Or;
    scan.SearchStringType = ovdesk::sst_Normal;
    scan.CaseSense = false;
    scan.IncSubDir = true;
    scan.IncDirName = true;
    const auto start = std::chrono::steady_clock::now();
    scan.SetStartScan(true);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    std::printf("%.1f\n", ms);
    if (!list.empty()) {
        std::ofstream out(list);
        for (const std::string &line : scan.Results)
            out << line << "\n";
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    std::string make, scan, list;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--make-tree=", 0) == 0)
            make = arg.substr(12);
        else if (arg.rfind("--scan=", 0) == 0)
            scan = arg.substr(7);
        else if (arg.rfind("--list=", 0) == 0)
            list = arg.substr(7);
    }
    if (!make.empty()) {
        MakeTree(make);
        return 0;
    }
    if (!scan.empty())
        return Scan(scan, list);
    std::fprintf(stderr, "file_scan_bench --make-tree=<dir> | --scan=<dir> [--list=<file>]\n");
    return 2;
}
