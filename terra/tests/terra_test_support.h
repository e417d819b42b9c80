// Pieces shared by bvterra's tests: a temporary folder, small host tables written through
// the table library, whole-file reads and the registry value that names the host's folder.
#pragma once
#include "bvterra/bvterra.h"

#include "bvtables32.h"
#include "file_bytes.h"

#include "ovwin/registry.h"

#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace terratest {

class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/ovterra-XXXXXX";
        path_ = mkdtemp(pattern) ? pattern : "";
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    std::string File(const std::string &name) const { return path_ + "/" + name; }
    const std::string &Path() const { return path_; }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(path_))
            names.push_back(entry.path().filename().string());
        return names;
    }

private:
    std::string path_;
};

using ovtest::ReadFile;
using ovtest::WriteFile;

inline CoordStruct System(const char *clause) {
    CoordStruct cs;
    ovCoordString2CoordStruct(clause, &cs);
    return cs;
}

inline ColumnDescriptor Column(const char *name, uint8_t type, uint8_t width = 0) {
    ColumnDescriptor d{};
    std::snprintf(d.name, sizeof d.name, "%s", name);
    d.type = type;
    d.width = width;
    return d;
}

inline TableObject Point(double x, double y) {
    TableObject o{};
    o.kind = kObjectPoint;
    o.point.x = x;
    o.point.y = y;
    o.point.shape = 34;
    o.point.size = 6;
    return o;
}

inline TableObject NoObject() {
    TableObject o{};
    o.kind = kObjectNone;
    return o;
}

struct Row {
    std::string values; // the row's MIAttrStr
    TableObject object;
};

// Writes a table; mappable in `system` when it is not null. True when every row went in.
inline bool MakeTable(const std::string &path, const std::vector<ColumnDescriptor> &columns,
                      const char *system, const std::vector<Row> &rows) {
    CoordStruct cs = system ? System(system) : CoordStruct{};
    TableHandle h = TableCreate(path.c_str(), columns.data(), static_cast<int32_t>(columns.size()),
                                system ? &cs : nullptr, kTableCreateOption);
    if (!h)
        return false;
    bool ok = true;
    for (const Row &row : rows)
        ok = TableAppendRow(h, row.values.c_str(), system ? &row.object : nullptr, nullptr) && ok;
    return TableClose(h) && ok;
}

constexpr const char *kHostKey = "SOFTWARE\\MapInfo\\MapInfo\\Professional";

// Points the registry value ProgramDirectory at a folder for the length of a scope; an empty
// folder removes the value.
class HostDirectory {
public:
    explicit HostDirectory(const std::string &folder) {
        if (folder.empty()) {
            win::HKEY key = nullptr;
            if (win::RegOpenKeyEx(win::HKEY_LOCAL_MACHINE, kHostKey, &key) == 0) {
                win::RegDeleteValue(key, "ProgramDirectory");
                win::RegCloseKey(key);
            }
        } else {
            win::RegWriteString(kHostKey, "ProgramDirectory", folder);
        }
    }
};

} // namespace terratest
