// The ISO 8211 reader over modules written by the tests' writer: descriptive records, format
// controls with repeats, repeating fields, reused directories, every binary format, the
// accessors' refusals and damaged files.
#include "iso8211/iso8211.h"

#include "iso8211_writer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ovtest::IsoBigEndian;
using ovtest::IsoDelimited;
using ovtest::Iso8211Definition;
using ovtest::Iso8211Module;

// Gives each test a directory of its own and a way from module bytes to parsed records through a
// real file, since the reader takes a path.
class Iso8211Test : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run in parallel out of each other's
        // files.
        dir_ = fs::temp_directory_path() /
               ("iso8211_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted run with the same process id may have left.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Write(const std::string &bytes) {
        const std::string path = (dir_ / "MODULE.DDF").string();
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a reader opens the path. Each call overwrites the previous module.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Every record of the file.
    std::vector<iso8211::Record> ReadAll(const std::string &bytes,
                                         iso8211::ConverterTable converters = {}) {
        iso8211::Reader reader(Write(bytes), std::move(converters));
        std::vector<iso8211::Record> records;
        // One record serves all the calls on purpose, so each test that uses ReadAll also runs the
        // reuse of fields and subfields.
        iso8211::Record r;
        while (reader.Next(&r))
            records.push_back(r);
        return records;
    }

    fs::path dir_;
};

// Covers fixed and delimited values in one field, a repeating field, and a second record that is
// shorter than the first.
TEST_F(Iso8211Test, ReadsFieldsAndSubfieldsInOrder) {
    Iso8211Module m({{"IDEN", "Identification", "MODN!RCID!TITL!SCAL", "(A(4),I(6),A,R)"},
                     {"PNTS", "Points", "*X!Y", "(2R)"}});
    // The integer fills its six bytes with leading blanks, and the real has both a blank and an
    // exponent, so the trimming and the number parsing are tested too.
    m.Add({{"IDEN", "IDEN    12" + IsoDelimited("A TITLE") + IsoDelimited(" 2.5E3")},
           {"PNTS", IsoDelimited("1.5") + IsoDelimited("-2") + IsoDelimited("3") +
                        IsoDelimited("4.25")}});
    // The last value has no unit terminator and must still be read, up to the end of the field.
    m.Add({{"PNTS", IsoDelimited("7") + "8"}});
    const auto records = ReadAll(m.Bytes());
    ASSERT_EQ(records.size(), 2u);

    const iso8211::Record &first = records[0];
    // Three fields although two were added: the writer puts the record number first, as field
    // 0001. That is why the tests find their own field at index 1.
    ASSERT_EQ(first.fields.size(), 3u);
    EXPECT_EQ(first.fields[0].mnemonic, "0001");
    EXPECT_EQ(first.fields[0].subfields.at(0).Integer(), 1);
    const iso8211::Field &iden = first.fields[1];
    EXPECT_EQ(iden.mnemonic, "IDEN");
    EXPECT_EQ(iden.name, "Identification");
    ASSERT_EQ(iden.subfields.size(), 4u);
    EXPECT_EQ(iden.subfields[0].Mnemonic(), "MODN");
    EXPECT_EQ(iden.subfields[0].Text(), "IDEN");
    EXPECT_EQ(iden.subfields[1].Format(), 'I');
    EXPECT_EQ(iden.subfields[1].Integer(), 12);
    EXPECT_EQ(iden.subfields[2].Text(), "A TITLE");
    EXPECT_DOUBLE_EQ(iden.subfields[3].Real(), 2500);

    const iso8211::Field &points = first.fields[2];
    EXPECT_EQ(points.name, "Points");
    // The descriptor names two subfields and the data holds four values, so the pair X, Y comes
    // twice.
    ASSERT_EQ(points.subfields.size(), 4u);
    const double expected[] = {1.5, -2, 3, 4.25};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(points.subfields[i].Mnemonic(), i % 2 ? "Y" : "X");
        EXPECT_DOUBLE_EQ(points.subfields[i].Real(), expected[i]);
    }
    // A record read into reused storage holds only its own fields.
    ASSERT_EQ(records[1].fields.size(), 2u);
    // The first record left four subfields in the field storage that is reused; only the two of
    // this record may remain.
    ASSERT_EQ(records[1].fields[1].subfields.size(), 2u);
    EXPECT_DOUBLE_EQ(records[1].fields[1].subfields[1].Real(), 8);
}

