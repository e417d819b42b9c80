// The USGS DEM reader through the library's reader list: records however the lines are broken,
// the A record's acceptance and refusals, datum and unit texts, geographic and UTM lattices,
// densification between profiles, and imports that fail or are cancelled leaving no grid.
#include "grid_cells.h"
#include "ingest_module.h"
#include "recorded_callback.h"

#include "bvcells/bvcells.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace ingest_test {
namespace {

// Assembles USGS DEM files field by field, runs them through the first reader in the library's
// table, and checks the record, the return word and the decoded grid. A Dem holds the header
// fields and the profiles; Geographic and Utm fill one, a test changes what it needs, and DemFile
// turns it into records with or without line breaks. The fixture writes the bytes to quad.dem and
// calls the reader with 1 to identify or 2 to import. Several tests empty the out directory before
// another import, so that an old grid cannot pass for the new one.
constexpr int kDem = 0;

// The text of a fixed-width field, right-justified.
std::string Int(long v, int width = 6) {
    char text[32];
    std::snprintf(text, sizeof text, "%*ld", width, v);
    return text;
}
std::string Real(double v, int width = 24) {
    char text[40];
    // A 12-character field has room for 3.000000E+00 and nothing more, so a negative value would
    // come out 13 wide. The 24-character fields have room for a sign and 15 decimals.
    std::snprintf(text, sizeof text, "%*.*E", width, width == 12 ? 6 : 15, v);
    return text;
}

void Put(std::string &record, size_t at, const std::string &text) {
    // Blanks fill the gap up to the field, so skipped fields read as blank. Offsets count from 0,
    // and a later call may overwrite an earlier field.
    if (record.size() < at + text.size())
        record.resize(at + text.size(), ' ');
    record.replace(at, text.size(), text);
}

// The position is that of the first elevation; the others follow northward. The datum is added by
// the reader to each elevation of the profile.
struct Profile {
    double x = 0, y = 0, datum = 0;
    std::vector<int> z;
};

// The fields of a DEM file, in the A record's units (arc-seconds or metres).
struct Dem {
    std::string name = "TEST QUAD";
    int pattern = 1, system = 0, zone = 11, groundUnit = 3, elevationUnit = 2;
    // south-west, north-west, north-east, south-east
    double corners[8] = {-360000, 162000, -360000, 162009, -359988, 162009, -359988, 162000};
    double rotation = 0;
    // The spacings are kept as finished field text, so a test that changes one must format it to
    // 12 characters itself.
    std::string dx = Real(3, 12), dy = Real(3, 12), dz = Real(1, 12);
    // The rows field stays 1 in these files even when profiles are longer; the reader gets the
    // grid's rows from the corners and the spacing.
    int rows = 1, columns = 5;
    std::string vertical = " 2", horizontal = " 4";
    // A cut at 864 ends the record right after the columns field (858 + 6), so the datum codes at
    // 888 and 890 are absent.
    size_t aLength = 1024; // the A record is cut here
    std::vector<Profile> profiles;
    std::string elevationOverride; // replaces the first elevation's field when set
};

std::string ARecord(const Dem &d) {
    std::string a;
    Put(a, 0, d.name);
    Put(a, 144, Int(1));
    Put(a, 150, Int(d.pattern));
    Put(a, 156, Int(d.system));
    Put(a, 162, Int(d.zone));
    // Fifteen fields of 24 characters fill 168 up to 528, where the ground unit begins.
    for (int i = 0; i < 15; ++i)
        Put(a, 168 + 24 * i, Real(0));
    Put(a, 528, Int(d.groundUnit));
    Put(a, 534, Int(d.elevationUnit));
    Put(a, 540, Int(4));
    // Even indices are x and odd ones y. Eight fields from 546 end at 738.
    for (int i = 0; i < 8; ++i)
        Put(a, 546 + 24 * i, Real(d.corners[i]));
    Put(a, 738, Real(0));
    Put(a, 762, Real(1000));
    Put(a, 786, Real(d.rotation));
    Put(a, 810, Int(0));
    Put(a, 816, d.dx);
    Put(a, 828, d.dy);
    Put(a, 840, d.dz);
    Put(a, 852, Int(d.rows));
    Put(a, 858, Int(d.columns));
    Put(a, 888, d.vertical);
    Put(a, 890, d.horizontal);
    Put(a, 892, Int(1, 4)); // data validation flag, not read
    a.resize(1024, ' ');
    // The record is padded to full length first and cut afterwards, so the length asked for holds
    // whichever field came last.
    return a.substr(0, d.aLength);
}

// A profile as 1024-character records: the header and 146 elevations, then 170 a record.
std::vector<std::string> BRecords(const Profile &p, int column, const std::string &override) {
    std::string b;
    Put(b, 0, Int(1));
    // Profile numbers in the file start at 1, while the column passed in starts at 0.
    Put(b, 6, Int(column + 1));
    Put(b, 12, Int(long(p.z.size())));
    Put(b, 18, Int(1));
    Put(b, 24, Real(p.x));
    Put(b, 48, Real(p.y));
    Put(b, 72, Real(p.datum));
    Put(b, 96, Real(0));
    Put(b, 120, Real(0));
    std::vector<std::string> records;
    size_t at = 144;
    for (size_t i = 0; i < p.z.size(); ++i) {
        // After 146 elevations the position is 144 + 146 * 6 = 1020, and one more field would end
        // at 1026. An elevation is not split across records, so the last four characters stay
        // blank.
        if (at + 6 > 1024) {
            b.resize(1024, ' ');
            records.push_back(b);
            b.clear();
            at = 0;
        }
        // The override takes the place of the first elevation only, and DemFile passes it for the
        // first profile alone.
        Put(b, at, i == 0 && !override.empty() ? override : Int(p.z[i]));
        at += 6;
    }
    b.resize(1024, ' ');
    records.push_back(b);
    return records;
}

enum class Breaks { None, CrLf, BlankLines };

std::string DemFile(const Dem &d, Breaks breaks = Breaks::None) {
    std::vector<std::string> records{ARecord(d)};
    for (size_t j = 0; j < d.profiles.size(); ++j)
        for (std::string &r : BRecords(d.profiles[j], int(j), j == 0 ? d.elevationOverride : ""))
            records.push_back(r);
    std::string s;
    // Each record is copied because its trailing blanks may be cut off below.
    for (std::string r : records) {
        if (breaks == Breaks::None) {
            s += r;
            continue;
        }
        // Lines lose their trailing blanks, so the reader has to count the missing characters as
        // blanks for later fields to keep their places.
        while (!r.empty() && r.back() == ' ')
            r.pop_back();
        // The second form puts a line of two blanks and an empty line between records, and neither
        // may be taken for a record.
        s += r + (breaks == Breaks::CrLf ? "\r\n" : "\n  \n\n");
    }
    return s;
}

// A geographic quadrangle of cols profiles at spacing dx and rows elevations at spacing dy
// (arc-seconds), every profile starting at the south edge; z(column, row from the south).
Dem Geographic(int cols, int rows, double dx, double dy, const std::function<int(int, int)> &z) {
    Dem d;
    // Five columns and four rows at 3 arc-seconds run from -360000 to -359988 and from 162000 to
    // 162009. An extent holds one step fewer than it has postings.
    const double w = -360000, s = 162000, e = w + dx * (cols - 1), n = s + dy * (rows - 1);
    const double corners[8] = {w, s, w, n, e, n, e, s};
    std::memcpy(d.corners, corners, sizeof corners);
    d.dx = Real(dx, 12);
    d.dy = Real(dy, 12);
    d.columns = cols;
    for (int c = 0; c < cols; ++c) {
        Profile p{w + dx * c, s, 0, {}};
        for (int r = 0; r < rows; ++r)
            p.z.push_back(z(c, r));
        d.profiles.push_back(p);
    }
    return d;
}

int Ramp(int c, int r) {
    // Tens count columns and units count rows, so a swapped or flipped axis shows in the value. A
    // 5 by 4 grid spans 100 to 143.
    return 100 + 10 * c + r;
}

// A UTM file in zone 11 with 30-metre postings; profile j starts at firstY[j].
Dem Utm(const std::vector<double> &firstY, int length) {
    Dem d;
    d.system = 1;
    d.groundUnit = 2;
    d.dx = d.dy = Real(30, 12);
    // The eastern corners lie 10 metres further north than the western ones, so the quadrangle
    // spans 310 metres from its lowest to its highest corner.
    const double corners[8] = {500000, 4000000, 500000, 4000300, 500600, 4000310, 500600, 4000010};
    std::memcpy(d.corners, corners, sizeof corners);
    d.columns = int(firstY.size());
    for (size_t j = 0; j < firstY.size(); ++j) {
        // Profiles start 10 metres inside the western corner, so a grid placed by the corners
        // instead of the profiles would be off.
        Profile p{500010 + 30.0 * double(j), firstY[j], 0, {}};
        for (int i = 0; i < length; ++i)
            p.z.push_back(int(1000 + 10 * j + i));
        d.profiles.push_back(p);
    }
    return d;
}

// Cancels the first progress after the "Writing" message.
struct CancelWhileWriting {
    bool writing = false;
};
unsigned long CancelWriting(void *context, uintptr_t value, uint32_t kind) {
    auto *c = static_cast<CancelWhileWriting *>(context);
    if (kind == IMPORT_CALLBACK_MESSAGE) {
        // In a message call the value is a pointer to the text; in a progress call it is the
        // number itself.
        c->writing = std::strncmp(reinterpret_cast<const char *>(value), "Writing", 7) == 0;
        return 1;
    }
    // Returning 0 cancels. The progress of 0 that opens the writing is let through, so the cancel
    // comes once writing is under way.
    return !(c->writing && value > 0);
}

class DemReader : public ScratchTest {
protected:
    ImportReader Reader() const {
        const ImportReader *table = nullptr;
        Ingest::Get().getImpFns(&table);
        return table[kDem];
    }
    uint32_t Identify(const std::string &bytes, IMPORTINFO *info) {
        WriteFile(P("quad.dem"), bytes);
        std::memset(info, 0xAB, sizeof *info);
        return uint32_t(Reader()(1, info, P("quad.dem").c_str(), "", nullptr, nullptr));
    }
    uint32_t Import(const std::string &bytes, Recorded *recorded = nullptr) {
        // A local recorder stands in when the test passes none, so the callback still gets a valid
        // context.
        Recorded own;
        WriteFile(P("quad.dem"), bytes);
        return uint32_t(Reader()(2, nullptr, P("quad.dem").c_str(), P("out/").c_str(), Record,
                                 recorded ? recorded : &own));
    }
    std::vector<float> Cells(int cols, int rows) {
        return GridCells(P("out/quad.grd"), cols, rows);
    }
};

TEST_F(DemReader, LineBreaksDoNotChangeTheGrid) {
    const Dem d = Geographic(5, 4, 3, 3, Ramp);
    IMPORTINFO info;
    ASSERT_EQ(Identify(DemFile(d), &info), IMPORT_OK);
    EXPECT_EQ(+info.typeId, 1u);
    EXPECT_EQ(+info.kind, 1u);
    EXPECT_EQ(+info.supplyMask, 0x2u);
    EXPECT_EQ(+info.givenMask, 0xFE00000Fu);
    EXPECT_EQ(+info.ncols, 5u);
    EXPECT_EQ(+info.nrows, 4u);
    // Corners are in arc-seconds and bounds in degrees: -360000 / 3600 = -100 and 162000 / 3600 =
    // 45.
    EXPECT_DOUBLE_EQ(info.xmin, -100);
    EXPECT_DOUBLE_EQ(info.xmax, -100 + 12.0 / 3600);
    EXPECT_DOUBLE_EQ(info.ymin, 45);
    EXPECT_DOUBLE_EQ(info.ymax, 45 + 9.0 / 3600);
    EXPECT_NEAR(info.cellSize, 3.0 / 3600, 1e-15);
    EXPECT_STREQ(info.description, "TEST QUAD");
    EXPECT_STREQ(info.coordSys, "CoordSys Earth Projection 1, 74");
    EXPECT_EQ(+info.unitsCode, 7u);
    // The text joins the elevation unit with the vertical datum, here code 2.
    EXPECT_STREQ(info.unitsName, "metres(NGVD 29)");
    EXPECT_DOUBLE_EQ(info.nullValue, -32767);

    Recorded recorded;
    ASSERT_EQ(Import(DemFile(d), &recorded), IMPORT_OK);
    EXPECT_EQ(recorded.messages,
              (std::vector<std::string>{"Reading DEM file quad.dem", "Writing quad.grd"}));
    EXPECT_EQ(recorded.progress.front(), 0);
    EXPECT_EQ(recorded.progress.back(), 100);
    const std::vector<float> plain = Cells(5, 4);
    ASSERT_EQ(plain.size(), 20u);
    // Row 0 is the north edge; the ramp spans 100 to 143.
    const float step = 43.0f / 65534 + 1e-3f;
    EXPECT_NEAR(plain[0], Ramp(0, 3), step);
    EXPECT_NEAR(plain[4], Ramp(4, 3), step);
    EXPECT_NEAR(plain[15], Ramp(0, 0), step);
    EXPECT_NEAR(plain[19], Ramp(4, 0), step);

    for (Breaks breaks : {Breaks::CrLf, Breaks::BlankLines}) {
        fs::remove_all(dir_ / "out");
        fs::create_directories(dir_ / "out");
        ASSERT_EQ(Import(DemFile(d, breaks)), IMPORT_OK);
        // The floats are compared exactly, since the same elevations must give the same codes.
        EXPECT_EQ(Cells(5, 4), plain);
    }
}

TEST_F(DemReader, ProfilesLongerThanARecordContinueInTheNext) {
    // 146 elevations fit the first record, 170 each further one.
    const Dem d = Geographic(2, 400, 3, 3, Ramp);
    ASSERT_EQ(Import(DemFile(d)), IMPORT_OK);
    const std::vector<float> cells = Cells(2, 400);
    ASSERT_EQ(cells.size(), 800u);
    // With 2 columns and 400 rows the ramp runs from 100 to 509, a range of 409.
    const float step = 409.0f / 65534 + 1e-3f;
    // The rows sit on both sides of each record joint: 145 ends the first record, 146 begins the
    // second, 315 ends it (146 + 170 = 316 elevations so far) and 316 begins the third.
    for (int r : {0, 145, 146, 315, 316, 399})
        EXPECT_NEAR(cells[size_t(399 - r) * 2 + 1], Ramp(1, r), step) << r;
}

TEST_F(DemReader, HeaderRefusals) {
    struct Case {
        const char *what;
        std::function<void(Dem &)> change;
        uint32_t word;
    } cases[] = {
        {"horizontal datum 0", [](Dem &d) { d.horizontal = " 0"; }, 0x1F201u},
        {"horizontal datum 8", [](Dem &d) { d.horizontal = " 8"; }, 0x1F201u},
        {"horizontal datum 7", [](Dem &d) { d.horizontal = " 7"; }, 0x1F201u},
        {"random pattern", [](Dem &d) { d.pattern = 2; }, 0x1F201u},
        {"pattern 3", [](Dem &d) { d.pattern = 3; }, IMPORT_NOT_MINE},
        {"planimetric system 2", [](Dem &d) { d.system = 2; }, 0x1F201u},
        {"planimetric system 21", [](Dem &d) { d.system = 21; }, IMPORT_NOT_MINE},
        {"ground unit 4", [](Dem &d) { d.groundUnit = 4; }, IMPORT_NOT_MINE},
        {"rotated", [](Dem &d) { d.rotation = 0.5; }, 0x1F201u},
        {"x 5, y 3", [](Dem &d) { d.dx = Real(5, 12); }, 0x1F201u},
        {"z resolution 0", [](Dem &d) { d.dz = Real(0, 12); }, IMPORT_NOT_MINE},
        {"no columns", [](Dem &d) { d.columns = 0; }, IMPORT_NOT_MINE},
        {"rows 0", [](Dem &d) { d.rows = 0; }, IMPORT_NOT_MINE},
        {"geographic in metres", [](Dem &d) { d.groundUnit = 2; }, 0x5201u},
        {"not a rectangle", [](Dem &d) { d.corners[2] += 3; }, 0x5201u},
        {"rows off the extent", [](Dem &d) { d.corners[3] = d.corners[5] = 162010; }, 0x5201u},
        {"beyond 65535 columns", [](Dem &d) { d.corners[4] = d.corners[6] = 0; }, 0x5201u},
    };
    IMPORTINFO info;
    for (const Case &c : cases) {
        // Each case starts from a file that is accepted, so the one change made to it is what
        // causes the refusal.
        Dem d = Geographic(5, 4, 3, 3, Ramp);
        c.change(d);
        // The words sort the refusals: 0x1F201 for header values such as a random pattern, a
        // rotation or spacings of 5 and 3, 0x5201 where units, corners and spacing give no
        // lattice, and not-mine for values such as pattern 3. A northing of 162010 leaves 10 / 3
        // steps, and an eastern edge at 0 would need 120001 columns.
        EXPECT_EQ(Identify(DemFile(d), &info), c.word) << c.what;
    }
    EXPECT_EQ(Identify("", &info), IMPORT_NOT_MINE);
    // A file of nothing but blank lines holds no record at all and is treated like an empty one.
    EXPECT_EQ(Identify("\r\n  \r\n", &info), IMPORT_NOT_MINE);
    EXPECT_EQ(Identify("ncols 4\nnrows 4\n", &info), IMPORT_NOT_MINE);
    EXPECT_EQ(uint32_t(Reader()(1, &info, P("none.dem").c_str(), "", nullptr, nullptr)),
              IMPORT_CANNOT_OPEN);
}

TEST_F(DemReader, DatumAndUnitTexts) {
    struct Case {
        const char *what;
        std::function<void(Dem &)> change;
        const char *clause;
        uint16_t code;
        const char *units;
    } cases[] = {
        {"864 characters", [](Dem &d) { d.aLength = 864; }, "CoordSys Earth Projection 1, 62", 7,
         "metresabove local sea level"},
        {"feet", [](Dem &d) { d.elevationUnit = 1, d.aLength = 864; },
         "CoordSys Earth Projection 1, 62", 3, "feetabove local sea level"},
        {"blank horizontal datum",
         [](Dem &d) {
             d.horizontal = "  ";
             d.vertical = " 3";
         },
         "CoordSys Earth Projection 1, 62", 7, "metres(NAVD 88)"},
        {"WGS 72, vertical 9",
         [](Dem &d) {
             d.horizontal = " 2";
             d.vertical = " 9";
         },
         "CoordSys Earth Projection 1, 103", 7, "metres"},
        {"WGS 84, vertical blank",
         [](Dem &d) {
             d.horizontal = " 3";
             d.vertical = "  ";
         },
         "CoordSys Earth Projection 1, 104", 7, "metres"},
        {"Old Hawaii", [](Dem &d) { d.horizontal = " 5"; }, "CoordSys Earth Projection 1, 77", 7,
         "metres(NGVD 29)"},
        {"Puerto Rico", [](Dem &d) { d.horizontal = " 6"; }, "CoordSys Earth Projection 1, 83", 7,
         "metres(NGVD 29)"},
    };
    IMPORTINFO info;
    for (const Case &c : cases) {
        Dem d = Geographic(5, 4, 3, 3, Ramp);
        c.change(d);
        // The line break is what ends an A record cut to 864 characters; without it the first
        // profile's text would fill the places where the datum codes belong.
        ASSERT_EQ(Identify(DemFile(d, Breaks::CrLf), &info), IMPORT_OK) << c.what;
        EXPECT_STREQ(info.coordSys, c.clause) << c.what;
        EXPECT_EQ(info.unitsCode, c.code) << c.what;
        // Unit and datum texts are joined without a blank, and "metres" stands alone when the
        // vertical code is 9 or blank.
        EXPECT_STREQ(info.unitsName, c.units) << c.what;
    }
}

TEST_F(DemReader, ProfilesAreCheckedWhereTheyAreRead) {
    IMPORTINFO info;
    // Identification reads the first profile's header only.
    Dem badHeader = Geographic(5, 4, 3, 3, Ramp);
    badHeader.profiles[0].x = 0;
    std::string bytes = DemFile(badHeader);
    // Without line breaks the first profile's record starts at 1024, and its x field takes 24
    // characters from offset 24. Blanks there leave no number to read.
    bytes.replace(1024 + 24, 24, std::string(24, ' '));
    EXPECT_EQ(Identify(bytes, &info), 0x4201u);

    Dem blank = Geographic(5, 4, 3, 3, Ramp);
    blank.elevationOverride = "      ";
    // The blank elevation goes unnoticed here because identification stops at the profile's
    // header; the import reads it and fails.
    EXPECT_EQ(Identify(DemFile(blank), &info), IMPORT_OK);
    EXPECT_EQ(Import(DemFile(blank)), 0x4201u);
    EXPECT_TRUE(fs::is_empty(dir_ / "out"));

    // The file ends inside the last profile.
    std::string cut = DemFile(Geographic(5, 400, 3, 3, Ramp));
    // A profile of 400 elevations takes three records (146, 170 and 84), so this drops the final
    // 84 elevations of the last one.
    cut.resize(cut.size() - 1024);
    EXPECT_EQ(Import(cut), 0xB201u);
    EXPECT_TRUE(fs::is_empty(dir_ / "out"));
}

TEST_F(DemReader, VoidsDatumsAndMissingProfiles) {
    Dem d = Geographic(5, 4, 3, 3, [](int c, int r) { return c == 2 && r == 1 ? -32767 : 0 + r; });
    // The datum is added to the whole profile, so elevations 0 to 3 become 250.5 to 253.5.
    d.profiles[1].datum = 250.5;
    // The header still announces five columns, so the grid keeps its width.
    d.profiles.pop_back(); // the last profile is missing: its column stays void
    ASSERT_EQ(Import(DemFile(d)), IMPORT_OK);
    const std::vector<float> cells = Cells(5, 4);
    ASSERT_EQ(cells.size(), 20u);
    // The range runs from 0 to 253.5, the highest elevation of the raised profile.
    const float step = 253.5f / 65534 + 1e-3f;
    EXPECT_NEAR(cells[3 * 5 + 0], 0, step);
    EXPECT_NEAR(cells[3 * 5 + 1], 250.5f, step); // an elevation 0 is the profile's datum
    EXPECT_NEAR(cells[0 * 5 + 1], 253.5f, step);
    // Row 2 from the north is r = 1 from the south, where the void was placed; the void must not
    // be raised or widen the range.
    EXPECT_EQ(cells[2 * 5 + 2], OV_NULL_READ);
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(cells[r * 5 + 4], OV_NULL_READ) << r;

    // The A record alone: identified from its corners, written all null.
    Dem alone = Geographic(5, 4, 3, 3, Ramp);
    // With no profile to check, identification rests on the corners alone, and the import still
    // succeeds.
    alone.profiles.clear();
    IMPORTINFO info;
    EXPECT_EQ(Identify(DemFile(alone), &info), IMPORT_OK);
    fs::remove_all(dir_ / "out");
    fs::create_directories(dir_ / "out");
    ASSERT_EQ(Import(DemFile(alone)), IMPORT_OK);
    for (float v : Cells(5, 4))
        EXPECT_EQ(v, OV_NULL_READ);
}

TEST_F(DemReader, UnequalSpacingsAreDensified) {
    // x 6 and y 3: each profile step becomes two columns, filled with the neighbours' mean.
    auto z = [](int c, int r) { return c == 3 && r == 2 ? -32767 : 100 + 20 * c + 2 * r; };
    const Dem d = Geographic(5, 4, 6, 3, z);
    IMPORTINFO info;
    ASSERT_EQ(Identify(DemFile(d), &info), IMPORT_OK);
    // The cell is the 3 arc-seconds of y, so five profiles 6 apart need 2 * 5 - 1 columns.
    ASSERT_EQ(+info.ncols, 9u); // 2C - 1
    EXPECT_EQ(+info.nrows, 4u);
    EXPECT_NEAR(info.cellSize, 3.0 / 3600, 1e-15);
    ASSERT_EQ(Import(DemFile(d)), IMPORT_OK);
    const std::vector<float> cells = Cells(9, 4);
    ASSERT_EQ(cells.size(), 36u);
    // 186 is the highest value; the true range is 86, so this tolerance is wider than one code
    // step.
    const float step = 186.0f / 65534 + 1e-3f;
    const float *south = &cells[3 * 9];
    // Even columns hold the profiles, and each odd one holds the mean of its two neighbours: 100
    // and 120 give 110 in column 1.
    for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(south[2 * c], z(c, 0), step);
        EXPECT_NEAR(south[2 * c + 1], (z(c, 0) + z(c + 1, 0)) / 2.0f, step);
    }
    const float *row2 = &cells[1 * 9]; // r = 2 from the south, profile 3 void
    // Profile 3 lies in column 6. A mean with a void neighbour is void too, so columns 5 and 7 are
    // lost with it, while column 3 still has two valid neighbours.
    EXPECT_EQ(row2[5], OV_NULL_READ);
    EXPECT_EQ(row2[6], OV_NULL_READ);
    EXPECT_EQ(row2[7], OV_NULL_READ);
    EXPECT_NEAR(row2[4], z(2, 2), step);
    EXPECT_NEAR(row2[3], (z(1, 2) + z(2, 2)) / 2.0f, step);

