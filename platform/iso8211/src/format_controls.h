// Format controls such as "(A(4),I(6),2R,3(B(16)))", expanded into one item per subfield.
#pragma once
#include <cstddef>
#include <string_view>
#include <vector>

namespace iso8211 {

struct FormatItem {
    char type = 'A';     // A, I, R, S, C or B
    size_t width = 0;    // bytes of a fixed-width value; 0: delimited
    char delimiter = 0;  // of a delimited value: 0 for the unit terminator, else this character
};

struct FormatList {
    std::vector<FormatItem> items;
    // Where the last group of the list without a repeat count begins (items.size() when the
    // list does not end in one): the part a longer subfield list repeats.
    size_t lastGroup = 0;
};

// Error for a text that is not a format list, a binary width that is not whole bytes, or
// an expansion beyond kMaxFormatItems.
FormatList ParseFormatControls(std::string_view text);

constexpr size_t kMaxFormatItems = 65536;

} // namespace iso8211
