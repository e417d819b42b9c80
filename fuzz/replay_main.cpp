// Runs a fuzz target's entry function once on each input, without libFuzzer: the seed corpus
// and the reproducers of earlier findings, so that the ordinary test run keeps every found
// fault found. A sanitizer report or a crash ends the program, which fails the test.
//
//   <program> PATH... [--optional PATH...]
//
// A PATH is a file or a folder whose files (not sub-folders) are taken in name order. Paths
// after --optional may be missing; every other one must exist, and at least one input must be
// found, so that a corpus that went astray cannot pass unnoticed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

namespace fs = std::filesystem;

bool Collect(const fs::path &given, bool optional, std::vector<fs::path> *inputs) {
    std::error_code ec;
    // Absolute, since a target may change the working folder.
    const fs::path path = fs::absolute(given, ec);
    if (fs::is_regular_file(path, ec)) {
        inputs->push_back(path);
        return true;
    }
    if (fs::is_directory(path, ec)) {
        std::vector<fs::path> files;
        for (const auto &entry : fs::directory_iterator(path, ec))
            if (entry.is_regular_file(ec))
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        inputs->insert(inputs->end(), files.begin(), files.end());
        return true;
    }
    if (optional)
        return true;
    std::fprintf(stderr, "replay: %s does not exist\n", given.c_str());
    return false;
}

} // namespace

int main(int argc, char **argv) {
    std::vector<fs::path> inputs;
    bool optional = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--optional") {
            optional = true;
            continue;
        }
        if (!Collect(arg, optional, &inputs))
            return 2;
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "replay: no input found\n");
        return 2;
    }
    for (const fs::path &path : inputs) {
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        if (!in.eof() && in.fail()) {
            std::fprintf(stderr, "replay: %s cannot be read\n", path.c_str());
            return 2;
        }
        std::fprintf(stderr, "replay: %s (%zu bytes)\n", path.c_str(), bytes.size());
        // An empty vector's data() may be null; the entry function is given a valid pointer.
        static const uint8_t kNothing = 0;
        LLVMFuzzerTestOneInput(bytes.empty() ? &kNothing : bytes.data(), bytes.size());
    }
    std::printf("replay: %zu inputs\n", inputs.size());
    return 0;
}
