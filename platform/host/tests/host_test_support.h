// Fixtures of the host tests: a temporary folder, a host whose statements and expressions
// are one call away, and small tables written through the table library.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bvtables32.h"
#include "coordsys_clause.h"
#include "ovhost/host.h"

namespace hosttest {

inline std::string ReadText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteText(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string Replace(std::string s, const std::string &from, const std::string &to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

constexpr const char *kUtm15 = "CoordSys Earth Projection 8, 104, \"m\", -93, 0, 0.9996, 500000, 0";
constexpr const char *kNonEarth =
    "CoordSys NonEarth Units \"m\" Bounds (-1000, -1000) (1000, 1000)";

// The record of a clause, parsed as the table library parses it.
inline CoordStruct ClauseRecord(const char *clause) {
    ovcrs::ClauseServices services{
        [](int16_t datum, DatumBlock *block) { DatumParameters(datum, block); },
        [](CoordStruct *cs) { CompleteCoordStruct(cs); }, nullptr};
    CoordStruct cs{};
    EXPECT_EQ(ovcrs::ParseCoordClause(clause, &cs, services), 1) << clause;
    return cs;
}

class TempDir {
public:
    TempDir() {
        std::string base = (std::filesystem::temp_directory_path() / "ovhost_XXXXXX").string();
        std::vector<char> name(base.begin(), base.end());
        name.push_back('\0');
        if (!mkdtemp(name.data()))
            throw std::runtime_error("mkdtemp");
        path_ = name.data();
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string &Path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

struct PointRow {
    std::string name;
    double value;
    int count;
    double x, y;
};

// A table of point rows: Name Char(20), Value Float, Count Integer, Small SmallInt.
inline void WritePointTable(const std::string &path, const char *clause,
                            const std::vector<PointRow> &rows) {
    ColumnDescriptor d[4] = {};
    std::strcpy(d[0].name, "Name");
    d[0].type = kColumnChar;
    d[0].width = 20;
    std::strcpy(d[1].name, "Value");
    d[1].type = kColumnFloat;
    std::strcpy(d[2].name, "Count");
    d[2].type = kColumnInteger;
    std::strcpy(d[3].name, "Small");
    d[3].type = kColumnSmallInt;
    CoordStruct cs = ClauseRecord(clause);
    TableHandle h = TableCreate(path.c_str(), d, 4, &cs, kTableCreateOption);
    ASSERT_NE(h, 0) << TableLastError();
    for (const PointRow &r : rows) {
        std::ostringstream attributes;
        attributes << "\"" << r.name << "\"\t" << r.value << "\t" << r.count << "\t" << r.count;
        TableObject o{};
        o.point.kind = kObjectPoint;
        o.point.x = r.x;
        o.point.y = r.y;
        o.point.shape = 34;
        o.point.colour = 0xFF0000;
        o.point.size = 8;
        ASSERT_TRUE(TableAppendRow(h, attributes.str().c_str(), &o, nullptr)) << TableLastError();
    }
    ASSERT_TRUE(TableClose(h));
}

// The five points of the standard fixture, in UTM zone 15 north.
inline std::vector<PointRow> FivePoints() {
    std::vector<PointRow> rows;
    for (int i = 1; i <= 5; ++i)
        rows.push_back({std::string("P").append(std::to_string(i)), 1.5 * i, 10 * i,
                        500000.0 + 100 * i, 1000.0 * i});
    return rows;
}

// Temporary names of the host (TempFileName$, staged imports) go to a folder while it lives.
class TempFolderScope {
public:
    explicit TempFolderScope(const std::string &folder) {
        if (const char *old = std::getenv("TMPDIR"))
            old_ = old;
        had_ = std::getenv("TMPDIR") != nullptr;
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TempFolderScope() {
        if (had_)
            setenv("TMPDIR", old_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

private:
    std::string old_;
    bool had_ = false;
};

// A host over a temporary folder with helpers that fail the test on a refused call.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ovhost::HostOptions o = Options();
        host = ovhost::Host::Create(o);
        app = &host->Application();
    }
    void TearDown() override { host.reset(); }
    virtual ovhost::HostOptions Options() { return {}; }

    std::string P(const std::string &text) const { return Replace(text, "%D", dir.Path()); }

    void Do(const std::string &text) {
        std::string error;
        EXPECT_EQ(app->Do(P(text), &error), 0) << text << "\n  " << error;
    }
    std::string Eval(const std::string &text) {
        ovhost::Variant v;
        std::string error;
        EXPECT_EQ(app->Eval(P(text), &v, &error), 0) << text << "\n  " << error;
        return v.Text();
    }
    // The host's error text of a statement that must fail.
    std::string DoFails(const std::string &text) {
        std::string error;
        EXPECT_NE(app->Do(P(text), &error), 0) << text;
        EXPECT_EQ(error, app->LastErrorMessage());
        return error;
    }
    void OpenPoints(const char *alias = nullptr) {
        WritePointTable(dir / "pts.tab", kUtm15, FivePoints());
        Do(std::string("Open Table \"%D/pts.tab\"") + (alias ? std::string(" as ") + alias : ""));
    }

    TempDir dir;
    std::unique_ptr<ovhost::Host> host;
    ovhost::HostApplication *app = nullptr;
};

} // namespace hosttest

namespace hosttest {

// Three line objects in a NonEarth system: a line (0,0)-(3,4), a polyline of two sections
// and a region with a hole. Columns Id Integer, Label Char(10).
inline void WriteLineTable(const std::string &path) {
    ColumnDescriptor d[2] = {};
    std::strcpy(d[0].name, "Id");
    d[0].type = kColumnInteger;
    std::strcpy(d[1].name, "Label");
    d[1].type = kColumnChar;
    d[1].width = 10;
    CoordStruct cs = ClauseRecord(kNonEarth);
    TableHandle h = TableCreate(path.c_str(), d, 2, &cs, kTableCreateOption);
    ASSERT_NE(h, 0) << TableLastError();
    TableObject line{};
    line.line.kind = kObjectLine;
    line.line.x2 = 3;
    line.line.y2 = 4;
    line.line.pen = TablePen{1, 0, 2, 0, 0};
    ASSERT_TRUE(TableAppendRow(h, "1\t\"line\"", &line, nullptr));
    double s1[] = {0, 0, 10, 0, 10, 10};
    double s2[] = {20, 0, 20, 5};
    TablePart sections[2] = {{3, 0, s1}, {2, 0, s2}};
    TableObject pline{};
    pline.multiPolyline.kind = kObjectMultiPolyline;
    pline.multiPolyline.sectionCount = 2;
    pline.multiPolyline.sections = sections;
    pline.multiPolyline.pen = TablePen{2, 0, 2, 0, 255};
    ASSERT_TRUE(TableAppendRow(h, "2\t\"pline\"", &pline, nullptr));
    double outer[] = {100, 100, 200, 100, 200, 200, 100, 200};
    double hole[] = {140, 140, 160, 140, 160, 160};
    TablePart rings[2] = {{4, 0, outer}, {3, 0, hole}};
    TableObject region{};
    region.region.kind = kObjectRegion;
    region.region.ringCount = 2;
    region.region.rings = rings;
    region.region.pen = TablePen{1, 0, 2, 0, 0};
    region.region.brush = TableBrush{2, 0x00FF00, 0xFFFFFF};
    region.region.labelX = 150;
    region.region.labelY = 120;
    ASSERT_TRUE(TableAppendRow(h, "3\t\"region\"", &region, nullptr));
    ASSERT_TRUE(TableClose(h));
}

// A MIF/MID pair as the spatial library writes them: two lines with pens and a row without
// an object.
inline void WriteMifPair(const std::string &base) {
    WriteText(base + ".mif", "Version 300\r\nCharset \"WindowsLatin1\"\r\nDelimiter \",\"\r\n"
                             "CoordSys NonEarth Units \"m\" Bounds (-1000, -1000) (1000, 1000)\r\n"
                             "Columns 2\r\n  Level Float\r\n  Closed Logical\r\nData\r\n\r\n"
                             "Line 0 0 10 10\r\n    Pen (3,2,65280)\r\nnone\r\n"
                             "Line 10 10 20 0\r\n    Pen (3,2,16711680)\r\n");
    WriteText(base + ".mid", "10.5,\"T\"\r\n20,\"F\"\r\n30.25,\"T\"\r\n");
}

} // namespace hosttest
