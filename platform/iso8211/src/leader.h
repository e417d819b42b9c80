// The leader and directory of one record, every number checked against the record.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace iso8211 {

constexpr size_t kLeaderBytes = 24;
constexpr char kFieldTerminator = 0x1E;
constexpr char kUnitTerminator = 0x1F;

struct Leader {
    size_t recordLength = 0;
    char identifier = ' '; // 'L' descriptive; 'D' data; 'R' data whose directory is reused
    size_t fieldControlLength = 0;
    size_t baseAddress = 0;
    size_t lengthSize = 0, positionSize = 0, tagSize = 0;
};

struct DirectoryEntry {
    std::string tag;
    size_t length = 0;   // bytes of the field, its terminator included
    size_t position = 0; // from the start of the field area
};

// The first 24 bytes of a record. descriptive: the leader of the descriptive record, whose
// field control length must be given. Error for anything out of range.
Leader ParseLeader(std::string_view bytes, bool descriptive);

// The directory of a whole record (leader included); every entry lies inside the record's
// field area.
std::vector<DirectoryEntry> ParseDirectory(std::string_view record, const Leader &leader);

// A run of decimal digits as a number; Error naming what when it is not one.
size_t Digits(std::string_view text, const char *what);

} // namespace iso8211