    // x 1 and y 3: three rows a posting, filled along the profiles.
    const Dem along = Geographic(3, 3, 1, 3, [](int c, int r) { return 30 * r + c; });
    ASSERT_EQ(Identify(DemFile(along), &info), IMPORT_OK);
    ASSERT_EQ(+info.ncols, 3u);
    // Two steps of 3 arc-seconds at a cell of 1 make (3 - 1) * 3 + 1 = 7 rows.
    ASSERT_EQ(+info.nrows, 7u);
    fs::remove_all(dir_ / "out");
    fs::create_directories(dir_ / "out");
    ASSERT_EQ(Import(DemFile(along)), IMPORT_OK);
    const std::vector<float> rows = Cells(3, 7);
    ASSERT_EQ(rows.size(), 21u);
    // Postings 30 apart over three rows rise by 10 a row. The column checked is the last one,
    // which adds 2, and the values run from 0 to 62.
    for (int k = 0; k < 7; ++k)
        EXPECT_NEAR(rows[size_t(6 - k) * 3 + 2], 10.0f * float(k) + 2, 62.0f / 65534 + 1e-3f) << k;
}

TEST_F(DemReader, BilinearCellsInsideEachPosting) {
    // x 3 and y 2 arc-seconds: common 6, sx 3, sy 2; a plane comes back everywhere.
    const Dem d = Geographic(3, 3, 3, 2, [](int c, int r) { return 30 * c + 40 * r; });
    IMPORTINFO info;
    ASSERT_EQ(Identify(DemFile(d), &info), IMPORT_OK);
    // The cell is 1 arc-second, which fits both spacings: (3 - 1) * 3 + 1 = 7 columns and (3 - 1)
    // * 2 + 1 = 5 rows.
    ASSERT_EQ(+info.ncols, 7u);
    ASSERT_EQ(+info.nrows, 5u);
    EXPECT_NEAR(info.cellSize, 1.0 / 3600, 1e-15);
    ASSERT_EQ(Import(DemFile(d)), IMPORT_OK);
    const std::vector<float> cells = Cells(7, 5);
    ASSERT_EQ(cells.size(), 35u);
    // The plane climbs 30 over three columns and 40 over two rows, so 10 a column and 20 a row, up
    // to 60 + 80 = 140. Cells between four postings must lie on it as well.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_NEAR(cells[size_t(4 - y) * 7 + x], 10.0f * float(x) + 20.0f * float(y),
                        140.0f / 65534 + 1e-3f)
                << x << " " << y;
}