// Each case is one non-repeating field, so the number of values equals the number of mnemonics and
// shows directly how the controls were expanded.
TEST_F(Iso8211Test, FormatControlsWithRepeatsAndGroups) {
    struct Case {
        const char *descriptor, *formats, *data;
        // The expected raw bytes of each subfield, compared before any conversion. In the third
        // case the list expands to two items with its last group at index 1, so the subfields C, D
        // and E all take I(2).
        std::vector<std::string> values;
    } cases[] = {
        {"A!B!C", "(A(2),2I(3))", "xy012345", {"xy", "012", "345"}},
        {"A!B!C!D", "(A,3(I(1)))", "q\x1f" "123", {"q", "1", "2", "3"}},
        // A list shorter than the subfields repeats its last group.
        {"A!B!C!D!E", "(A(1),(I(2)))", "k11223344", {"k", "11", "22", "33", "44"}},
        {"A!B", "(A(,),A)", "left,right", {"left", "right"}},
        {"A!B", "( A , I )", "t\x1f" "9", {"t", "9"}},
        {"A!B!C", "(2(A(1)),A(2))", "abcd", {"a", "b", "cd"}},
    };
    for (const Case &c : cases) {
        Iso8211Module m({{"TEST", "Test", c.descriptor, c.formats}});
        m.Add({{"TEST", c.data}});
        const auto records = ReadAll(m.Bytes());
        ASSERT_EQ(records.size(), 1u) << c.formats;
        const auto &subfields = records[0].fields.at(1).subfields;
        ASSERT_EQ(subfields.size(), c.values.size()) << c.formats;
        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_EQ(subfields[i].Bytes(), c.values[i]) << c.formats << " #" << i;
    }
}

// The values are chosen so that a wrong byte order, a missing sign extension or a sign applied to
// an unsigned format changes the result. The signed and unsigned 24-bit cases share the same bytes
// and must give -2 and 16777214.
TEST_F(Iso8211Test, EveryBinaryFormatIsBigEndian) {
    using F = iso8211::BinaryFormat;
    struct Case {
        const char *name;
        F format;
        int bits;
        std::string bytes;
        double value;
    } cases[] = {
        {"BI8", F::BI8, 8, IsoBigEndian(0xFF, 1), -1},
        {"BI16", F::BI16, 16, IsoBigEndian(0x8001, 2), -32767},
        {"BI24", F::BI24, 24, IsoBigEndian(0xFFFFFE, 3), -2},
        {"BI32", F::BI32, 32, IsoBigEndian(0x80000000u, 4), -2147483648.0},
        {"BUI8", F::BUI8, 8, IsoBigEndian(0xFF, 1), 255},
        {"BUI16", F::BUI16, 16, IsoBigEndian(0x1234, 2), 0x1234},
        {"BUI24", F::BUI24, 24, IsoBigEndian(0xFFFFFE, 3), 0xFFFFFE},
        {"BUI32", F::BUI32, 32, IsoBigEndian(0xFFFFFFFFu, 4), 4294967295.0},
        {"BFP32", F::BFP32, 32, ovtest::IsoFloat32(-12.5f), -12.5},
        {"BFP64", F::BFP64, 64, ovtest::IsoFloat64(1e300), 1e300},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(iso8211::BinaryFormatNamed(c.name), c.format);
        // The file gives only the width in bits. Which format it is comes from the converter
        // table, under the mnemonic ELEVATION.
        Iso8211Module m({{"CVLS", "Cell Values", "*ELEVATION",
                          "(B(" + std::to_string(c.bits) + "))", "2500;&"}});
        // Two values make the repeating walk over fixed groups run more than once, and the check
        // is made on the second one.
        m.Add({{"CVLS", c.bytes + c.bytes}});
        const auto records = ReadAll(m.Bytes(), {{"ELEVATION", c.format}});
        const auto &subfields = records.at(0).fields.at(1).subfields;
        ASSERT_EQ(subfields.size(), 2u) << c.name;
        EXPECT_EQ(subfields[1].Binary(), c.format);
        EXPECT_DOUBLE_EQ(subfields[1].Number(), c.value) << c.name;
    }
    // Names must match in full and in case; a format control is not a format name.
    EXPECT_EQ(iso8211::BinaryFormatNamed("bi16"), F::None);
    EXPECT_EQ(iso8211::BinaryFormatNamed("B(16)"), F::None);
}

