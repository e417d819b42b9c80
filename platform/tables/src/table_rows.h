// The columns and the attribute rows of a table in memory, their MIAttrStr form (what the
// callers hand over) and their text in MID syntax (the .dat file).
//
// Values are kept normalised: numbers in the shortest text that reads back the same, whole
// numbers as integers, logicals as "T" or "F", texts cut to their column width. Nothing a
// caller writes reaches the file unquoted except a normalised number, so no value can shift
// the fields of the .dat.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bvtables32.h"

namespace ovtables {

struct Column {
    std::string name;
    uint8_t type = kColumnChar;
    uint8_t width = 0;
    uint8_t decimals = 0;

    ColumnDescriptor Descriptor() const;
};

// Checks a caller's column list. False: kTableBadArgument.
bool MakeColumns(const ColumnDescriptor *descriptors, int32_t count, std::vector<Column> *columns);
// A column name: 1 to 31 bytes without control characters or double quotes ("#", "Non grouped" and
// "1990-rain" are names).
bool GoodColumnName(std::string_view name);
// A name the files can hold as a bare word; every other name is written in double quotes.
bool PlainColumnName(std::string_view name);

// One field as the caller writes it -> the stored value. False: kTableBadValue.
bool NormaliseValue(const Column &column, std::string_view text, bool fromAttributes,
                    std::string *value);

class RowStore {
public:
    explicit RowStore(const std::vector<Column> &columns) : columns_(columns) {}

    size_t Count() const { return offsets_.size(); }

    // An MIAttrStr (null: every field empty). False with kTableBadValue in *code.
    bool Append(const char *attributes, int32_t *code);
    bool Replace(size_t row, const char *attributes, int32_t *code);
    // Row `row` as an MIAttrStr into size bytes; false when it does not fit.
    bool Render(size_t row, char *text, size_t size) const;
    // The stored values of a row.
    void Values(size_t row, std::vector<std::string_view> *values) const;

    // The rows of a .dat. False with kTableDamagedRows in *code.
    bool ParseMid(std::string_view text, int32_t *code);
    // Appends the MID text of row `row` (CR LF at the end).
    void WriteMid(size_t row, std::string *out) const;

private:
    bool Encode(const char *attributes, int32_t *code);
    void Store(const std::vector<std::string> &values);

    const std::vector<Column> &columns_;
    std::string data_; // per row: for each field a varint length and the bytes
    std::vector<uint64_t> offsets_;
    std::vector<std::string> scratch_;
};

} // namespace ovtables
