/*
 * Reads the fixed leader of a record and then the directory that follows it. ParseLeader must come
 * first, because its numbers give the length of the record and the widths of the directory's
 * columns. ParseDirectory relies on the ranges checked there and in turn checks each entry against
 * the field area. The reader can then cut out the fields without further bounds checks.
 */
#include "leader.h"

#include "iso8211/iso8211.h"

namespace iso8211 {

// Signs and blanks are refused along with everything else that is not a digit. The callers here
// pass at most nine digits, because the column sizes are themselves single digits, so value does
// not overflow.
size_t Digits(std::string_view text, const char *what) {
    if (text.empty())
        throw Error(std::string("no ") + what);
    size_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            throw Error(std::string("the ") + what + " is not a number");
        value = value * 10 + size_t(c - '0');
    }
    return value;
}

Leader ParseLeader(std::string_view bytes, bool descriptive) {
    if (bytes.size() < kLeaderBytes)
        throw Error("the record is shorter than its leader");
    Leader leader;
    leader.recordLength = Digits(bytes.substr(0, 5), "record length");
    leader.identifier = bytes[6];
    if (descriptive) {
        if (leader.identifier != 'L')
            throw Error("the file does not begin with a descriptive record");
        leader.fieldControlLength = Digits(bytes.substr(10, 2), "field control length");
    } else if (leader.identifier != 'D' && leader.identifier != 'R' && leader.identifier != ' ') {
        throw Error("a data record has an unknown leader identifier");
    }
    leader.baseAddress = Digits(bytes.substr(12, 5), "base address of the field area");
    leader.lengthSize = Digits(bytes.substr(20, 1), "size of the field length");
    leader.positionSize = Digits(bytes.substr(21, 1), "size of the field position");
    leader.tagSize = Digits(bytes.substr(23, 1), "size of the field tag");
    // Digits refuses an empty text, and a zero sum of the sizes would divide by zero in
    // ParseDirectory.
    if (leader.lengthSize == 0 || leader.positionSize == 0 || leader.tagSize == 0)
        throw Error("the leader gives a directory entry of size 0");
    // The directory and its terminator lie between the leader and the field area, which
    // lies inside the record.
    if (leader.recordLength < kLeaderBytes + 1 || leader.baseAddress < kLeaderBytes + 1 ||
        leader.baseAddress > leader.recordLength)
        throw Error("the leader's record length or base address is out of range");
    return leader;
}

std::vector<DirectoryEntry> ParseDirectory(std::string_view record, const Leader &leader) {
    if (record.size() != leader.recordLength)
        throw Error("the record does not have the length its leader gives");
    const size_t entrySize = leader.tagSize + leader.lengthSize + leader.positionSize;
    // In range because ParseLeader demands a base address of at least 25 and no more than the
    // record length.
    const size_t directoryEnd = leader.baseAddress - 1; // the directory's terminator
    if (record[directoryEnd] != kFieldTerminator)
        throw Error("the directory does not end where the field area begins");
    const size_t directoryBytes = directoryEnd - kLeaderBytes;
    // With tag, length and position sizes 4, 3 and 4 an entry takes 11 bytes. A base address of 47
    // then leaves 46 - 24 = 22 bytes, which is two entries.
    if (directoryBytes % entrySize != 0)
        throw Error("the directory does not hold whole entries");
    const size_t areaSize = leader.recordLength - leader.baseAddress;
    std::vector<DirectoryEntry> entries(directoryBytes / entrySize);
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string_view entry = record.substr(kLeaderBytes + i * entrySize, entrySize);
        DirectoryEntry &e = entries[i];
        e.tag = std::string(entry.substr(0, leader.tagSize));
        e.length = Digits(entry.substr(leader.tagSize, leader.lengthSize), "field length");
        e.position = Digits(entry.substr(leader.tagSize + leader.lengthSize, leader.positionSize),
                            "field position");
        // Position is tested first so that the subtraction cannot wrap, and position + length is
        // never formed. A length of 0 is refused because the length includes the field's
        // terminator.
        if (e.length == 0 || e.position > areaSize || e.length > areaSize - e.position)
            throw Error("the directory entry of field " + e.tag +
                        " points outside its record");
    }
    return entries;
}

} // namespace iso8211