// Values are converted only when an accessor is called, so the module itself reads without error
// and each refusal can be tested on its own.
TEST_F(Iso8211Test, AccessorsRefuseOtherFormatsAndMissingValues) {
    Iso8211Module m({{"TEST", "Test", "T!N!R!E!V!B", "(A,I,R,I,R,B(16))"}});
    // In order: plain text, a number with a trailing letter, a real with two points, blanks only,
    // an empty value, and a binary value of two bytes.
    m.Add({{"TEST", IsoDelimited("text") + IsoDelimited("12x") + IsoDelimited("1.5.2") +
                        IsoDelimited("   ") + IsoDelimited("") + IsoBigEndian(7, 2)}});
    // BI32 needs four bytes while B(16) gives two, so Number must refuse the last subfield.
    const auto records = ReadAll(m.Bytes(), {{"B", iso8211::BinaryFormat::BI32}});
    const auto &s = records.at(0).fields.at(1).subfields;
    ASSERT_EQ(s.size(), 6u);
    EXPECT_THROW(s[0].Integer(), iso8211::Error);
    EXPECT_THROW(s[0].Real(), iso8211::Error);
    EXPECT_THROW(s[0].Number(), iso8211::Error);
    EXPECT_THROW(s[1].Integer(), iso8211::Error);
    EXPECT_THROW(s[1].Text(), iso8211::Error);
    EXPECT_THROW(s[2].Real(), iso8211::Error);
    EXPECT_THROW(s[3].Integer(), iso8211::Error);
    EXPECT_THROW(s[4].Real(), iso8211::Error);
    // A converter whose width is not the subfield's, and a binary subfield without one.
    EXPECT_THROW(s[5].Number(), iso8211::Error);
    // The same module without converters: the subfield has its bytes but no format to read them
    // in.
    const auto plain = ReadAll(m.Bytes());
    EXPECT_THROW(plain.at(0).fields.at(1).subfields.at(5).Number(), iso8211::Error);
}

// After a record marked 'R' the reader expects no more leaders or directories, only field areas.
TEST_F(Iso8211Test, ARecordThatAsksForReuseLendsItsDirectory) {
    Iso8211Module m({{"CVLS", "Cell Values", "*E", "(I(2))"}});
    m.AddRaw(ovtest::Iso8211Record('R', {{"0001", "000001"}, {"CVLS", "1122"}}));
    // The following records are field areas of the same length only.
    m.AddRaw(std::string("000002") + ovtest::kIsoFieldTerminator + "3344" +
             ovtest::kIsoFieldTerminator);
    const auto records = ReadAll(m.Bytes());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].fields.at(0).subfields.at(0).Integer(), 2);
    EXPECT_EQ(records[1].fields.at(1).subfields.at(1).Integer(), 44);
}

