// The message file against the numbers the libraries' sources can produce.
#include "result_code_scan.h"
#include "test_support.h"

#include <regex>

namespace cells_test {
namespace {

const fs::path kSourceDir = OV_SOURCE_DIR;

// Every library of the program directory whose results can reach ovGetErrorText, with the
// folders of its sources. ovraster answers the host through status words and gives no codes;
// it is walked so that a code it comes to give is held to the file as well.
struct Library {
    const char *name;
    std::vector<std::string> folders;
};
const std::vector<Library> kLibraries = {
    {"bvcells", {"cells/src", "cells/include"}},
    {"ovgate", {"gate/src"}},
    {"bvterra", {"terra/src", "terra/include"}},
    {"bvtables32", {"platform/tables/src", "platform/tables/include"}},
    {"ovraster", {"raster/src", "raster/include"}},
    {"ovfacet", {"engines/facet/src", "engines/facet/include"}},
    {"ovblend", {"engines/blend/src", "engines/blend/include"}},
    {"ovfield", {"engines/gridding/field", "engines/gridding/include"}},
    {"ovfactor", {"engines/gridding/factor/src", "engines/gridding/factor/include"}},
    {"ovaffinity", {"engines/gridding/affinity/src", "engines/gridding/affinity/include"}},
    {"ovsmooth", {"engines/gridding/smooth", "engines/gridding/include/ovsmooth"}},
    {"ovisoline", {"engines/isoline/src", "engines/isoline/include"}},
    {"ovcensus", {"engines/gridding/census", "engines/gridding/include/ovcensus"}},
    {"ClassSieve", {"engines/isoline/classsieve", "engines/isoline/include/classsieve"}},
    {"ovingest", {"ingest/src", "ingest/include"}},
    {"ovnumerics", {"engines/geostat/numerics", "engines/geostat/include/ovnumerics"}},
    {"ovlag", {"engines/geostat/lag", "engines/geostat/include/ovlag"}},
    {"ovestimate", {"engines/geostat/estimate", "engines/geostat/include/ovestimate"}},
};
// Libraries that produce no result codes of their own: the platform stand-ins, ovdesk, which
// shows the others' codes, Vectorize, whose results are small negative numbers that no
// message shows, and ovhue, whose functions answer 1 or 0.
const std::set<std::string> kWithoutCodes = {"ovwin", "ovhostcore", "ovforms", "ovdesk",
                                             "Vectorize", "ovhue"};

// The text a user meets for the number: plain numbers above 0xFFF are returned as they are.
std::string TextOf(uint32_t number) {
    char text[OV_ERROR_TEXT_SIZE];
    const uint32_t code = number > 0xFFF ? number : OV_API_ERROR(number);
    EXPECT_EQ(ovGetErrorText(static_cast<int32_t>(code), text), 0u);
    return text;
}

TEST(MessageFileTest, EveryLibraryOfTheBuildIsWalked) {
    const std::regex library(R"(ov_add_library\(\s*([A-Za-z0-9_]+))");
    std::set<std::string> walked;
    for (const Library &lib : kLibraries)
        walked.insert(lib.name);
    size_t found = 0;
    for (auto it = fs::recursive_directory_iterator(kSourceDir,
                                                    fs::directory_options::skip_permission_denied);
         it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory() && (name.rfind("build", 0) == 0 || name[0] == '.')) {
            it.disable_recursion_pending();
            continue;
        }
        if (name != "CMakeLists.txt")
            continue;
        const std::string text = ReadFile(it->path());
        for (std::sregex_iterator m(text.begin(), text.end(), library), end; m != end; ++m) {
            const std::string target = (*m)[1];
            ++found;
            EXPECT_TRUE(walked.count(target) || kWithoutCodes.count(target))
                << target << " (" << it->path() << ") is a library whose codes are not walked";
        }
    }
    EXPECT_GE(found, kLibraries.size());
}

TEST(MessageFileTest, EveryNumberTheSourcesProduceHasAText) {
    for (const Library &lib : kLibraries) {
        const ResultNumbers numbers = ScanResultNumbers(kSourceDir, lib.folders);
        for (const auto &[number, files] : numbers) {
            const std::string text = TextOf(number);
            EXPECT_EQ(text.find("Selkarn Error #"), std::string::npos)
                << lib.name << ": number " << number << " (0x" << std::hex << number << std::dec
                << ") from " << *files.begin() << " has no text";
        }
    }
}

// The walk itself finds what the libraries are known to produce, in each way they spell it,
// so that an empty or blind walk cannot pass the test above.
TEST(MessageFileTest, TheWalkFindsEachWayTheLibrariesSpellTheirCodes) {
    struct Case {
        const char *library;
        uint32_t number;
        const char *spelling;
    } cases[] = {
        {"bvcells", 0x10B, "an OV_ERR_ number"},
        {"bvcells", 0, "the whole code of a point outside the grid"},
        {"bvcells", 257, "a plain-number constant that is returned"},
        {"ovgate", 381, "the forwarders' result for a missing entry"},
        {"bvterra", 283, "OV_API_ERROR of a literal"},
        {"bvterra", 280, "OV_API_ERROR of another file's constant"},
        {"bvterra", 286, "a plain number returned"},
        {"bvterra", 401, "a return of a hex literal"},
        {"bvterra", 346, "OV_API_ERROR_K2 of a literal"},
        {"bvtables32", 1342, "an enumerator of the table library's codes"},
        {"bvtables32", 18, "an enumerator of the table library's codes"},
        {"ovfacet", 325, "a bare code of type ApiErrorCode"},
        {"ovfacet", 284, "a whole code in hex"},
        {"ovfield", 802, "an enumerator of type ApiErrorCode"},
        {"ovfield", 388, "an enumerator of type ApiErrorCode"},
        {"ovisoline", 330, "a whole code in hex"},
        {"ovfactor", 914, "an enumerator of the library's plain numbers"},
        {"ovfactor", 497, "an enumerator of the library's plain numbers"},
        {"ovcensus", 0x188, "an enumerator put into OV_API_ERROR"},
        {"ovcensus", 0x191, "an enumerator ORed with the table library's code"},
        {"ovaffinity", 930, "an enumerator of the library's plain numbers"},
        {"ovnumerics", 0x104, "a whole code in hex"},
        {"ovlag", 0x11F, "a named whole code that is returned"},
        {"bvterra", 4301, "a plain number of the reprojection"},
        {"bvterra", 4322, "a plain number of the reprojection"},
    };
    std::map<std::string, ResultNumbers> scans;
    for (const Library &lib : kLibraries)
        scans[lib.name] = ScanResultNumbers(kSourceDir, lib.folders);
    for (const Case &c : cases)
        EXPECT_EQ(scans[c.library].count(c.number), 1u)
            << c.library << " " << c.number << ": " << c.spelling;
    // The display plug-in's header-test categories are a scoped enumeration, not codes.
    EXPECT_EQ(scans["ovraster"].count(1), 0u);
    EXPECT_EQ(scans["ovraster"].count(3), 0u);
}

TEST(MessageFileTest, TheNumbersUsersMeetSayWhatHappened) {
    struct Case {
        uint32_t number;
        std::vector<const char *> phrases;
    } cases[] = {
        {283, {"no points"}},
        {325, {"No triangle", "one line"}},
        {387, {"cell size", "all points lie at one place"}},
        {388, {"search radius"}},
        // The engines' "argument out of range" and the grid library's row or column.
        {389, {"argument is out of range", "row or column lies outside the grid"}},
        {802, {"No grid node received a value"}},
    };
    for (const Case &c : cases) {
        const std::string text = TextOf(c.number);
        for (const char *phrase : c.phrases)
            EXPECT_NE(text.find(phrase), std::string::npos) << c.number << ": " << text;
    }
}

TEST(MessageFileTest, EachNumberHasOneMessageOnLinesTheReaderTakesWhole) {
    std::ifstream in(fs::path(OV_BIN_DIR) / "ovMessages.msg");
    ASSERT_TRUE(in);
    std::set<long> numbers;
    std::string line;
    while (std::getline(in, line)) {
        // The reader takes 255 characters a line; a longer one would break into two.
        EXPECT_LE(line.size(), 255u) << line.substr(0, 20);
        if (line.rfind("^^^", 0) != 0) {
            // A further line of the message before it; none may come before the first.
            EXPECT_FALSE(numbers.empty()) << "a line outside a message: " << line;
            continue;
        }
        char *end = nullptr;
        const long number = std::strtol(line.c_str() + 3, &end, 10);
        EXPECT_EQ(*end, ' ') << line;
        EXPECT_TRUE(numbers.insert(number).second) << number << " has a second message";
        // Only code & 0xFFF is looked up, and the plain numbers above it as they are: the
        // reprojection's and ClassSieve's.
        EXPECT_TRUE(number < 0x1000 || (number >= 4300 && number <= 4327) || number == 5000)
            << number;
    }
    EXPECT_GT(numbers.size(), 26u);
}

} // namespace
} // namespace cells_test
