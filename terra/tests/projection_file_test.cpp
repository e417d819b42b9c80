/*
 * Checks the lookup that turns a CoordSys clause into the name its system has in mapinfow.prj. The
 * fixture first redirects the registry variable to a temporary path, then a HostDirectory kept in
 * scope around the calls names the folder of the projection file, and Name runs the lookup and
 * returns what the buffer holds. Two tests use the file in OV_BIN_DIR, one against fixed names and
 * one against the file's own entries. The others use an empty folder name, a folder without a
 * readable file, and a small file written on the spot.
 */
#include "terra_test_support.h"

#include "coordsys_clause.h"

#include "ovwin/message_box.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using terratest::HostDirectory;

class ProjectionNames : public ::testing::Test {
protected:
    void SetUp() override {
        const char *old = getenv("OVRELLE_REGISTRY");
        hadRegistry_ = old != nullptr;
        // The text is copied because setenv may invalidate the pointer getenv returned. An unset
        // variable and an empty one both save as an empty string, so hadRegistry_ decides whether
        // TearDown sets the variable or removes it.
        saved_ = old ? old : "";
        setenv("OVRELLE_REGISTRY", registry_.File("registry").c_str(), 1);
    }
    void TearDown() override {
        if (hadRegistry_)
            setenv("OVRELLE_REGISTRY", saved_.c_str(), 1);
        else
            unsetenv("OVRELLE_REGISTRY");
    }
    // The buffer starts out holding the before text, so a lookup that writes nothing shows up as
    // that text. The return code is expected to be 0 even then, which leaves the text as the only
    // sign of what happened.
    static std::string Name(const char *clause, const char *before = "unchanged") {
        char name[255];
        std::snprintf(name, sizeof name, "%s", before);
        EXPECT_EQ(ovGetCoordSysName(clause, name), 0);
        return name;
    }

    // GoogleTest builds a new fixture for each test, so nothing stored here carries over to the
    // next one.
    terratest::TempDir registry_;
    std::string saved_;
    bool hadRegistry_ = false;
};

