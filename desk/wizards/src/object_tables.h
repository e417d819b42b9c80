// What the tools that read a table's map objects (poly-to-point, the grid buffer) share: the
// mappable tables they offer, the distance units of a table's coordinate system, and the
// table made readable for the spatial library, through a temporary copy where it must be.
#pragma once
#include <string>

namespace forms {
class TListBox;
}

namespace ovdesk {

// Every mappable table whose type digit occurs in typeDigits, in the host's order.
void ListObjectTables(forms::TListBox &tables, const std::string &typeDigits);

// The abbreviation of a coordinate system's distance units ("m", "degree"), empty when the
// spatial library does not know it.
std::string UnitsOfCoordSys(const std::string &coordSys);

// The files of a native table beside its .tab: .tab, .dat, .id, .ind, .map, those that exist;
// tab may name any of them.
void DeleteTableFiles(const std::string &tab);

// The file the spatial library reads a table's objects from.
struct ObjectSource {
    std::string path;
    bool temporary = false; // a copy of every column, deleted by the caller
};
enum class Readable { Ready, Cancelled, Refused };
// Unsaved edits committed once the user agrees (for every type, or only for base and linked
// tables); tables of a type in copyTypes, and those the table library cannot open for the
// two reasons a copy mends, copied into a temporary native table; any other answer of the
// table library is shown (Refused).
Readable MakeObjectTableReadable(const std::string &name, const std::string &type,
                                 bool commitAnyType, const std::string &copyTypes,
                                 ObjectSource *source);

} // namespace ovdesk
