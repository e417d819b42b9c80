// ISO/IEC 8211 files written byte by byte for the tests: records with their leader and
// directory, modules made of a descriptive record and data records, and subfield values.
// Records can be written damaged on purpose (see Iso8211Record).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ovtest {

constexpr char kIsoUnitTerminator = 0x1F;
constexpr char kIsoFieldTerminator = 0x1E;

// One field of a record: its tag and its bytes; the writer adds the field terminator.
struct Iso8211Field {
    std::string tag;
    std::string data;
};

// A field of the descriptive record: field controls (structure and type codes, "00;&"),
// name, array descriptor and format controls.
struct Iso8211Definition {
    std::string tag, name, descriptor, formats;
    std::string controls = "1600;&";
};

// A record: identifier 'L' (descriptive, with field control length 06), 'D' or 'R' (data).
// The sizes of the directory's length and position numbers fit the fields.
std::string Iso8211Record(char identifier, const std::vector<Iso8211Field> &fields);

// Where the directory entry of field index starts in a record written by Iso8211Record, and
// the sizes of its parts, for tests that damage it.
struct Iso8211EntryLayout {
    size_t entryStart, tagSize, lengthSize, positionSize;
};
Iso8211EntryLayout Iso8211EntryAt(const std::string &record, size_t index);

// A module: the descriptive record with the file control field "0000", the record
// identifier "0001" (I(6)) and the given fields; every data record begins with its "0001".
class Iso8211Module {
public:
    explicit Iso8211Module(std::vector<Iso8211Definition> definitions);
    // A data record of the given fields (its record identifier added first).
    void Add(std::vector<Iso8211Field> fields);
    // A record exactly as given, for damaged ones.
    void AddRaw(std::string record) { records_.push_back(std::move(record)); }
    std::string Bytes() const;

private:
    std::vector<Iso8211Definition> definitions_;
    std::vector<std::string> records_;
};

// Subfield values: a delimited value followed by its unit terminator; fixed-width numbers.
std::string IsoDelimited(std::string_view value);
std::string IsoBigEndian(uint64_t value, size_t bytes);
std::string IsoFloat32(float value);
std::string IsoFloat64(double value);

} // namespace ovtest