TEST_F(DemReader, HighLatitudeFilesKeepTheirColumns) {
    // At 60 degrees north with x 2 and y 1 arc-seconds: no column beyond the east corner.
    Dem d = Geographic(4, 3, 2, 1, Ramp);
    // Odd indices are the northings. Adding 54000 arc-seconds moves them 15 degrees, from 45 to
    // 60, and the profiles must move with the corners to stay inside.
    for (int i = 1; i < 8; i += 2)
        d.corners[i] += 54000;
    for (Profile &p : d.profiles)
        p.y += 54000;
    IMPORTINFO info;
    ASSERT_EQ(Identify(DemFile(d), &info), IMPORT_OK);
    // Three profile steps of 2 arc-seconds at a cell of 1 make 3 * 2 + 1 = 7 columns.
    EXPECT_EQ(+info.ncols, 7u);
    EXPECT_DOUBLE_EQ(info.ymin, 60);
    EXPECT_NEAR(info.cellSize, 1.0 / 3600, 1e-15);
    ASSERT_EQ(Import(DemFile(d)), IMPORT_OK);
    const std::vector<float> cells = Cells(7, 3);
    ASSERT_EQ(cells.size(), 21u);
    // Cell 6 is the north-east corner, which must hold the last profile's top value of 132 and not
    // a void.
    EXPECT_NEAR(cells[6], Ramp(3, 2), 32.0f / 65534 + 1e-3f);
}

