// The boundary pick of the Voronoi and region-area wizards: the first simple region under the
// pick tool's click, and the table and row ovfacet reads it from (a one-row copy where the
// region's own table cannot serve).
#pragma once
#include <cstdint>
#include <string>

namespace ovdesk {

struct PickedRegion {
    std::string table;
    int32_t row = 0;
};

// Searches the front window at the click; false when no region of one polygon lies there
// ("Please select a simple Region object" shown when something else does).
bool FindPickedRegion(PickedRegion *region);

// The bounding table and row handed to ovVoronoi. The copy's files go with the object.
class BoundingRegion {
public:
    BoundingRegion() = default;
    ~BoundingRegion() { DeleteCopy(); }
    BoundingRegion(const BoundingRegion &) = delete;
    BoundingRegion &operator=(const BoundingRegion &) = delete;

    // Makes the region readable. With copyClause (a clause as bvterra writes it) the copy is
    // saved in that system, and a region of a table in another system than pointSystem is
    // copied too. A region of the user's own table with unsaved edits is saved when the user
    // agrees; false when the user does not.
    bool Prepare(const PickedRegion &region, const std::string &pointSystem,
                 const std::string &copyClause);
    void DeleteCopy();

    std::string table;
    int32_t row = 0;
    bool copied = false;
};

// The question before a table with unsaved edits is saved; true for OK.
bool AgreeToSaveEdits();

} // namespace ovdesk
