/*
 * Assembles ISO 8211 records, and modules made of them, as byte strings. Iso8211Record joins the
 * fields into one area, derives the directory from their lengths and positions, and puts the
 * leader in front. Iso8211Module collects data records through Add, and Bytes sets the descriptive
 * record before them. The remaining functions encode single values for use as field data.
 */
#include "iso8211_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ovtest {

namespace {

size_t DigitsOf(size_t n) {
    size_t d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

// Pads with zeros on the left, 42 in width 5 giving 00042. A number wider than width is not cut
// and would shift whatever follows it.
std::string Number(size_t n, size_t width) {
    std::string s = std::to_string(n);
    return std::string(width > s.size() ? width - s.size() : 0, '0') + s;
}

} // namespace

std::string Iso8211Record(char identifier, const std::vector<Iso8211Field> &fields) {
    std::string area;
    std::vector<std::pair<size_t, size_t>> spans;
    for (const Iso8211Field &f : fields) {
        // The length includes the terminator and the position counts from the start of the area:
        // data of 6 and 10 characters gives (7, 0) and (11, 7).
        spans.emplace_back(f.data.size() + 1, area.size());
        area += f.data;
        area += kIsoFieldTerminator;
    }
    size_t maxLength = 1, maxPosition = 1;
    for (auto [length, position] : spans) {
        maxLength = std::max(maxLength, length);
        maxPosition = std::max(maxPosition, position);
    }
    const size_t lengthSize = DigitsOf(maxLength), positionSize = DigitsOf(maxPosition);
    // The leader has room for one tag size, taken from the first field, so all tags of a record
    // must be equally long.
    const size_t tagSize = fields.empty() ? 4 : fields[0].tag.size();
    std::string directory;
    for (size_t i = 0; i < fields.size(); ++i)
        directory += fields[i].tag + Number(spans[i].first, lengthSize) +
                     Number(spans[i].second, positionSize);
    directory += kIsoFieldTerminator;
    // The leader is 24 characters. Two fields with 4-character tags and spans (7, 0) and (11, 7)
    // need entries of 4 + 2 + 1, so the directory takes 15 with its terminator, base is 39 and
    // length 57.
    const size_t base = 24 + directory.size();
    const size_t length = base + area.size();
    const bool descriptive = identifier == 'L';
    std::string leader = Number(length, 5);
    leader += descriptive ? '3' : ' ';
    leader += identifier;
    leader += descriptive ? "E1 06" : "     ";
    leader += Number(base, 5);
    leader += descriptive ? " ! " : "   ";
    leader += std::to_string(lengthSize) + std::to_string(positionSize) + "0" +
              std::to_string(tagSize);
    return leader + directory + area;
}

// Reads the sizes back from the leader's last digits so that a test can find an entry to alter.
// With sizes 4, 2 and 1, entry 1 starts at 24 + 7 = 31. The index is not checked against the
// directory.
Iso8211EntryLayout Iso8211EntryAt(const std::string &record, size_t index) {
    Iso8211EntryLayout e{};
    e.lengthSize = size_t(record[20] - '0');
    e.positionSize = size_t(record[21] - '0');
    e.tagSize = size_t(record[23] - '0');
    e.entryStart = 24 + index * (e.tagSize + e.lengthSize + e.positionSize);
    return e;
}

Iso8211Module::Iso8211Module(std::vector<Iso8211Definition> definitions)
    : definitions_(std::move(definitions)) {}

void Iso8211Module::Add(std::vector<Iso8211Field> fields) {
    // Numbers the records from 000001 in the order they are added, so callers do not pass a 0001
    // field themselves.
    fields.insert(fields.begin(), Iso8211Field{"0001", Number(records_.size() + 1, 6)});
    records_.push_back(Iso8211Record('D', fields));
}

std::string Iso8211Module::Bytes() const {
    std::vector<Iso8211Field> ddr;
    ddr.push_back({"0000", "0000;&TEST MODULE"});
    ddr.push_back({"0001", std::string("0100;&DDF RECORD IDENTIFIER") + kIsoUnitTerminator +
                               kIsoUnitTerminator + "(I(6))"});
    for (const Iso8211Definition &d : definitions_)
        ddr.push_back({d.tag, d.controls + d.name + kIsoUnitTerminator + d.descriptor +
                                  kIsoUnitTerminator + d.formats});
    std::string bytes = Iso8211Record('L', ddr);
    for (const std::string &r : records_)
        bytes += r;
    return bytes;
}

std::string IsoDelimited(std::string_view value) {
    return std::string(value) + kIsoUnitTerminator;
}

// Puts the lowest byte last: 0x0102 in two bytes gives 01 02. Higher bytes that do not fit are
// dropped, and bytes may be at most 8 because of the shift.
std::string IsoBigEndian(uint64_t value, size_t bytes) {
    std::string s(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i)
        s[bytes - 1 - i] = char((value >> (8 * i)) & 0xFF);
    return s;
}

std::string IsoFloat32(float value) {
    // Copies the bit pattern instead of converting the number, so 1.0f becomes 3F 80 00 00.
    uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    return IsoBigEndian(word, 4);
}

std::string IsoFloat64(double value) {
    uint64_t word;
    std::memcpy(&word, &value, sizeof word);
    return IsoBigEndian(word, 8);
}

} // namespace ovtest