TEST_F(DemReader, AGridThatCannotBeCreatedAnswersTheLibrarysError) {
    // One row: identified, but a grid needs two.
    Dem d = Geographic(5, 1, 3, 3, Ramp);
    IMPORTINFO info;
    ASSERT_EQ(Identify(DemFile(d), &info), IMPORT_OK);
    EXPECT_EQ(+info.nrows, 1u);
    const uint32_t word = Import(DemFile(d));
    // A single bit is tested, so the rest of the word may carry whatever the grid library
    // answered.
    EXPECT_NE(word & 0x20000000u, 0u) << std::hex << word;
    EXPECT_TRUE(fs::is_empty(dir_ / "out"));
}

TEST_F(DemReader, UtmLatticeFromTheProfiles) {
    const Dem d = Utm({4000020, 4000050, 4000050, 4000080}, 6);
    IMPORTINFO info;
    ASSERT_EQ(Identify(DemFile(d), &info), IMPORT_OK);
    EXPECT_EQ(+info.typeId, 1u);
    EXPECT_STREQ(info.coordSys,
                 "CoordSys Earth Projection 8, 74, \"m\", -117, 0, 0.9996, 500000, 0");
    // R = ceil(310 / (30 - 0.000005)) + 4.
    EXPECT_EQ(+info.ncols, 4u);
    // 310 / 30 is a little over 10, which rounds up to 11, and the 4 added make 15.
    ASSERT_EQ(+info.nrows, 15u);
    // The x bounds are the positions of the first and last profile, 500010 and 500010 + 3 * 30,
    // not the corners.
    EXPECT_DOUBLE_EQ(info.xmin, 500010);
    EXPECT_DOUBLE_EQ(info.xmax, 500100);
    // Two cells below the lattice line at or below the lower southern corner.
    EXPECT_DOUBLE_EQ(info.ymin, 4000050 - 3 * 30);
    EXPECT_DOUBLE_EQ(info.ymax, 4000050 - 3 * 30 + 14 * 30);
    EXPECT_DOUBLE_EQ(info.cellSize, 30);

    ASSERT_EQ(Import(DemFile(d)), IMPORT_OK);
    const std::vector<float> cells = Cells(4, 15);
    ASSERT_EQ(cells.size(), 60u);
    const float step = 35.0f / 65534 + 1e-3f;
    // Profile j starts at row r0 = (y - origin) / 30 from the south: 2, 3, 3, 4.
    const int r0[] = {2, 3, 3, 4};
    for (int j = 0; j < 4; ++j) {
        for (int r = 0; r < 15; ++r) {
            const float v = cells[size_t(14 - r) * 4 + j];
            // Each profile covers six rows, and the cells below and above it must stay null
            // instead of being filled from a neighbour.
            if (r < r0[j] || r >= r0[j] + 6)
                EXPECT_EQ(v, OV_NULL_READ) << j << " " << r;
            else
                EXPECT_NEAR(v, 1000 + 10 * j + (r - r0[j]), step) << j << " " << r;
        }
    }

    Dem zone1 = d;
    zone1.zone = 1;
    ASSERT_EQ(Identify(DemFile(zone1), &info), IMPORT_OK);
    // Zones are 6 degrees wide: 6 * 1 - 183 = -177, as zone 11 gave 66 - 183 = -117.
    EXPECT_STREQ(info.coordSys,
                 "CoordSys Earth Projection 8, 74, \"m\", -177, 0, 0.9996, 500000, 0");
}

