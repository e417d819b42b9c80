// A tar archive into the SDTS reader's check of its members. An archive the check passes is
// unpacked by tar as the reader unpacks it; everything tar then made must be a regular file
// or folder inside the extraction folder, or the check let an unsafe member through.
#include "fuzz_support.h"
#include "tar_check.h"

#include "ovwin/process.h"

#include <sys/stat.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Unpacking is slow next to the check; large inputs are only checked.
constexpr size_t kMaxUnpacked = 1 << 16;

void ExpectOnlyFilesAndFolders(const fs::path &dir, const fs::path &outside) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0)
            continue;
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
            ovfuzz::Finding("a member passed the check and was unpacked as " +
                            it->path().filename().string() + ", neither file nor folder");
    }
    if (!fs::is_empty(outside, ec))
        ovfuzz::Finding("a member passed the check and was unpacked outside its folder");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ovfuzz::InputFolder work("work");
    ovfuzz::InputFolder outside("outside");
    const fs::path unpack = fs::path(work.Dir()) / "in" / "deep";
    std::error_code ec;
    fs::create_directories(unpack, ec);
    const std::string archive = (unpack / "tmp.tar").string();
    if (!ovfuzz::WriteFile(archive, data, size))
        return 0;
    if (!ingest::TarMembersAreSafe(archive) || size > kMaxUnpacked)
        return 0;
    win::ProcessOptions options;
    options.workingDirectory = unpack.string();
    options.stdinPath = options.stdoutPath = options.stderrPath = "/dev/null";
    win::RunProcess(std::string(OV_BIN_DIR) + "/gnu/tar", {"-xf", "tmp.tar", "--no-same-owner"},
                    options);
    ExpectOnlyFilesAndFolders(fs::path(work.Dir()), fs::path(outside.Dir()));
    // Siblings of the unpacking folder are outside it too.
    for (const auto &entry : fs::directory_iterator(fs::path(work.Dir()) / "in", ec))
        if (entry.path().filename() != "deep")
            ovfuzz::Finding("a member passed the check and was unpacked beside its folder");
    for (const auto &entry : fs::directory_iterator(work.Dir(), ec))
        if (entry.path().filename() != "in")
            ovfuzz::Finding("a member passed the check and was unpacked above its folder");
    return 0;
}
