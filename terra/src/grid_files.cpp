// Grids handled as files: copying a grid under a new name (its .tab and its grid file),
// deleting and renaming grids, and converting a version-1 numeric grid file into a current one.
#include "bvcells/bvcells.h"
#include "bvterra/bvterra.h"

#include "call_outs.h"

#include "ovwin/files.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

constexpr ApiErrorCode kOpenFailed = OV_API_ERROR(OV_ERR_OPEN);
constexpr ApiErrorCode kReadFailed = OV_API_ERROR(OV_ERR_READ);
constexpr ApiErrorCode kNotNumeric = OV_API_ERROR(OV_ERR_NOT_GRID);
constexpr ApiErrorCode kWriteFailed = OV_API_ERROR(OV_ERR_WRITE);
constexpr ApiErrorCode kNoDiskSpace = OV_API_ERROR(OV_ERR_DISK_SPACE);
constexpr ApiErrorCode kInvalid = OV_API_ERROR(OV_ERR_INVALID);
constexpr ApiErrorCode kNotSquare = OV_API_ERROR(OV_ERR_NOT_SQUARE);
constexpr ApiErrorCode kEmptyRange = OV_API_ERROR(OV_ERR_Z_RANGE);
constexpr ApiErrorCode kNotVersionOne = 0x20000121u;
constexpr ApiErrorCode kTrailerFailed = 0x20000122u;
constexpr ApiErrorCode kBadUnitsChoice = 0x20000173u;

constexpr size_t kHeaderSize = 1024;
constexpr size_t kCopyBlock = 1024;

// What copy, delete and rename need to know of an open grid.
struct GridFile {
    std::string path;
    int32_t gridType = 0;
};

// Opens the grid of a .tab without telling anyone (raster handle 0), takes its type and file,
// and closes it again.
bool LookUpGrid(const char *tab, GridFile *out) {
    if (!tab)
        return false;
    auto *grid = reinterpret_cast<GridHeader *>(ovOpenGrid(tab, nullptr));
    if (!grid)
        return false;
    out->path = grid->path ? grid->path : "";
    out->gridType = grid->gridType;
    ovCloseGrid(reinterpret_cast<intptr_t>(grid));
    return !out->path.empty();
}

std::string Folder(const std::string &path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// Everything up to the last "." of the file name (a "." in a folder name is no extension).
std::string WithoutExtension(const std::string &path) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path;
    return path.substr(0, dot);
}

