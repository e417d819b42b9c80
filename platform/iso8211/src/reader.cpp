// The reader: the descriptive record once, then the data records one by one.
#include "iso8211/iso8211.h"

#include "definition.h"
#include "leader.h"

#include <cstring>

namespace iso8211 {

constexpr size_t kReadBuffer = 1 << 16;

// What is needed to cut a record into fields. Next fills one from each record's own leader and
// directory until a record asks for reuse, and keeps that one in reused_.
struct Reader::Layout {
    Leader leader;
    std::vector<DirectoryEntry> entries;
};

// The definitions are read here, so a reader that was constructed is ready for Next, and a damaged
// descriptive record throws from the constructor. The buffer has to be set before the first read,
// as setvbuf requires.
Reader::Reader(const std::string &path, ConverterTable converters)
    : path_(path), file_(std::fopen(path.c_str(), "rb")), converters_(std::move(converters)) {
    if (!file_)
        throw Error("cannot open " + path);
    // Records are read one by one; a larger buffer saves a system call per record.
    std::setvbuf(file_.get(), nullptr, _IOFBF, kReadBuffer);
    ReadDescriptiveRecord();
}

// Defaulted where Layout is a complete type, which deleting the one held by reused_ needs.
Reader::~Reader() = default;

namespace {

// Reads exactly size bytes; false at the end of the file before the first byte, Error when
// the file ends inside them.
bool ReadExactly(std::FILE *file, char *into, size_t size, const std::string &path) {
    const size_t got = std::fread(into, 1, size, file);
    if (got == size)
        return true;
    // Without the feof test a read error on the first byte would pass for the normal end of the
    // file.
    if (got == 0 && std::feof(file))
        return false;
    throw Error(path + " ends inside a record");
}

} // namespace

// The leader is read alone because it gives the length of the rest. It is kept at the front of
// buffer_, so the offsets that ParseDirectory uses count from the start of the record.
void Reader::ReadDescriptiveRecord() {
    char leaderBytes[kLeaderBytes];
    if (!ReadExactly(file_.get(), leaderBytes, kLeaderBytes, path_))
        throw Error(path_ + " is empty");
    const Leader leader = ParseLeader(std::string_view(leaderBytes, kLeaderBytes), true);
    buffer_.assign(leaderBytes, kLeaderBytes);
    // ParseLeader has made sure that recordLength exceeds the leader, so the subtraction below
    // cannot wrap.
    buffer_.resize(leader.recordLength);
    if (!ReadExactly(file_.get(), buffer_.data() + kLeaderBytes,
                     leader.recordLength - kLeaderBytes, path_))
        throw Error(path_ + " ends inside its descriptive record");
    const std::string_view record(buffer_);
    for (const DirectoryEntry &e : ParseDirectory(record, leader)) {
        FieldDefinition d =
            ParseDefinition(e.tag, record.substr(leader.baseAddress + e.position, e.length),
                            leader.fieldControlLength, converters_);
        // When two entries share a tag, the later definition replaces the earlier one.
        definitions_.insert_or_assign(e.tag, std::move(d));
    }
}

const FieldDefinition &Reader::DefinitionOf(std::string_view tag) const {
    auto it = definitions_.find(tag);
    if (it == definitions_.end())
        throw Error("field " + std::string(tag) + " is not defined in " + path_);
    return it->second;
}

// Reads one record into buffer_ and parses its fields in directory order. False means that the
// file ended between two records; an end inside one is an Error. After an Error the record may be
// partly overwritten.
bool Reader::Next(Record *record) {
    const Layout *layout = reused_.get();
    Layout own;
    if (layout) {
        // The field area only, laid out as the record that is reused.
        const size_t area = layout->leader.recordLength - layout->leader.baseAddress;
        // Blanks stand in for the leader and directory that this record does not have, so the
        // reused positions, counted from the base address, hold unchanged.
        buffer_.assign(layout->leader.baseAddress, ' ');
        buffer_.resize(layout->leader.recordLength);
        if (!ReadExactly(file_.get(), buffer_.data() + layout->leader.baseAddress, area, path_))
            return false;
    } else {
        char leaderBytes[kLeaderBytes];
        if (!ReadExactly(file_.get(), leaderBytes, kLeaderBytes, path_))
            return false;
        own.leader = ParseLeader(std::string_view(leaderBytes, kLeaderBytes), false);
        buffer_.assign(leaderBytes, kLeaderBytes);
        buffer_.resize(own.leader.recordLength);
        if (!ReadExactly(file_.get(), buffer_.data() + kLeaderBytes,
                         own.leader.recordLength - kLeaderBytes, path_))
            throw Error(path_ + " ends inside a record");
        own.entries = ParseDirectory(buffer_, own.leader);
        layout = &own;
    }

    const std::string_view bytes(buffer_);
    const size_t base = layout->leader.baseAddress;
    // Fields already in the record are kept and overwritten, so their storage serves the next
    // record too.
    record->fields.resize(layout->entries.size());
    for (size_t i = 0; i < layout->entries.size(); ++i) {
        const DirectoryEntry &e = layout->entries[i];
        ParseField(DefinitionOf(e.tag), bytes.substr(base + e.position, e.length),
                   &record->fields[i]);
    }
    // Must follow the loop, because layout still points to own and the move empties it. Once
    // reused_ is set, each later call takes the branch without a leader.
    if (!reused_ && own.leader.identifier == 'R')
        reused_ = std::make_unique<Layout>(std::move(own));
    return true;
}

// Cuts the field's data into subfields by one of three walks: repeated groups of fixed size,
// repeated groups with a delimited subfield, or a single group. The existing subfields are
// overwritten in place, and count says how many are valid at the end.
void Reader::ParseField(const FieldDefinition &d, std::string_view data, Field *field) const {
    if (!data.empty() && data.back() == kFieldTerminator)
        data.remove_suffix(1);
    field->mnemonic.assign(d.tag);
    field->name.assign(d.name);
    size_t count = 0;
    size_t at = 0;
    // Takes one value at the position at and moves past it. It keeps at no greater than
    // data.size(), so the subtraction in the width test cannot wrap.
    auto take = [&](const SubfieldSpec &spec) {
        std::string_view value;
        if (spec.format.width) {
            if (spec.format.width > data.size() - at)
                throw Error("field " + d.tag + " ends inside subfield " + spec.mnemonic);
            value = data.substr(at, spec.format.width);
            at += spec.format.width;
        } else {
            const char delimiter = spec.format.delimiter ? spec.format.delimiter : kUnitTerminator;
            size_t end = data.find(delimiter, at);
            // The last value needs no delimiter. In "7", unit terminator, "8" the first value ends
            // at 1 and at becomes 2; the second finds no delimiter and runs to the end. Once the
            // data is used up, a delimited subfield is empty while a fixed one throws.
            if (end == std::string_view::npos)
                end = data.size();
            value = data.substr(at, end - at);
            at = end < data.size() ? end + 1 : end;
        }
        if (field->subfields.size() <= count)
            field->subfields.emplace_back();
        Subfield &s = field->subfields[count++];
        s.mnemonic_ = spec.mnemonic;
        s.format_ = spec.format.type;
        s.binary_ = spec.binary;
        s.bytes_ = value;
    };
    if (d.repeating && d.fixedGroupBytes) {
        // Groups of fixed widths (cell values): counted at once, then laid out in one pass.
        if (data.size() % d.fixedGroupBytes != 0)
            throw Error("field " + d.tag + " does not hold whole groups of its subfields");
        // Two subfields of 2 bytes each make a group of 4, so 12 bytes hold 12 / 4 * 2 = 6 values.
        // The check above leaves no remainder, so the loop needs no bounds test for each value.
        const size_t total = data.size() / d.fixedGroupBytes * d.subfields.size();
        if (field->subfields.size() < total)
            field->subfields.resize(total);
        Subfield *s = field->subfields.data();
        for (size_t i = 0; i < total; i += d.subfields.size())
            for (const SubfieldSpec &spec : d.subfields) {
                s->mnemonic_ = spec.mnemonic;
                s->format_ = spec.format.type;
                s->binary_ = spec.binary;
                s->bytes_ = std::string_view(data.data() + at, spec.format.width);
                at += spec.format.width;
                ++s;
            }
        count = total;
    } else if (d.repeating) {
        // Whole groups of the subfields until the field's data is used up; every group takes
        // at least one byte while data is left, so the walk ends.
        while (at < data.size())
            for (const SubfieldSpec &spec : d.subfields)
                take(spec);
    } else {
        for (const SubfieldSpec &spec : d.subfields)
            take(spec);
    }
    // Drops the subfields left over from an earlier, longer field in the same slot.
    field->subfields.resize(count);
}

} // namespace iso8211