TEST_F(ProjectionNames, FindsSystemsInTheProgramsProjectionFile) {
    HostDirectory host(OV_BIN_DIR);
    // Names depend on parsed values, not on spelling: lower-case keywords and missing spaces still
    // match. One value is enough to change the answer: a last parameter of 10000000 instead of 0
    // turns zone 14 into 14S, and 0.9995 instead of 0.9996 finds nothing.
    struct Case {
        const char *clause;
        const char *name;
    } cases[] = {
        {"CoordSys Earth Projection 8, 104, \"m\", -99, 0, 0.9996, 500000, 0",
         "UTM Zone 14 (WGS 84)"},
        {"CoordSys Earth Projection 8, 104, \"m\", -99, 0, 0.9996, 500000, 10000000",
         "UTM Zone 14S (WGS 84)"},
        {"coordsys earth projection 1, 104", "Longitude / Latitude (WGS 84)"},
        // 33 holds the values of 74, whose entry comes first.
        {"CoordSys Earth Projection 1, 33", "Longitude / Latitude (NAD 83)"},
        {"CoordSys Earth Projection 8, 79,\"m\", -2, 49, 0.9996012717, 400000, -100000",
         "British National Grid"},
        {"CoordSys Earth Projection 8, 112, \"m\", 15.8082777778, 0, 1, 1500000, 0",
         "RT 90 2.5 gon V"},
        {"CoordSys Earth Projection 3,1002,\"m\",0,46.8,45.898918964419,47.696014502038,600000,"
         "2200000",
         "Lambert II etendu (NTF, Paris meridian)"},
        {"CoordSys NonEarth Units \"m\" Bounds (-5000, 0) (1e6, 2e6)", "Non-Earth (meters)"},
        {"CoordSys Earth Projection 18, 31, \"m\", 173, -41, 2510000, 6023150",
         "New Zealand Map Grid (GD 49)"},
        {"CoordSys Earth Projection 27, 74, \"m\", -96, 0, 0, 0", "American Polyconic (NAD 83)"},
        // Each regional NAD 27 row is its own datum, named after its own entry or none.
        {"CoordSys Earth Projection 8, 62, \"m\", -123, 0, 0.9996, 500000, 0",
         "UTM Zone 10 (NAD 27)"},
        {"CoordSys Earth Projection 8, 66, \"m\", -123, 0, 0.9996, 500000, 0",
         "UTM Zone 10 (NAD 27 Canada)"},
        {"CoordSys Earth Projection 1, 66", "Longitude / Latitude (NAD 27 for Canada)"},
        {"CoordSys Earth Projection 1, 63", "Not found in your projection file."},
        // A custom datum is not the numbered datum without values that its first shift names.
        {"CoordSys Earth Projection 1, 101", "Longitude / Latitude (WGS 60)"},
        {"CoordSys Earth Projection 1, 999, 255, 101, 0, 0", "Not found in your projection file."},
        {"CoordSys Earth Projection 8, 104, \"m\", -99, 0, 0.9995, 500000, 0",
         "Not found in your projection file."},
        // No units: only type and datum are parsed, and no entry is that partial.
        {"CoordSys Earth Projection 8, 104", "Not found in your projection file."},
        // No bounds: the partial record still has its type and units.
        {"CoordSys NonEarth Units \"ft\"", "Non-Earth (feet)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Name(c.clause), c.name) << c.clause;
    char name[255] = "";
    EXPECT_EQ(ovGetCoordSysNameStdCall("CoordSys Earth Projection 1, 104", name), 0);
    EXPECT_STREQ(name, "Longitude / Latitude (WGS 84)");
}

// Every entry of the file, turned into a clause as the projection chooser does, is found
// under its own name or under an earlier entry of the same system.
TEST_F(ProjectionNames, EveryEntryOfTheProgramsFileIsFound) {
    HostDirectory host(OV_BIN_DIR);
    std::ifstream file(std::string(OV_BIN_DIR) + "/mapinfow.prj");
    ASSERT_TRUE(file);
    std::vector<std::pair<std::string, std::string>> seen;
    std::string line;
    int entries = 0;
    while (std::getline(file, line)) {
        // Headings start with a quote as entries do, so they must be dropped before the split
        // below takes them for names.
        if (line.empty() || line.find("\"---") == 0)
            continue;
        // Searching from 1 skips the opening quote. For "Metres",0,7 the closing quote is at 7,
        // the name is the 6 characters from 1, and the numbers start at 9, past the quote and the
        // comma, which must follow it directly.
        size_t close = line.find('"', 1);
        ASSERT_NE(close, std::string::npos) << line;
        std::string entry = line.substr(1, close - 1);
        std::vector<std::string> fields;
        std::string numbers = line.substr(close + 2);
        // The last field has no comma after it, so its end is the end of the text. With 0,7 the
        // fields start at 0 and 2, then at becomes 4, beyond the size of 3, and the loop stops.
        for (size_t at = 0; at <= numbers.size();) {
            size_t comma = numbers.find(',', at);
            if (comma == std::string::npos)
                comma = numbers.size();
            fields.push_back(numbers.substr(at, comma - at));
            at = comma + 1;
        }
        int type = std::stoi(fields[0]);
        std::string clause;
        if (type == 0) {
            // The entry supplies only a units number here, so the clause gets placeholder bounds
            // to be complete.
            clause = std::string("CoordSys NonEarth Units ") +
                     ovcrs::UnitsKeyword(std::stoi(fields[1])) + " Bounds (0, 0) (1, 1)";
        } else if (type == 1) {
            clause = "CoordSys Earth Projection 1," + fields[1];
        } else {
            // The file gives units as a number and the clause as a keyword, so field 2 is
            // translated while the parameters from field 3 on are copied in order.
            clause = "CoordSys Earth Projection " + fields[0] + "," + fields[1] + "," +
                     ovcrs::UnitsKeyword(std::stoi(fields[2]));
            for (size_t i = 3; i < fields.size(); ++i)
                clause += "," + fields[i];
        }
        std::string found = Name(clause.c_str());
        bool ok = found == entry;
        // Another entry's name is accepted only if that entry came earlier and its clause matches
        // this one. The current entry joins seen after the check, so it cannot vouch for itself.
        for (const auto &[earlier, earlierClause] : seen)
            ok = ok ||
                 (found == earlier && ovDoCoordSysMatch(clause.c_str(), earlierClause.c_str()));
        EXPECT_TRUE(ok) << entry << " gave " << found << " for " << clause;
        seen.emplace_back(entry, clause);
        ++entries;
    }
    // Without this a file holding only headings would pass, as the loop would have checked
    // nothing.
    EXPECT_GT(entries, 400);
}

TEST_F(ProjectionNames, WithoutTheRegistryValueOrTheFile) {
    {
        // The inner block ends this object before the next HostDirectory is made. An empty folder
        // name yields a message in the buffer, unlike a folder that lacks the file, which leaves
        // the buffer alone.
        HostDirectory none("");
        EXPECT_EQ(Name("CoordSys Earth Projection 1, 104"), "Unable to find Projection File");
    }
    terratest::TempDir empty;
    HostDirectory host(empty.Path());
    EXPECT_EQ(Name("CoordSys Earth Projection 1, 104", "Unavailable"), "Unavailable");
    // A file that opens but cannot be read leaves the name as it was too.
    std::filesystem::create_directory(empty.File("mapinfow.prj"));
    // The directory created under the file's name is what opens but fails on reading.
    EXPECT_EQ(Name("CoordSys Earth Projection 1, 104", "Unavailable"), "Unavailable");
}

TEST_F(ProjectionNames, ReadingRulesOfTheFile) {
    terratest::TempDir host;
    // The blank line ends the first block and the line after it is consumed as a heading, so datum
    // 62 is not found although it is written like an entry. The entry without a closing quote is
    // passed over, so datum 103 resolves to WGS 72 in the second block.
    terratest::WriteFile(host.File("mapinfow.prj"),
                         "\"--- First block ---\"\r\n"
                         "\"WGS 84 first\", 1, 104\r\n"
                         "\"WGS 84 second\", 1, 104\r\n"
                         "a line that is no entry does not end the block\r\n"
                         "\"Broken entry, 1, 103\r\n"
                         "\"Metres\",0,7\r\n"
                         "\"Custom shifts\", 1, 999, 12, 1, 2, 3\r\n"
                         "\"Type 28\", 28, 104, 7, 0\r\n"
                         "\r\n"
                         "\"Taken as the heading\", 1, 62\r\n"
                         "\"WGS 72\", 1, 103\r\n");
    // The folder as the registry of the host names it, with a trailing backslash.
    HostDirectory registry(host.Path() + "\\");
    struct Case {
        const char *clause;
        const char *name;
    } cases[] = {
        {"CoordSys Earth Projection 1, 104", "WGS 84 first"},
        {"CoordSys Earth Projection 1, 103", "WGS 72"},
        {"CoordSys Earth Projection 1, 62", "Not found in your projection file."},
        {"CoordSys NonEarth Units \"m\" Bounds (1, 2) (3, 4)", "Metres"},
        {"CoordSys Earth Projection 1, 999, 12, 1, 2, 3", "Custom shifts"},
        {"CoordSys Earth Projection 1, 999, 12, 1, 2, 4", "Not found in your projection file."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Name(c.clause), c.name) << c.clause;

    // A type outside 1 to 27 is reported by the parser and by the file reader, each with its
    // own caption; the two records then hold only the type.
    std::vector<std::string> captions;
    // Set only after the loop above, so that boxes raised by those lookups stay out of captions.
    // The hook holds a reference to captions and must be removed before that vector goes out of
    // scope.
    win::MessageBoxHook previous = win::SetMessageBoxHook(
        [&](void *, const std::string &text, const std::string &caption, unsigned) {
            captions.push_back(caption + ": " + text);
            return win::IDOK;
        });
    // The units and parameters here differ from those of the Type 28 row, yet it matches, because
    // equal types are all the two records have to compare.
    EXPECT_EQ(Name("CoordSys Earth Projection 28, 104, \"m\", 0"), "Type 28");
    win::SetMessageBoxHook(previous);
    // Comparing whole vectors also fixes the order, the clause's report before the file's, and
    // rules out a third box.
    EXPECT_EQ(
        captions,
        (std::vector<std::string>{
            "Ovrelle: Unhandled coordsys string in CoordString2CoordStruct",
            "Brivane Technologies Inc.: Unhandled coordsys string in CoordString2CoordStruct"}));
}

} // namespace