std::string FileName(const std::string &path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool SameFile(const std::string &a, const std::string &b) {
    std::error_code ec;
    if (fs::equivalent(a, b, ec))
        return true;
    const fs::path ca = fs::weakly_canonical(a, ec);
    if (ec)
        return false;
    const fs::path cb = fs::weakly_canonical(b, ec);
    return !ec && ca == cb;
}

// Whether the grid file lies in the .tab's own folder, the only place delete and rename remove
// a grid file from.
bool BesideTable(const std::string &gridPath, const std::string &tab) {
    std::error_code ec;
    fs::path gridFolder = fs::weakly_canonical(fs::path(gridPath), ec).parent_path();
    if (ec)
        return false;
    fs::path tabFolder = fs::weakly_canonical(fs::path(tab), ec).parent_path();
    return !ec && gridFolder == tabFolder;
}

// Replaces the first line of the file that contains key by newLine (given without its line
// end; it takes that of the line it replaces). The edited text is written to a working file
// beside the original and moved over it, so a failure leaves the original as it was.
ApiErrorCode ReplaceLine(const std::string &path, const char *key, const std::string &newLine) {
    FILE *in = std::fopen(path.c_str(), "rb");
    if (!in)
        return kOpenFailed;
    std::string working;
    if (!win::GetTempFileName(Folder(path), "~ov", &working)) {
        std::fclose(in);
        return kOpenFailed;
    }
    FILE *out = std::fopen(working.c_str(), "wb");
    if (!out) {
        std::fclose(in);
        win::DeleteFile(working);
        return kOpenFailed;
    }
    bool replaced = false, written = true;
    char piece[1024];
    while (std::fgets(piece, sizeof piece, in)) {
        std::string text = piece;
        if (!replaced && std::strstr(piece, key)) {
            replaced = true;
            const size_t n = text.size();
            const bool lf = n >= 1 && text[n - 1] == '\n';
            const bool crlf = lf && n >= 2 && text[n - 2] == '\r';
            text = newLine + (lf && !crlf ? "\n" : "\r\n");
        }
        written = written && std::fwrite(text.data(), 1, text.size(), out) == text.size();
    }
    bool readFailed = std::ferror(in) != 0;
    std::fclose(in);
    written = std::fclose(out) == 0 && written && !readFailed;
    if (!written || !win::CommitTemporaryFile(working, path)) {
        win::DeleteFile(working);
        return kWriteFailed;
    }
    return 0;
}

ApiErrorCode CopyGrid(const char *source, const char *target) {
    GridFile grid;
    if (!LookUpGrid(source, &grid))
        return kOpenFailed;
    if (!target || !*target || std::strpbrk(target, "\"\r\n"))
        return kInvalid;
    const std::string targetTab = target;
    const std::string targetGrid =
        WithoutExtension(targetTab) + (grid.gridType == OV_GRID_NUMERIC ? ".grd" : ".grc");
    // A copy onto the source's own files would destroy them (and a rename would then delete
    // the only copy).
    if (SameFile(source, targetTab) || SameFile(grid.path, targetGrid) ||
        SameFile(grid.path, targetTab) || SameFile(source, targetGrid))
        return kInvalid;
    if (!win::CopyFile(source, targetTab, false))
        return kWriteFailed;
    ApiErrorCode code = ReplaceLine(targetTab, "File", "File \"" + FileName(targetGrid) + "\"");
    if (code != 0)
        return code;
    if (!win::CopyFile(grid.path, targetGrid, false))
        return kWriteFailed;
    return 0;
}

// Deletes a grid's file and its .tab; a grid file outside the .tab's folder is left alone.
ApiErrorCode RemoveGrid(const char *tab) {
    GridFile grid;
    if (!LookUpGrid(tab, &grid) || !BesideTable(grid.path, tab))
        return kOpenFailed;
    win::DeleteFile(grid.path);
    win::DeleteFile(tab);
    return 0;
}

// ---- Version-1 conversion ----------------------------------------------------------------

struct UnitsChoice {
    uint8_t code;
    const char *text; // null: the text stays
};
constexpr UnitsChoice kUnitsChoices[] = {{65, nullptr},      {7, "Meters"},  {6, "Centimeters"},
                                         {5, "Millimeters"}, {3, "Feet"},    {2, "Inches"},
                                         {4, "Yards"},       {64, "Degrees"}};

template <typename T> T Field(const uint8_t *header, size_t offset) {
    T value;
    std::memcpy(&value, header + offset, sizeof value);
    return value;
}
template <typename T> void SetField(uint8_t *header, size_t offset, T value) {
    std::memcpy(header + offset, &value, sizeof value);
}

bool Agree(double a, double b) {
    if (a == b)
        return true;
    return std::fabs(a - b) / std::max(std::fabs(a), std::fabs(b)) < 1e-10;
}

// Brings the header's extents to node centres; false when the cells are square under neither
// reading.
bool NodeExtents(uint8_t *header) {
    const double cols = Field<uint16_t>(header, 0x009), rows = Field<uint16_t>(header, 0x00B);
    double xmin = Field<double>(header, 0x00D), xmax = Field<double>(header, 0x015);
    double ymin = Field<double>(header, 0x01D), ymax = Field<double>(header, 0x025);
    if (Agree((rows - 1) * (xmax - xmin), (cols - 1) * (ymax - ymin)))
        return true;
    if (!Agree(rows * (xmax - xmin), cols * (ymax - ymin)))
        return false;
    const double half = (xmax - xmin) / cols / 2;
    SetField(header, 0x00D, xmin + half);
    SetField(header, 0x015, xmax - half);
    SetField(header, 0x01D, ymin + half);
    SetField(header, 0x025, ymax - half);
    return true;
}

class File {
public:
    File(const std::string &path, const char *mode) : f_(std::fopen(path.c_str(), mode)) {}
    ~File() { Close(); }
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    explicit operator bool() const { return f_ != nullptr; }
    FILE *Get() const { return f_; }
    bool Close() {
        bool ok = f_ && std::fclose(f_) == 0;
        f_ = nullptr;
        return ok;
    }

private:
    FILE *f_;
};

ApiErrorCode UpdateGrid(const char *oldPath, const char *newPath, uint8_t choice,
                        ProgressCallback progress) {
    if (!oldPath || !newPath || !*newPath)
        return kInvalid;
    File in(oldPath, "rb");
    if (!in)
        return kOpenFailed;
    uint8_t header[kHeaderSize];
    if (std::fread(header, 1, kHeaderSize, in.Get()) != kHeaderSize)
        return kReadFailed;
    if (std::memcmp(header, "DOZE1", 5) != 0)
        return kNotNumeric;
    const float version = Field<float>(header, 0x005);
    if (!(version >= 1.0f && version <= 1.99f))
        return kNotVersionOne;
    const uint64_t cellBytes =
        uint64_t{Field<uint16_t>(header, 0x009)} * Field<uint16_t>(header, 0x00B) * 2;
    if (!ovCheckForDiskSpace(newPath, static_cast<uint32_t>(cellBytes + 2048)))
        return kNoDiskSpace;
    if (!NodeExtents(header))
        return kNotSquare;
    if (!(Field<float>(header, 0x039) > Field<float>(header, 0x035)))
        return kEmptyRange;
    if (choice >= std::size(kUnitsChoices))
        return kBadUnitsChoice;
    header[0x200] = kUnitsChoices[choice].code;
    if (const char *text = kUnitsChoices[choice].text) {
        std::memset(header + 0x05D, 0, OV_Z_UNITS_CAPACITY);
        std::memcpy(header + 0x05D, text, std::strlen(text));
    }
    const std::string target = WithoutExtension(newPath) + ".grd";
    // Writing the new file over the old one would destroy the cells while they are read.
    if (SameFile(oldPath, target))
        return kInvalid;
    header[0x202] = header[0x203] = 0;
    std::memset(header + 0x204, 0, 2 + OV_MAX_INFLECTIONS * sizeof(ColourInflection));
    SetField(header, 0x3C6, 0.0f);
    SetField(header, 0x3CA, 0.0f);
    SetField(header, 0x005, 2.0f);
    header[0x3FF] = OV_KIND_CODES16;

    // Written under a working name beside the target and moved over it when complete.
    std::string working;
    if (!win::GetTempFileName(Folder(target), "~ov", &working))
        return kOpenFailed;
    File out(working, "wb");
    if (!out) {
        win::DeleteFile(working);
        return kOpenFailed;
    }
    auto fail = [&](ApiErrorCode code) {
        out.Close();
        win::DeleteFile(working);
        return code;
    };
    if (std::fwrite(header, 1, kHeaderSize, out.Get()) != kHeaderSize)
        return fail(kWriteFailed);
    uint8_t block[kCopyBlock];
    uint64_t copied = 0;
    int32_t reported = 0;
    while (copied < cellBytes) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(kCopyBlock, cellBytes - copied));
        if (std::fread(block, 1, n, in.Get()) != n || std::fwrite(block, 1, n, out.Get()) != n)
            return fail(kWriteFailed);
        copied += n;
        if (copied < cellBytes) {
            const auto percent = static_cast<int32_t>(100 * copied / cellBytes);
            if (progress && percent != reported) {
                reported = percent;
                progress(percent);
            }
        }
    }
    const uint8_t trailer[4] = {};
    if (std::fwrite(trailer, 1, sizeof trailer, out.Get()) != sizeof trailer || !out.Close())
        return fail(kTrailerFailed);
    if (!win::CommitTemporaryFile(working, target)) {
        win::DeleteFile(working);
        return kOpenFailed;
    }
    return 0;
}

