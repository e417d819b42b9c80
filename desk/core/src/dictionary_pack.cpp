// Packing a class dictionary: the grid written again with its classes numbered 1..k without
// gaps. The packed grid is written whole under a name of its own beside the original first;
// only then is the host's table closed, the grid file replaced in one rename and the table
// opened again, so that any failure leaves the original as it was.
#include <QFileInfo>
#include <QString>

#include <string>
#include <vector>

#include "desk_state.h"
#include "dictionary_editor.h"
#include "grid_table.h"
#include "host_bridge.h"
#include "legend_tree.h"
#include "library_binding.h"
#include "ovwin/files.h"
#include "result_display.h"
#include "tool_run.h"

namespace ovdesk {

namespace {

constexpr uint32_t kFileNotWritten = 0x20000106;

// A .tab name beside tab that neither a table nor a grid file uses yet.
std::string PackName(const std::string &tab) {
    const std::string base = ChangeFileExt(tab, "");
    for (int n = 1; n < 10000; ++n) {
        const std::string candidate = base + "~pack" + std::to_string(n) + ".tab";
        if (!win::FileExists(candidate) && !win::FileExists(ChangeFileExt(candidate, ".grc")))
            return candidate;
    }
    return {};
}

// The packed copy and its own failure: cancelled or finished, it leaves no file on failure.
class PackedCopy {
public:
    explicit PackedCopy(std::string tab) : tab_(std::move(tab)) {}
    ~PackedCopy() {
        if (grid_)
            lib::ovCancelGridCreate(grid_);
        Remove();
    }
    PackedCopy(const PackedCopy &) = delete;
    PackedCopy &operator=(const PackedCopy &) = delete;

    // 0, or the failure's code.
    uint32_t Write(GridHeader &source) {
        const ClassDictionary &d = *source.classDictionary;
        std::vector<uint16_t> map(size_t(d.highestIndex) + 1, 0);
        uint16_t k = 0;
        for (int i = 1; i <= d.highestIndex; ++i)
            if (d.entries[i])
                map[size_t(i)] = ++k;
        // 254 classes fit one byte per cell (255 stays free).
        const bool oneByte = k <= 254;
        const uint8_t kind = d.valueFlag ? (oneByte ? 18 : 16) : (oneByte ? 2 : 0);
        if (uint32_t r = lib::ovCreateGrid(&grid_, tab_.c_str(), source.coordSys, source.xmin,
                                           source.xmax, source.ymin, source.ymax, source.ncols,
                                           source.nrows, source.gridType, kind, source.description))
            return r;
        for (int i = 1; i <= d.highestIndex; ++i) {
            const ClassEntry *entry = d.entries[i];
            if (!entry)
                continue;
            const QByteArray label = ClassLabel(*entry).toLocal8Bit();
            const uint32_t colour =
                uint32_t(entry->red) | uint32_t(entry->green) << 8 | uint32_t(entry->blue) << 16;
            uint16_t index = 0;
            if (uint32_t r = lib::ovAddGRCDictItem(
                    grid_, &index, d.valueFlag ? nullptr : label.constData(), entry->value, colour))
                return r;
            if (index != map[size_t(i)])
                return 0x2000016E;
        }
        std::vector<uint16_t> row(source.ncols);
        for (uint16_t r = 0; r < source.nrows; ++r) {
            if (uint32_t n = lib::ovReadGRCRow(&source, r, 0, source.ncols, row.data()))
                return n > 0xFFF ? n : 0x20000000 | n;
            for (uint16_t &cell : row)
                cell = cell < map.size() ? map[cell] : 0;
            if (uint32_t e = lib::ovWriteGRCRow(grid_, r, 0, source.ncols, row.data()))
                return e;
        }
        const uint32_t finished = lib::ovFinishGridCreate(grid_);
        grid_ = nullptr; // finished or not, the record is the library's again
        if (finished == 0)
            written_ = true;
        return finished;
    }
    bool Written() const { return written_; }
    const std::string &Tab() const { return tab_; }
    // The files of the copy that are still there.
    void Remove() const {
        for (const char *extension : {".tab", ".grc"}) {
            const std::string file = ChangeFileExt(tab_, extension);
            if (win::FileExists(file))
                win::DeleteFile(file);
        }
    }

private:
    std::string tab_;
    GridHeader *grid_ = nullptr;
    bool written_ = false;
};

uint32_t Fail(uint32_t code) {
    Desk().LastResultCode = code;
    ShowApiError();
    return code;
}

GridHeader *ListedGrid(const std::string &tableKey) {
    for (GridHeader *g : Desk().OpenGridList)
        if (g && GridTableKey(*g) == tableKey)
            return g;
    return nullptr;
}

} // namespace

GridHeader *Tdic_Form::PackClassDictionary(GridHeader *grid) {
    if (!grid || !grid->classDictionary || !grid->path || !grid->tabPath)
        return grid;
    const std::string key = GridTableKey(*grid);
    const std::string gridFile = grid->path;
    PackedCopy copy(PackName(grid->tabPath));
    if (copy.Tab().empty()) {
        Fail(kFileNotWritten);
        return grid;
    }
    uint32_t result = kFailureInsideDesk;
    try {
        result = copy.Write(*grid);
    } catch (...) {
    }
    if (result != 0 || !copy.Written()) {
        Fail(result ? result : kFailureInsideDesk);
        return grid;
    }
    // Without the grid's table in the host nothing of it is replaced.
    const int32_t t = FindGridTable(*grid);
    if (!t)
        return grid;
    const std::string table = GridTableFile(t);
    HostDo("Close Table TableInfo(" + std::to_string(t) + ", 1)");
    // The table closed, the grid's record is gone; its .tab with its metadata stays and
    // names the grid file, which the packed one replaces at once.
    const bool replaced = win::CommitTemporaryFile(ChangeFileExt(copy.Tab(), ".grc"), gridFile);
    copy.Remove();
    HostDo("Open Table " + Quote(table));
    if (!replaced)
        Fail(kFileNotWritten);
    return ListedGrid(key);
}

} // namespace ovdesk