TEST_F(DemReader, UtmLatticeThatIsNeverSettled) {
    IMPORTINFO info;
    const Dem single = Utm({4000020}, 6);
    // One profile has no neighbour to measure a column spacing from, so the lattice stays open.
    // Import answers the same word as identification.
    EXPECT_EQ(Identify(DemFile(single), &info), 0x21201u);
    // The record still carries type 1, with the top bit set as well.
    EXPECT_EQ(+info.typeId, 0x80000001u);
    EXPECT_EQ(Import(DemFile(single)), 0x21201u);
    EXPECT_TRUE(fs::is_empty(dir_ / "out"));

    // Two profiles at one x give no spacing at all.
    Dem same = Utm({4000020, 4000050}, 6);
    // A spacing of 0 is answered with a different word from that for a missing second profile.
    same.profiles[1].x = same.profiles[0].x;
    EXPECT_EQ(Identify(DemFile(same), &info), 0x4201u);
    EXPECT_EQ(Import(DemFile(same)), 0x4201u);
    EXPECT_TRUE(fs::is_empty(dir_ / "out"));
}

TEST_F(DemReader, CancelLeavesNoGrid) {
    const Dem d = Geographic(5, 4, 3, 3, Ramp);
    Recorded scanning;
    scanning.cancelAt = 40;
    EXPECT_EQ(Import(DemFile(d), &scanning), IMPORT_CANCELLED);
    EXPECT_TRUE(fs::is_empty(dir_ / "out"));
    // The writing message is absent, which shows that the cancel took effect during the reading.
    EXPECT_EQ(scanning.messages, std::vector<std::string>{"Reading DEM file quad.dem"});

    WriteFile(P("quad.dem"), DemFile(d));
    CancelWhileWriting writing;
    EXPECT_EQ(uint32_t(Reader()(2, nullptr, P("quad.dem").c_str(), P("out/").c_str(), CancelWriting,
                                &writing)),
              IMPORT_CANCELLED);
    // This shows that the cancel came in the writing phase; an earlier stop would leave the
    // directory empty too and prove less.
    EXPECT_TRUE(writing.writing);
    EXPECT_TRUE(fs::is_empty(dir_ / "out"));
}

TEST_F(DemReader, TheWalkOffersEveryFileToItFirst) {
    WriteFile(P("quad.dem"), DemFile(Geographic(5, 4, 3, 3, Ramp)));
    IMPORTINFO info{};
    // This goes through the library's own import call instead of a reader picked from the table.
    EXPECT_EQ(Ingest::Get().import(1, &info, P("quad.dem").c_str(), "", nullptr, nullptr),
              IMPORT_OK);
    EXPECT_EQ(+info.typeId, 1u);
    Dem datum0 = Geographic(5, 4, 3, 3, Ramp);
    datum0.horizontal = " 0";
    WriteFile(P("quad.dem"), DemFile(datum0));
    // The refusal comes back unchanged, so the walk lets no other reader's answer replace it.
    EXPECT_EQ(Ingest::Get().import(1, &info, P("quad.dem").c_str(), "", nullptr, nullptr),
              0x1F201u);
}

} // namespace
} // namespace ingest_test
