// ReadSdts / ExtractSdtsArchive. The programs run with argument vectors, never through a
// shell, and with the temporary folder as their working folder; tar only sees an archive
// whose members were all checked first.
#include "sdts_archive.h"

#include "reader_frame.h"
#include "sdts_paths.h"
#include "sdts_raster.h"
#include "tar_check.h"

#include "ovwin/files.h"
#include "ovwin/module.h"
#include "ovwin/process.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace ingest {

namespace {

constexpr uint32_t kNotUnpacked = 0x08000200u;
constexpr int kPollMs = 100;
constexpr const char *kModuleSuffix = "iden.ddf";
constexpr const char *kNoInput = "/dev/null";

std::string WorkingFolder() {
    char cwd[PATH_MAX];
    return ::getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string();
}

// A path made absolute against the working folder; an empty one is the folder itself.
std::string Absolute(const std::string &path, const std::string &cwd) {
    if (path.empty())
        return cwd;
    if (path[0] == '/')
        return path;
    return cwd + "/" + path;
}

// The temporary folder made for one call, removed with everything in it at the end.
class ExtractionFolder {
public:
    bool Make() {
        const std::string temp = win::GetTempPath();
        if (temp.empty())
            return false;
        std::string pattern = temp + "sdtsimpXXXXXX";
        if (!::mkdtemp(pattern.data()))
            return false;
        path_ = pattern;
        return true;
    }
    ~ExtractionFolder() {
        if (!path_.empty())
            RemoveFolderTree(path_);
    }
    std::string Path(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Runs a program to its end. The output file, when given, may grow to at most limit bytes;
// beyond that the program is stopped and the run fails.
bool Run(const std::string &program, const std::vector<std::string> &args,
         const win::ProcessOptions &options, const std::string &output = {},
         uint64_t limit = 0) {
    win::Process process;
    if (!process.Start(program, args, options))
        return false;
    int exitCode = -1;
    while (!process.Wait(kPollMs, &exitCode)) {
        if (!process.Running())
            return false;
        if (!output.empty() && win::FileSize(output) > int64_t(limit)) {
            process.Kill();
            process.Wait(-1, &exitCode);
            return false;
        }
    }
    return exitCode == 0 && (output.empty() || win::FileSize(output) <= int64_t(limit));
}

// The module-file prefix of the first "*iden.ddf" (any case) among the regular files at the
// top of the folder, in name order, lower-cased; false when there is none.
bool TransferPrefix(const std::string &folder, std::string *prefix) {
    std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir)
        return false;
    const size_t suffix = std::char_traits<char>::length(kModuleSuffix);
    std::vector<std::string> names;
    while (const dirent *e = ::readdir(dir.get())) {
        const std::string name = e->d_name;
        if (name.size() >= suffix &&
            ::strcasecmp(name.c_str() + name.size() - suffix, kModuleSuffix) == 0)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    for (std::string name : names) {
        struct stat st {};
        if (::lstat((folder + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        for (char &c : name)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        *prefix = name.substr(0, name.size() - suffix);
        return true;
    }
    return false;
}

} // namespace

unsigned long ExtractSdtsArchive(uint16_t mode, IMPORTINFO *info, const char *inputPath,
                                 const char *outputName, ImportCallback callback, void *context) {
    const std::string cwd = WorkingFolder();
    if (cwd.empty() || !inputPath || !*inputPath)
        return kNotUnpacked;
    const std::string input = Absolute(inputPath, cwd);
    const std::string output = Absolute(outputName ? outputName : "", cwd);

    const std::string folder = win::DirectoryOf(
        win::ModulePathOf(reinterpret_cast<const void *>(&ExtractSdtsArchive)));
    const std::string gzip = folder + "gnu/gzip", tar = folder + "gnu/tar";
    if (folder.empty() || !win::FileExists(gzip) || !win::FileExists(tar))
        return kNotUnpacked;

    // Files that are not gzip-compressed end here, before any folder is made.
    win::ProcessOptions quiet;
    quiet.stdinPath = quiet.stdoutPath = quiet.stderrPath = kNoInput;
    if (!Run(gzip, {"-t", ToForwardSlashes(input)}, quiet))
        return kNotUnpacked;

    // The members land in a folder of their own inside the private one, beside the work
    // files: a member can neither replace tmp.tar nor, as ".", open the private folder up.
    ExtractionFolder work;
    if (!work.Make())
        return kNotUnpacked;
    const std::string archive = work.Path("tmp.tar"), messages = work.Path("err.txt");
    const std::string members = work.Path("files");
    if (::mkdir(members.c_str(), S_IRWXU) != 0)
        return kNotUnpacked;
    win::ProcessOptions unpack;
    unpack.workingDirectory = work.Path("");
    unpack.stdinPath = kNoInput;
    unpack.stdoutPath = archive;
    unpack.stderrPath = messages;
    if (!Run(gzip, {"-c", "-d", ToForwardSlashes(input)}, unpack, archive, kMaxSdtsArchiveBytes))
        return kNotUnpacked;
    if (!TarMembersAreSafe(archive))
        return kNotUnpacked;
    unpack.workingDirectory = members;
    unpack.stdoutPath = messages;
    unpack.stderrPath = "=stdout";
    if (!Run(tar, {"-xf", "../tmp.tar", "--no-same-owner"}, unpack))
        return kNotUnpacked;

    std::string prefix;
    if (!TransferPrefix(members, &prefix))
        return kNotUnpacked;
    return ConvertSdtsRaster(mode, info, input.c_str(), (members + "/" + prefix).c_str(),
                             output.c_str(), callback, context);
}

unsigned long ReadSdts(uint16_t mode, IMPORTINFO *info, const char *inputPath,
                       const char *outputName, ImportCallback callback, void *context) {
    return ExtractSdtsArchive(mode, info, inputPath, outputName, callback, context);
}

} // namespace ingest
