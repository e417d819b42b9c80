// The definition of one field in the descriptive record: its name and its subfields with
// the format each is read in.
#pragma once
#include "format_controls.h"
#include "iso8211/iso8211.h"

#include <string>
#include <string_view>
#include <vector>

namespace iso8211 {

struct SubfieldSpec {
    std::string mnemonic;
    FormatItem format;
    BinaryFormat binary = BinaryFormat::None;
};

struct FieldDefinition {
    std::string tag, name;
    bool repeating = false; // the array descriptor begins with "*": the subfields repeat
    std::vector<SubfieldSpec> subfields;
    // The bytes of one group of the subfields when every one has a fixed width, else 0.
    size_t fixedGroupBytes = 0;
};

// data: the field's bytes in the descriptive record, field controls first, terminator
// included or not. Error when its parts cannot be read.
FieldDefinition ParseDefinition(std::string tag, std::string_view data, size_t controlLength,
                                const ConverterTable &converters);

} // namespace iso8211
