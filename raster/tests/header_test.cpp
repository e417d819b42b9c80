// Header tests of both kinds on synthetic files: what opens, what is refused and why.
#include "classified_display.h"
#include "grid_fixtures.h"
#include "numeric_display.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace fixtures;
using ovraster::GridFile;
using ovraster::HeaderCheck;
using ovraster::TestCategory;

namespace {

// Returns the verdict of the header test alone, without the plug-in's entry points. The null
// header means that only the verdict is wanted. A file that cannot be opened is reported here,
// apart from the reason the caller compares.
HeaderCheck NumericCheck(const std::string &path) {
    GridFile file;
    EXPECT_TRUE(file.Open(path.c_str()));
    return ovraster::TestNumericHeader(file, nullptr);
}

// Runs the two stages in order, because the dictionary check works from the header that the first
// stage fills in. A header that fails returns at once, so its reason is not replaced by one from
// the dictionary.
HeaderCheck ClassifiedCheck(const std::string &path) {
    GridFile file;
    EXPECT_TRUE(file.Open(path.c_str()));
    ovraster::ClassifiedHeader header;
    HeaderCheck check = ovraster::TestClassifiedHeader(file, &header);
    if (!check.Passed())
        return check;
    ovraster::DictionaryMeasure measure;
    return ovraster::CheckDictionary(file, header, &measure);
}

// Asks the same question through the entry points, as the host would. A display that did open is
// closed again when it leaves scope, so the file can be rewritten for the next case.
bool Opens(const std::string &path) {
    Display display;
    return display.Open(path);
}

TEST(Header, IssueCases) {
    Scratch scratch;
    // A valid 2 x 2 numeric version 2.0 file opens.
    EXPECT_TRUE(Opens(scratch.Write("valid.grd", NumericBytes({}))));

    // One byte shorter than its header and cells cannot (the trailer is not needed).
    Bytes shortFile = NumericBytes({});
    // The header takes 1024 bytes and the 2 x 2 cells 2 bytes each, so 1032 are needed and 1031
    // are left.
    shortFile.resize(1024 + 4 * 2 - 1);
    EXPECT_FALSE(Opens(scratch.Write("short.grd", shortFile)));
    // Growing back to 1032 adds a zero byte, which is what the last code held before the cut.
    shortFile.resize(1024 + 4 * 2);
    EXPECT_TRUE(Opens(scratch.Write("exact.grd", shortFile)));

    // 65 inflections cannot.
    NumericSpec many;
    // Only the count is changed; the list of inflections stays empty, so it is the number in the
    // header that has to be refused.
    many.inflectionCount = 65;
    EXPECT_EQ(NumericCheck(scratch.Write("65.grd", NumericBytes(many))).reason,
              ovraster::kReasonInflections);
    EXPECT_FALSE(Opens(scratch.Path("65.grd")));

    // A numeric file with a classified data kind cannot.
    NumericSpec classifiedKind;
    classifiedKind.dataKind = 2;
    EXPECT_EQ(NumericCheck(scratch.Write("kind.grd", NumericBytes(classifiedKind))).reason,
              ovraster::kReasonDataKind);
    EXPECT_FALSE(Opens(scratch.Path("kind.grd")));

    // 256 classes with one-byte cells cannot, with two-byte cells can.
    ClassifiedSpec classes;
    // The indices start at 1 and rise by one, so the dictionary is in order and the number of
    // classes is all that can be wrong with it.
    for (uint16_t i = 1; i <= 256; ++i)
        classes.classes.push_back({i, {1, 2, 3}, "c"});
    classes.dataKind = 0x02;
    std::string oneByte = scratch.Write("256-8.grc", ClassifiedBytes(classes));
    EXPECT_EQ(ClassifiedCheck(oneByte).reason, ovraster::kReasonDictionaryTooLarge);
    EXPECT_FALSE(Opens(oneByte));
    classes.dataKind = 0;
    EXPECT_TRUE(Opens(scratch.Write("256-16.grc", ClassifiedBytes(classes))));
}

TEST(Header, RefusesWhatIsNoGridAtAll) {
    Scratch scratch;
    // The right tag in a file one byte short of the 1024-byte header.
    Bytes small(1023, 0);
    std::memcpy(small.data(), "DOZE1", 5);
    EXPECT_EQ(OV_NUMBERED_ENTRY(102)(scratch.Write("small.grd", small).c_str()), 0);
    Bytes other = NumericBytes({});
    // Turns the tag into "DOZE2", which is neither the numeric nor the classified one. The verdict
    // is then kNotThisKind, not a failed check.
    other[4] = '2';
    EXPECT_EQ(OV_NUMBERED_ENTRY(102)(scratch.Write("other.grd", other).c_str()), 0);
    EXPECT_EQ(NumericCheck(scratch.Path("other.grd")).category, TestCategory::kNotThisKind);
    // Path only builds the name; nothing was written under it.
    EXPECT_EQ(OV_NUMBERED_ENTRY(102)(scratch.Path("none.grd").c_str()), 0);
    EXPECT_EQ(OV_NUMBERED_ENTRY(102)(scratch.Path("").c_str()), 0); // a folder
}

// One row of the table below. The change works on the spec before the bytes are made, the patch on
// the finished bytes, for damage a spec cannot express; either may be null. A passing case has
// reason 0.
struct NumericCase {
    const char *name;
    std::function<void(NumericSpec &)> change;
    std::function<void(Bytes &)> patch; // applied to the written bytes
    TestCategory category;
    uint8_t reason;
};

// Each case starts from a valid 2 x 2 file and expects one reason. Where a file breaks two rules
// the reason shows which is checked first: a file that is not square and also cut to 1030 bytes
// must give 10 (size), not 7 (squareness).
TEST(Header, NumericChecksInOrder) {
    // Comparisons with NaN are false, so a test written as zmax < zmin would let this file pass.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The extents run between cell centres: 2 columns over 0..1 make cells of 1, and xmax = 2
    // makes them 2 wide but 1 high. The last case patches the two dimensions at offset 9, since a
    // spec of that size would make NumericBytes write 65535 * 65535 * 2 bytes, over 8 GB.
    const NumericCase cases[] = {
        {"valid", nullptr, nullptr, TestCategory::kPass, 0},
        {"one column", [](NumericSpec &s) { s.ncols = 1; }, nullptr, TestCategory::kFailsCheck, 4},
        {"one row", [](NumericSpec &s) { s.nrows = 1; }, nullptr, TestCategory::kFailsCheck, 4},
        {"zmax below zmin", [](NumericSpec &s) { s.zmin = 5, s.zmax = 4; }, nullptr,
         TestCategory::kFailsCheck, 5},
        {"z not a number", [=](NumericSpec &s) { s.zmax = nan; }, nullptr,
         TestCategory::kFailsCheck, 5},
        {"zmin equals zmax", [](NumericSpec &s) { s.zmin = s.zmax = 3; }, nullptr,
         TestCategory::kPass, 0},
        {"xmax = xmin", [](NumericSpec &s) { s.xmax = 0, s.ymax = 0; }, nullptr,
         TestCategory::kFailsCheck, 6},
        {"ymax < ymin", [](NumericSpec &s) { s.ymax = -1; }, nullptr, TestCategory::kFailsCheck, 6},
        {"data kind 2", [](NumericSpec &s) { s.dataKind = 2; }, nullptr, TestCategory::kFailsCheck,
         11},
        {"65 inflections", [](NumericSpec &s) { s.inflectionCount = 65; }, nullptr,
         TestCategory::kFailsCheck, 9},
        {"64 inflections", [](NumericSpec &s) { s.inflectionCount = 64; }, nullptr,
         TestCategory::kPass, 0},
        {"old version, any data kind", [](NumericSpec &s) { s.version = 1.0f, s.dataKind = 7; },
         nullptr, TestCategory::kPass, 0},
        {"old version ignores the inflection count",
         [](NumericSpec &s) { s.version = 1.5f, s.inflectionCount = 900; }, nullptr,
         TestCategory::kPass, 0},
        {"4-byte codes need their bytes", [](NumericSpec &s) { s.dataKind = 1; },
         [](Bytes &b) { b.resize(1024 + 16 - 1); }, TestCategory::kFailsCheck, 10},
        {"shade bytes need their bytes",
         [](NumericSpec &s) {
             // Storing shades sets OV_DISPLAY_SHADE_STORED, so the file needs 1024 + 8 + 4 = 1036
             // bytes; the patch leaves 1035.
             s.shades = {1, 2, 3, 4};
         },
         [](Bytes &b) { b.resize(1024 + 8 + 3); }, TestCategory::kFailsCheck, 10},
        {"not square", [](NumericSpec &s) { s.xmax = 2; }, nullptr, TestCategory::kFailsCheck, 7},
        {"square to 1e-11",
         [](NumericSpec &s) { s.ncols = 3, s.nrows = 3, s.xmax = 2, s.ymax = 2 * (1 + 1e-11); },
         nullptr, TestCategory::kPass, 0},
        {"square to 1e-9 only",
         [](NumericSpec &s) { s.ncols = 3, s.nrows = 3, s.xmax = 2, s.ymax = 2 * (1 + 1e-9); },
         nullptr, TestCategory::kFailsCheck, 7},
        {"size checked before squareness", [](NumericSpec &s) { s.xmax = 2; },
         [](Bytes &b) { b.resize(1030); }, TestCategory::kFailsCheck, 10},
        {"65535 x 65535 claimed by a small file", nullptr,
         [](Bytes &b) { std::memset(b.data() + 9, 0xFF, 4); }, TestCategory::kFailsCheck, 10},
    };
    Scratch scratch;
    for (const NumericCase &c : cases) {
        NumericSpec spec;
        if (c.change)
            c.change(spec);
        Bytes bytes = NumericBytes(spec);
        if (c.patch)
            c.patch(bytes);
        HeaderCheck check = NumericCheck(scratch.Write("case.grd", bytes));
        EXPECT_EQ(check.category, c.category) << c.name;
        EXPECT_EQ(check.reason, c.reason) << c.name;
        // The entry points must agree with the direct check: a file opens exactly when its
        // category is kPass.
        EXPECT_EQ(Opens(scratch.Path("case.grd")), c.category == TestCategory::kPass) << c.name;
    }
}

// As NumericCase, but the patch is also given the spec, because the dictionary starts at 1032 for
// 2 x 2 two-byte cells and at 1028 for one-byte cells.
struct ClassifiedCase {
    const char *name;
    std::function<void(ClassifiedSpec &)> change;
    std::function<void(Bytes &, const ClassifiedSpec &)> patch;
    TestCategory category;
    uint8_t reason;
};

TEST(Header, ClassifiedChecksInOrder) {
    // Indices 1 and 4 leave a gap: they have to rise, not to be consecutive.
    auto twoClasses = [](ClassifiedSpec &s) {
        s.classes = {{1, {10, 20, 30}, "one"}, {4, {40, 50, 60}, "four"}};
    };
    const ClassifiedCase cases[] = {
        {"valid", twoClasses, nullptr, TestCategory::kPass, 0},
        {"no classes", nullptr, nullptr, TestCategory::kPass, 0},
        {"version 1", [](ClassifiedSpec &s) { s.version = 1.0f; }, nullptr,
         TestCategory::kFailsCheck, 3},
        {"data kind 0x04", [](ClassifiedSpec &s) { s.dataKind = 0x04; }, nullptr,
         TestCategory::kFailsCheck, 11},
        {"data kind 0x02", [](ClassifiedSpec &s) { s.dataKind = 0x02; }, nullptr,
         TestCategory::kPass, 0},
        {"data kind 0x10", [](ClassifiedSpec &s) { s.dataKind = 0x10; }, nullptr,
         TestCategory::kPass, 0},
        {"data kind 0x12", [](ClassifiedSpec &s) { s.dataKind = 0x12; }, nullptr,
         TestCategory::kPass, 0},
        {"one row", [](ClassifiedSpec &s) { s.nrows = 1; }, nullptr, TestCategory::kFailsCheck, 4},
        {"cells without a dictionary count", nullptr,
         [](Bytes &b, const ClassifiedSpec &s) { b.resize(DictionaryOffset(s) + 5); },
         TestCategory::kFailsCheck, 10},
        {"no extent", [](ClassifiedSpec &s) { s.xmax = 0; }, nullptr, TestCategory::kFailsCheck, 6},
        {"not square", [](ClassifiedSpec &s) { s.ymax = 3; }, nullptr, TestCategory::kFailsCheck,
         7},
        {"indices 3, 3",
         [](ClassifiedSpec &s) {
             // An index equal to the one before is refused, so the order is strictly rising.
             s.classes = {{3, {}, "a"}, {3, {}, "b"}};
         },
         nullptr, TestCategory::kFailsCheck, 15},
        {"index 0 first",
         [](ClassifiedSpec &s) {
             // Class indices start at 1; a cell holding 0 belongs to no class.
             s.classes = {{0, {}, "a"}};
         },
         nullptr, TestCategory::kFailsCheck, 15},
        {"indices falling",
         [](ClassifiedSpec &s) {
             s.classes = {{5, {}, "a"}, {2, {}, "b"}};
         },
         nullptr, TestCategory::kFailsCheck, 15},
        {"cut in a label", twoClasses,
         [](Bytes &b, const ClassifiedSpec &s) {
             // The count takes 2 bytes, "one" 12 and "four" would take 13. The file ends after 11
             // of those, in the middle of the label.
             b.resize(DictionaryOffset(s) + 2 + (2 + 5 + 2 + 3) + (2 + 5 + 2 + 2));
         },
         TestCategory::kFailsCheck, 13},
        {"count beyond the classes",
         [&](ClassifiedSpec &s) {
             // The count promises a third class behind the two that were written, so the walk
             // through the dictionary has to run out of file.
             twoClasses(s);
             s.classCount = 3;
         },
         [](Bytes &b, const ClassifiedSpec &) { b.resize(b.size() - 4); },
         TestCategory::kFailsCheck, 13},
        {"value dictionary cut in a value",
         [](ClassifiedSpec &s) {
             s.dataKind = 0x10;
             // A value entry is 7 bytes and a double of 8; the patch leaves 7 of the 8. The empty
             // label is not written for this data kind.
             s.classes = {{1, {}, "", 2.5}};
         },
         [](Bytes &b, const ClassifiedSpec &s) { b.resize(DictionaryOffset(s) + 2 + 7 + 7); },
         TestCategory::kFailsCheck, 13},
    };
    Scratch scratch;
    for (const ClassifiedCase &c : cases) {
        ClassifiedSpec spec;
        if (c.change)
            c.change(spec);
        Bytes bytes = ClassifiedBytes(spec);
        if (c.patch)
            c.patch(bytes, spec);
        HeaderCheck check = ClassifiedCheck(scratch.Write("case.grc", bytes));
        EXPECT_EQ(check.category, c.category) << c.name;
        EXPECT_EQ(check.reason, c.reason) << c.name;
        EXPECT_EQ(Opens(scratch.Path("case.grc")), c.category == TestCategory::kPass) << c.name;
    }
}

TEST(Header, TextsAreCutAfterTheirLastPrintableCharacter) {
    Scratch scratch;
    Bytes bytes = NumericBytes({});
    // The 16 bytes leave out the literal's terminator. The text is cut after the space, its last
    // printable character, so 0x7f goes while the control characters before the space stay.
    std::memcpy(bytes.data() + 61, "Spot heights\x01\x02 \x7f", 16);
    std::memset(bytes.data() + 93, 'm', 32); // the reader takes 31 of them
    GridFile file;
    ASSERT_TRUE(file.Open(scratch.Write("t.grd", bytes).c_str()));
    ovraster::NumericHeader header;
    // An assertion, because the texts compared below are read from the header this call fills.
    ASSERT_TRUE(ovraster::TestNumericHeader(file, &header).Passed());
    EXPECT_STREQ(header.description, "Spot heights\x01\x02 ");
    EXPECT_EQ(std::string(header.zUnits), std::string(31, 'm'));
    // NumericBytes sets no coordinate system, so this text comes from the grid file writer.
    EXPECT_STREQ(header.coordSys, "CoordSys NonEarth Units \"m\"");
}

} // namespace
