// The map objects of a table in memory, and their text in MIF syntax (the .map file).
//
// Objects are held compactly: one record per row, coordinates in one array, section and
// ring sizes in another, styles shared between rows. Coordinates are in the table's own
// system; conversion to a read or write system happens when a TableObject is filled or taken.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bvtables32.h"

namespace ovtables {

struct ObjectStyle {
    // points
    uint16_t shape = 0;
    uint16_t symbolStyle = 0;
    uint16_t size = 0;
    uint32_t colour = 0;
    double rotation = 0;
    std::string name;
    // lines and areas
    TablePen pen{};
    TableBrush brush{};
    uint8_t brushTransparent = 0;
    uint32_t flags = 0;
    // texts: the font is name, symbolStyle, size and colour; the text is a style of its own
    std::string text;
    int32_t textBack = -1;
    uint16_t anchor = 0;

    std::string Key() const;
    bool operator==(const ObjectStyle &o) const;
};

// 24 bytes: a table of points holds one a row, written once and read at every row read.
struct ObjectRecord {
    uint64_t kind : 8 = kObjectNone;
    uint64_t coord : 56 = 0; // first value in ObjectStore::coords
    uint32_t style = 0;
    uint32_t values = 0; // number of doubles (a region's label comes first)
    uint32_t part = 0;   // first size in ObjectStore::parts
    uint32_t partCount = 0;
};
static_assert(sizeof(ObjectRecord) == 24);

class ObjectStore {
public:
    size_t Count() const { return records_.size(); }
    const ObjectRecord &Record(size_t i) const { return records_[i]; }
    const ObjectStyle &Style(const ObjectRecord &r) const { return styles_[r.style]; }
    const double *Values(const ObjectRecord &r) const { return coords_.data() + r.coord; }
    const int32_t *Parts(const ObjectRecord &r) const { return parts_.data() + r.part; }

    // Adds an object from a TableObject whose coordinates are already in the table's
    // system (checked first: kind, counts, pointers, finite values). False: kTableBadObject.
    bool Add(const TableObject &object);
    // Replaces object i the same way (the old values stay unused until the file is written).
    bool Replace(size_t i, const TableObject &object);
    void Reserve(size_t objects, size_t values);
    // Puts back a record taken from Record() (undoing a Replace).
    void SetRecord(size_t i, const ObjectRecord &r) { records_[i] = r; }
    // Takes back the last Add (its values stay unused until the file is written).
    void RemoveLast() { records_.pop_back(); }

    // Parsing of the objects part of a .map (after "Data"). False with a failure code
    // (kTableDamagedMap or kTableUnsupportedContent) in *code; an object read that holds a NUL
    // is damaged. A NUL after the object that failed is the caller's to look for.
    bool ParseMif(std::string_view text, int32_t *code);
    // Appends the MIF text of object i (CR LF line ends).
    void WriteMif(size_t i, std::string *out) const;

private:
    void Absorb(const ObjectStore &piece);
    bool Encode(const TableObject &object, ObjectRecord *record);
    uint32_t StyleIndex(const ObjectStyle &style);
    friend class MifParser;

    std::vector<ObjectRecord> records_;
    std::vector<double> coords_;
    std::vector<int32_t> parts_;
    std::vector<ObjectStyle> styles_;
    std::unordered_map<std::string, uint32_t> styleIndex_;
    uint32_t lastStyle_ = UINT32_MAX; // rows in a row mostly share their style
    // The style of the last point read in its plain form, and its shape, size and colour.
    uint32_t plainStyle_ = UINT32_MAX;
    uint64_t plainStyleKey_ = 0;
};

// Appends a number in the shortest text that reads back as the same double; whole numbers
// below 1e15 as integers.
void AppendNumber(std::string *out, double value);

} // namespace ovtables
