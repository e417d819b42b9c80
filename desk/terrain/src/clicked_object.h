// The map object under a click of one of the host's map tools, as the spatial library reads
// it: the search through the objects under the click, then the table file and row the
// library can open (a cosmetic or query object copied into a temporary table, a base table's
// unsaved edits committed once the user agrees), and the copy's files deleted afterwards.
// Host failures throw HostError; the tool's export reports them.
#pragma once
#include <cstdint>
#include <string>

namespace ovdesk {

struct ClickedObject {
    std::string table;     // the host's table name
    std::string rowText;   // the row as the search answered it
    std::string path;      // the table file the library reads
    int32_t row = 0;       // the row in that file
    std::string temporary; // the reserved temporary name, empty without a copy
};

// The first line or polyline (lines) or region under the click in the front map window.
// False when the window is no map or nothing lies under the click (silently), and when no
// object of the kind lies there ("Please select a Region object." or its line form shown).
bool FindClickedObject(bool lines, ClickedObject *found);

// Makes the found object's table readable: a table whose name begins with "Cosmetic" or
// "Query" is copied (the one row into "ovCos", committed to a temporary name; selectTail ends
// the select statement, its failure is ignored); another table is read from its own file,
// after its unsaved edits are committed once the user agrees. False when the user cancels.
bool PrepareClickedTable(ClickedObject &object, const std::string &selectTail);

// Deletes the temporary copy's files (the host keeps its reserved name until it ends).
void DeleteCopy(const ClickedObject &object);

// The temporary copy goes whatever happens after it was made.
class ClickedCopy {
public:
    explicit ClickedCopy(const ClickedObject &object) : object_(object) {}
    ~ClickedCopy() { DeleteCopy(object_); }
    ClickedCopy(const ClickedCopy &) = delete;
    ClickedCopy &operator=(const ClickedCopy &) = delete;

private:
    const ClickedObject &object_;
};

} // namespace ovdesk
