// The text of the two definition files: the .tab (columns, coordinate system, the table's
// files and their sizes) and the head of the .map (the MIF header up to "Data").
// README.md of this folder shows both.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "table_rows.h"

namespace ovtables {

struct TableDefinition {
    std::string charset = "WindowsLatin1";
    std::vector<Column> columns;
    std::string dataFile;   // file name in the .tab's folder
    int64_t dataBytes = -1; // -1: not given
    bool mappable = false;
    std::string mapFile;
    int64_t mapBytes = -1;
    std::string coordClause; // mappable tables only
    bool readOnly = false;
    std::vector<std::string> trailer; // metadata and other host lines after the definition
};

// False with kTableDamagedDefinition, kTableNotNative (another table type) or
// kTableUnsupportedContent (a newer version) in *code.
bool ParseDefinition(std::string_view text, TableDefinition *def, int32_t *code);
std::string WriteDefinition(const TableDefinition &def);

// The MIF header of a .map; *objects receives the text after its "Data" line. False with
// kTableDamagedMap or kTableUnsupportedContent (a newer version) in *code; a NUL in the header
// fails it, one in the objects is left to their reader.
bool ParseMapHeader(std::string_view text, const TableDefinition &def, std::string *coordClause,
                    std::string_view *objects, int32_t *code);
std::string WriteMapHeader(const TableDefinition &def);

// A file name that stays inside the .tab's folder.
bool GoodFileName(std::string_view name);

} // namespace ovtables