// Each case damages one thing in a module that otherwise reads, and expects iso8211::Error rather
// than another exception or a wrong result.
TEST_F(Iso8211Test, DamagedFilesRaiseErrors) {
    Iso8211Module m({{"TEST", "Test", "A!B", "(A(3),I(2))"}});
    m.Add({{"TEST", "abc12"}});
    const std::string sound = m.Bytes();
    // The first five bytes of a module are the length of the descriptive record, which is where
    // the data record begins.
    const std::string ddr = sound.substr(0, std::stoul(sound.substr(0, 5)));
    const std::string record = sound.substr(ddr.size());

    // Rewrites the length and position of one directory entry, padded with zeros to the column
    // widths so that the rest of the record does not move.
    auto withEntry = [&](const std::string &rec, size_t index, size_t length, size_t position) {
        std::string r = rec;
        const auto e = ovtest::Iso8211EntryAt(r, index);
        std::string len = std::to_string(length), pos = std::to_string(position);
        r.replace(e.entryStart + e.tagSize, e.lengthSize,
                  std::string(e.lengthSize - len.size(), '0') + len);
        r.replace(e.entryStart + e.tagSize + e.lengthSize, e.positionSize,
                  std::string(e.positionSize - pos.size(), '0') + pos);
        return r;
    };
    // Replaces the five digits of the record length. The new text must also have five characters,
    // or everything behind it would shift.
    auto withLength = [](std::string rec, const std::string &length) {
        rec.replace(0, 5, length);
        return rec;
    };
    // Some cases fail in the leader, some in the directory and some only in the field. With length
    // 4 at position 7, for instance, the entry lies inside its record, but A(3) leaves one byte
    // where I(2) needs two.
    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"an empty file", ""},
        {"a data record first", record},
        {"a directory entry past the end of the record", ddr + withEntry(record, 1, 9, 7)},
        {"a descriptive entry past its record", withEntry(ddr, 2, 40, 60) + record},
        {"a leader length beyond the file", ddr + withLength(record, "99999")},
        {"a descriptive length beyond the file", withLength(ddr, "09999") + record},
        {"a leader length below the leader", ddr + withLength(record, "00010")},
        {"a length that is no number", ddr + withLength(record, "00a12")},
        {"a record cut short", ddr + record.substr(0, record.size() - 3)},
        {"a fixed subfield beyond its field", ddr + withEntry(record, 1, 4, 7)},
        {"an undefined tag", ddr + [&] {
             std::string r = record;
             // The new tag has the same four characters' length, so the directory stays whole and
             // only the lookup of the definition fails.
             r.replace(ovtest::Iso8211EntryAt(r, 1).entryStart, 4, "NONE");
             return r;
         }()},
    };
    for (const Case &c : cases) {
        EXPECT_THROW(ReadAll(c.bytes), iso8211::Error) << c.what;
    }
    // A file that cannot be opened throws from the constructor, before any read.
    EXPECT_THROW(iso8211::Reader((dir_ / "absent.ddf").string()), iso8211::Error);

    // The closing bracket of the list is missing. Format controls are parsed with the descriptive
    // record, so this and the next two modules fail without any data record.
    Iso8211Module badFormats({{"TEST", "Test", "A!B", "(A(3),I(2)"}});
    EXPECT_THROW(ReadAll(badFormats.Bytes()), iso8211::Error);
    // 12 bits are not whole bytes.
    Iso8211Module oddBits({{"TEST", "Test", "A", "(B(12))"}});
    EXPECT_THROW(ReadAll(oddBits.Bytes()), iso8211::Error);
    // The inner group expands to 9999 items. Six copies make 59994, and the seventh would pass the
    // limit of 65536, so the parser stops there.
    Iso8211Module explosion({{"TEST", "Test", "A", "(9999(9999(A)))"}});
    EXPECT_THROW(ReadAll(explosion.Bytes()), iso8211::Error);
}

// Every prefix of a sound module is either read as far as it goes or refused; none is read
// outside what the file holds.
TEST_F(Iso8211Test, EveryCutOfAModuleReadsOrRaises) {
    // One field of delimited values and one of fixed binary groups, so that the cuts fall into
    // both kinds of data.
    Iso8211Module m({{"PNTS", "Points", "*X!Y", "(R,R)"},
                     {"CVLS", "Cell Values", "*E", "(B(16))", "2500;&"}});
    m.Add({{"PNTS", IsoDelimited("1") + IsoDelimited("2")}, {"CVLS", IsoBigEndian(5, 2)}});
    m.Add({{"CVLS", IsoBigEndian(6, 2) + IsoBigEndian(7, 2)}});
    const std::string bytes = m.Bytes();
    size_t read = 0;
    // The upper bound is included: the last turn reads the whole module and its count is the one
    // checked after the loop.
    for (size_t n = 0; n <= bytes.size(); ++n) {
        try {
            // A cut exactly between two records is a normal end of the file and gives fewer
            // records without an Error.
            read = ReadAll(bytes.substr(0, n), {{"E", iso8211::BinaryFormat::BI16}}).size();
        } catch (const iso8211::Error &) {
            // Clears the count of an earlier cut, so the final check cannot pass on an old value
            // if the whole module is refused.
            read = 0;
        }
    }
    EXPECT_EQ(read, 2u);
}

} // namespace
