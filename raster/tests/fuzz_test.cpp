// Damaged grid files: every prefix of real files, a table of corrupted header fields, and
// random damage. Whatever the bytes, the plug-in refuses or draws; under the sanitizers any
// read outside a buffer or the file ends the run.
#include "grid_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace fixtures;

namespace {

// Everything the host does with one file: ask, open, redraw whole and thinned, switch the
// display, close. Returns whether the file was opened.
bool Exercise(const std::string &path) {
    // The question comes before the open, so that its answer can be held against the result of the
    // open in both branches below.
    bool canOpen = OV_NUMBERED_ENTRY(102)(path.c_str()) == 1;
    Display display;
    HostRasterObject &object = display.Object();
    if (OV_NUMBERED_ENTRY(103)(&object, path.c_str(), 0) != 1) {
        EXPECT_FALSE(canOpen) << path;
        EXPECT_NE(object.status, 0u);
        EXPECT_EQ(object.displayState, nullptr);
        return false;
    }
    // Opening re-reads the file: both answers come from the same tests.
    EXPECT_TRUE(canOpen) << path;
    EXPECT_GE(object.width, 2u);
    EXPECT_GE(object.height, 2u);
    // The results of these reads are ignored on purpose: a damaged file may fail to draw, as long
    // as it does so without a bad memory access.
    display.ReadAll();
    // The strongest thinning there is: the whole grid goes into a single pixel.
    display.Read({0, 0, 1, 1},
                 {0, 0, static_cast<int32_t>(object.width), static_cast<int32_t>(object.height)});
    // A refusal is fine here, because a classified grid or a file without shade bytes has no such
    // mode. The redraw follows only when the switch worked.
    for (uint32_t mode : {2u, 3u})
        if (OV_NUMBERED_ENTRY(121)(display.Handle(), mode) == 1)
            display.ReadAll();
    // Class 1 is in the dictionary of the undamaged classified files. Numeric grids refuse the
    // call, so the result is not checked.
    OV_NUMBERED_ENTRY(124)(display.Handle(), 1, 0x123456);
    EXPECT_EQ(display.Close(), 1);
    return true;
}

NumericSpec RichNumeric() {
    NumericSpec spec;
    spec.ncols = 7;
    spec.nrows = 5;
    spec.xmax = 6;
    spec.ymax = 4;
    spec.displayFlags = OV_DISPLAY_SHADE_SHOWN | OV_DISPLAY_RAMP_SHOWN;
    spec.displayBlock = true;
    spec.displayBlockFlags = 1;
    spec.inflections = {{0, 0, 0, 255}, {50, 0, 255, 0}, {100, 255, 0, 0}};
    for (uint32_t i = 0; i < 35; ++i) {
        // Every sixth cell is null. The largest code is 1 + 34 x 1800 = 61201, which still fits 2
        // bytes.
        spec.codes.push_back(i % 6 ? 1 + i * 1800 : 0);
        // The shades run from -120 to 34 x 7 - 120 = 118, nearly the full span of a signed byte
        // without wrapping.
        spec.shades.push_back(static_cast<int8_t>(i * 7 - 120));
    }
    return spec;
}

ClassifiedSpec RichClassified(uint8_t dataKind) {
    ClassifiedSpec spec;
    spec.ncols = 6;
    spec.nrows = 4;
    spec.xmax = 5;
    spec.ymax = 3;
    spec.dataKind = dataKind;
    spec.classes = {{1, {1, 2, 3}, "one", 1},
                    {3, {4, 5, 6}, "three", 3},
                    {8, {7, 8, 9}, "", 8},
                    {200, {10, 11, 12}, "two hundred", 200}};
    // The six values match the six columns, so each row has a null cell, all four classes and 77,
    // which is no class.
    for (uint16_t i = 0; i < 24; ++i)
        spec.cells.push_back(std::array<uint16_t, 6>{0, 1, 3, 8, 200, 77}[i % 6]);
    return spec;
}

TEST(Fuzz, EveryPrefixOfEveryKindOfFile) {
    Scratch scratch;
    const Bytes files[] = {NumericBytes(RichNumeric()), ClassifiedBytes(RichClassified(0x00)),
                           ClassifiedBytes(RichClassified(0x02)),
                           ClassifiedBytes(RichClassified(0x10))};
    for (const Bytes &whole : files) {
        int opened = 0;
        // The loop includes the empty file and the complete one. The count of five expected below
        // is the complete file plus those missing 1, 2, 3 or 4 bytes of the 4-byte trailer.
        for (size_t n = 0; n <= whole.size(); ++n) {
            // The name has no extension and the files must still open, so the content decides the
            // kind of grid.
            std::string path =
                scratch.Write("prefix", Bytes(whole.begin(), whole.begin() + static_cast<long>(n)));
            opened += Exercise(path);
        }
        // Only the prefixes that hold everything but (some of) the trailer open.
        EXPECT_EQ(opened, 5);
    }
}

// The bytes replace those at the offset, counted from the start of the file, and the file keeps
// its length.
struct Corruption {
    const char *name;
    size_t offset;
    std::vector<uint8_t> bytes;
};

// The type of the argument sets how many bytes are overwritten: 2 for uint16_t, 4 for float, 8 for
// double. Passing a double for a float field would damage the next field as well.
template <typename T> std::vector<uint8_t> Raw(T value) {
    std::vector<uint8_t> b(sizeof value);
    std::memcpy(b.data(), &value, sizeof value);
    return b;
}

TEST(Fuzz, CorruptedHeaderFields) {
    const float fnan = std::numeric_limits<float>::quiet_NaN();
    const float finf = std::numeric_limits<float>::infinity();
    const double dnan = std::numeric_limits<double>::quiet_NaN();
    const double dinf = std::numeric_limits<double>::infinity();
    std::vector<Corruption> fields;
    for (uint16_t v : {0, 1, 3, 8, 0x7FFF, 0xFFFF}) {
        fields.push_back({"columns", 9, Raw(v)});
        fields.push_back({"rows", 11, Raw(v)});
        fields.push_back({"inflection count", 516, Raw(v)});
    }
    // 2.0000002f is the next float above 2, so it catches a version test that compares too loosely
    // or too strictly.
    for (float v : {fnan, finf, -finf, 3e38f, -3e38f, 0.0f, 1.0f, 2.0000002f}) {
        fields.push_back({"version", 5, Raw(v)});
        fields.push_back({"zmin", 45, Raw(v)});
        fields.push_back({"zmax", 49, Raw(v)});
        fields.push_back({"inflection value", 518, Raw(v)});
    }
    // As xmin, 6.0 equals the xmax of the numeric grid and leaves it without any width.
    for (double v : {dnan, dinf, -dinf, 1e308, -1e308, 0.0, 6.0}) {
        fields.push_back({"xmin", 13, Raw(v)});
        fields.push_back({"xmax", 21, Raw(v)});
        fields.push_back({"ymax", 37, Raw(v)});
    }
    for (uint8_t v : {0x00, 0x01, 0x02, 0x03, 0x10, 0x12, 0x13, 0xFF}) {
        fields.push_back({"data kind", 1023, {v}});
        fields.push_back({"display flags", 513, {v}});
    }
    fields.push_back({"display magic", 136, {'B', 'M', 'P', 'C'}});
    fields.push_back({"display magic", 136, {0, 0, 0, 0}});
    fields.push_back({"magic", 0, {'D', 'O', 'Z', 'E', '8'}});
    fields.push_back({"magic", 0, {'D', 'O', 'Z', 'E', '1'}});
    // The run covers offsets 61 to 960. It removes every terminator from the texts and also fills
    // the display fields at 136, 513, 516 and 518, but leaves the data kind at 1023 alone.
    fields.push_back({"texts", 61, std::vector<uint8_t>(900, 0xFF)});

    Scratch scratch;
    const Bytes originals[] = {NumericBytes(RichNumeric()), ClassifiedBytes(RichClassified(0x00)),
                               ClassifiedBytes(RichClassified(0x12))};
    for (const Bytes &original : originals) {
        for (const Corruption &field : fields) {
            // Each corruption starts from a fresh copy, so a failure points to one field, and the
            // trace below names it.
            Bytes bytes = original;
            std::copy(field.bytes.begin(), field.bytes.end(),
                      bytes.begin() + static_cast<long>(field.offset));
            SCOPED_TRACE(field.name);
            Exercise(scratch.Write("field", bytes));
        }
    }
}

TEST(Fuzz, CorruptedDictionaries) {
    Scratch scratch;
    for (uint8_t kind : {0x00, 0x02, 0x10}) {
        ClassifiedSpec spec = RichClassified(kind);
        const Bytes original = ClassifiedBytes(spec);
        const size_t dictionary = DictionaryOffset(spec);
        // One byte changes at a time, from the start of the dictionary to the end of the file, so
        // the cells or trailer stored behind it are damaged too.
        for (size_t at = dictionary; at < original.size(); ++at) {
            for (uint8_t v : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
                Bytes bytes = original;
                bytes[at] = v;
                Exercise(scratch.Write("dictionary", bytes));
            }
        }
    }
}

TEST(Fuzz, RandomDamage) {
    Scratch scratch;
    // The fixed seed gives the same damage on every run, so a failure can be repeated. The
    // standard defines the engine's numbers exactly, and plain remainders keep them the same
    // across libraries, which its distributions would not.
    std::mt19937 random(20240517);
    const Bytes originals[] = {NumericBytes(RichNumeric()), ClassifiedBytes(RichClassified(0x00)),
                               ClassifiedBytes(RichClassified(0x10))};
    for (const Bytes &original : originals) {
        for (int round = 0; round < 400; ++round) {
            Bytes bytes = original;
            // One to eight bytes are overwritten. They may hit the same place twice or write the
            // value already there.
            int flips = 1 + static_cast<int>(random() % 8);
            for (int f = 0; f < flips; ++f)
                bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
            // About a quarter of the files are also cut short, at worst to nothing. The size is at
            // most one byte below the original, so resize never adds bytes.
            if (random() % 4 == 0)
                bytes.resize(random() % bytes.size());
            Exercise(scratch.Write("random", bytes));
        }
    }
}

} // namespace