ApiErrorCode Report(ApiErrorCode code) {
    if (code)
        terra::Fail(code);
    return code;
}

} // namespace

extern "C" {

BVTERRA_API ApiErrorCode ovCopyGrid(const char *source, const char *target) {
    return Report(CopyGrid(source, target));
}

BVTERRA_API ApiErrorCode ovDeleteGrid(const char *tab) {
    return Report(RemoveGrid(tab));
}

BVTERRA_API ApiErrorCode ovRenameGrid(const char *source, const char *target) {
    GridFile grid;
    if (!LookUpGrid(source, &grid) || !BesideTable(grid.path, source))
        return Report(kOpenFailed);
    if (ApiErrorCode code = CopyGrid(source, target))
        return Report(code);
    return Report(RemoveGrid(source));
}

BVTERRA_API ApiErrorCode ovUpdateGrid(const char *oldPath, const char *newPath, uint8_t choice,
                                      ProgressCallback progress) {
    return Report(UpdateGrid(oldPath, newPath, choice, progress));
}

} // extern "C"

BVTERRA_TWIN(ovCopyGridStdCall, ovCopyGrid)
BVTERRA_TWIN(ovDeleteGridStdCall, ovDeleteGrid)
BVTERRA_TWIN(ovRenameGridStdCall, ovRenameGrid)
