// Shared pieces of the table tests: a temporary folder, objects to append, and a text form
// of a row that compares every value, coordinate and style.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bvtables32.h"
#include "coordsys_clause.h"

namespace tabletest {

// Makes a scratch folder, builds small tables in a known projection and turns table objects into
// strings that can be compared. SampleRows fills attribute lines and objects side by side, and
// MakeSampleTable writes them out through TableCreate, TableAppendRow and TableClose. Describe
// renders one object as text, with the Num, PenText, BrushText and PartsText helpers supplying its
// pieces. The sample objects borrow their coordinate arrays from the SampleRows that built them,
// so it must outlive their use. The folder and its contents last only as long as the TempDir
// object.
class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the X characters in place, so the pattern must be a writable array and
        // not a string literal.
        char pattern[] = "/tmp/ovtables-XXXXXX";
        path_ = mkdtemp(pattern) ? pattern : "";
    }
    ~TempDir() {
        // With an error_code, remove_all reports file system errors there instead of throwing out
        // of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string File(const std::string &name) const { return path_ + "/" + name; }
    const std::string &Path() const { return path_; }

private:
    std::string path_;
};

// Reads the bytes unchanged, so a CR LF pair stays two characters. A file that cannot be opened
// gives an empty string, just as an empty file does.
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

// The parser with the table library's services.
inline CoordStruct System(const char *clause) {
    // The lambdas plug the table library's own datum and completion functions into the parser's
    // callback slots.
    ovcrs::ClauseServices services;
    services.datumParameters = [](int16_t d, DatumBlock *b) { DatumParameters(d, b); };
    services.completeCoordStruct = [](CoordStruct *cs) { CompleteCoordStruct(cs); };
    CoordStruct cs;
    ovcrs::ParseCoordClause(clause, &cs, services);
    return cs;
}

inline ColumnDescriptor Col(const char *name, uint8_t type, uint8_t width = 0) {
    // Fields not set here stay zero. A name too long for the array is cut to fit and still ends in
    // a null.
    ColumnDescriptor d{};
    std::snprintf(d.name, sizeof d.name, "%s", name);
    d.type = type;
    d.width = width;
    return d;
}

// A new table of one integer column, "Id", for points in UTM zone 14 (metres); 0 on failure.
inline TableHandle CreatePointTable(const std::string &path) {
    const ColumnDescriptor col = Col("Id", kColumnInteger);
    CoordStruct cs = System("CoordSys Earth Projection 8, 104, \"m\", -99, 0, 0.9996, 500000, 0");
    return TableCreate(path.c_str(), &col, 1, &cs, kTableCreateOption);
}

// Seventeen significant digits are enough to tell any two different finite doubles apart, so equal
// text means equal values: 0.1 prints as 0.10000000000000001, while 500000 stays 500000.
inline std::string Num(double v) {
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}

// Numbers come out in decimal, so a colour of 0xFF0000 reads 16711680.
inline std::string PenText(const TablePen &p) {
    return "pen(" + std::to_string(p.width) + "," + std::to_string(p.pattern) + "," +
           std::to_string(p.colour) + ")";
}

// The ",t" mark appears only for a nonzero transparent flag: pattern 2, foreColour 0x102030 and
// backColour 0xFFFFFF with the flag set give "brush(2,1056816,16777215,t)".
inline std::string BrushText(const TableBrush &b, uint8_t transparent) {
    return "brush(" + std::to_string(b.pattern) + "," + std::to_string(b.foreColour) + "," +
           std::to_string(b.backColour) + (transparent ? ",t" : "") + ")";
}

inline std::string PartsText(const TablePart *parts, int n) {
    std::string s;
    for (int k = 0; k < n; ++k) {
        s.append(1, '[').append(std::to_string(parts[k].count)).append(1, ':');
        // count is in points and the array holds x, y pairs, hence twice as many numbers: two
        // points read "[2: 500000 4000000 501000 4001000.125]".
        for (int i = 0; i < 2 * parts[k].count; ++i)
            s.append(1, ' ').append(Num(parts[k].points[i]));
        s += "]";
    }
    return s;
}

// Everything a reader can see of an object.
inline std::string Describe(const TableObject &o) {
    // Kind and owned lead the text of every object, so two objects with the same geometry but
    // different owned values do not compare equal.
    std::string s = std::to_string(o.kind) + " owned=" + std::to_string(o.owned) + " ";
    switch (o.kind) {
    case kObjectPoint:
    case kObjectFontPoint:
    case kObjectCustomPoint:
        return s + Num(o.point.x) + " " + Num(o.point.y) + " sym(" + std::to_string(o.point.shape) +
               "," + std::to_string(o.point.colour) + "," + std::to_string(o.point.size) + "," +
               std::to_string(o.point.style) + "," + Num(o.point.rotation) + ",'" + o.point.name +
               "')";
    case kObjectLine:
        return s + Num(o.line.x1) + " " + Num(o.line.y1) + " " + Num(o.line.x2) + " " +
               Num(o.line.y2) + " " + PenText(o.line.pen);
    case kObjectPolyline: {
        // A polyline has one plain point array; wrapping it as a single part gives it the same
        // bracketed form as the sections of a multi-polyline.
        TablePart part = {o.polyline.count, 0, o.polyline.points};
        return s + PartsText(&part, 1) + " " + PenText(o.polyline.pen) +
               " flags=" + std::to_string(o.polyline.flags);
    }
    case kObjectMultiPolyline:
        return s + PartsText(o.multiPolyline.sections, o.multiPolyline.sectionCount) + " " +
               PenText(o.multiPolyline.pen) + " flags=" + std::to_string(o.multiPolyline.flags);
    case kObjectRegion:
        return s + PartsText(o.region.rings, o.region.ringCount) + " " + PenText(o.region.pen) +
               " " + BrushText(o.region.brush, o.region.brushTransparent) + " label " +
               Num(o.region.labelX) + " " + Num(o.region.labelY);
    // Both kinds use the corners member; the kind number at the front keeps their texts apart.
    case kObjectRectangle:
    case kObjectEllipse:
        return s + Num(o.corners.xmin) + " " + Num(o.corners.ymin) + " " + Num(o.corners.xmax) +
               " " + Num(o.corners.ymax) + " " + PenText(o.corners.pen) + " " +
               BrushText(o.corners.brush, o.corners.brushTransparent);
    case kObjectText:
        // A null text pointer is shown as an empty string, so null and empty text look the same
        // here.
        return s + Num(o.text.x) + " " + Num(o.text.y) + " angle " + Num(o.text.angle) +
               " height " + Num(o.text.height) + " anchor " + std::to_string(o.text.anchor) +
               " font('" + o.text.fontName + "'," + std::to_string(o.text.fontStyle) + "," +
               std::to_string(o.text.fontSize) + "," + std::to_string(o.text.foreColour) + "," +
               std::to_string(o.text.backColour) + ") '" + (o.text.text ? o.text.text : "") + "'";
    default:
        return s;
    }
}

// One row of every object kind, each with its attribute text, in a projected system.
struct SampleRows {
    // Entry i here and entry i of objects make up one row; Add keeps the two in step.
    std::vector<std::string> attributes;
    // Their point and part pointers lead into the arrays below, so objects in a copied SampleRows
    // would still point into the original's arrays.
    std::vector<TableObject> objects;
    // backing arrays of the objects
    std::vector<std::vector<double>> points;
    std::vector<std::vector<TablePart>> parts;

    SampleRows() {
        points.reserve(16);
        parts.reserve(4);
        TableObject o{};
        o.kind = kObjectPoint;
        o.point.x = 512345.25;
        o.point.y = 4123456.5;
        o.point.shape = 34;
        o.point.colour = 0xFF50FF;
        o.point.size = 5;
        Add("\"Alpha\"\t12\t3.25", o);

        o = TableObject{};
        o.kind = kObjectMultiPolyline;
        // Braced lists are evaluated left to right, so the sections' points are stored in order:
        // four numbers make 2 points, six make 3.
        parts.push_back({Part({500000, 4000000, 501000, 4001000.125}),
                         Part({502000, 4002000, 503000, 4003000, 504000, 4001000})});
        o.multiPolyline.sectionCount = 2;
        o.multiPolyline.sections = parts.back().data();
        o.multiPolyline.pen = {2, 0, 2, 0, 0xFF0000};
        o.multiPolyline.flags = 1;
        // Covers doubled quotes and a comma inside a quoted field, and a value far too small for a
        // single-precision float.
        Add("\"say \"\"x\"\", ok\"\t-7\t1e-300", o);

        o = TableObject{};
        o.kind = kObjectRegion;
        // A square with a triangle inside it; neither ring repeats its first point at the end.
        parts.push_back({Part({510000, 4010000, 520000, 4010000, 520000, 4020000, 510000, 4020000}),
                         Part({512000, 4012000, 514000, 4012000, 513000, 4014000})});
        o.region.ringCount = 2;
        o.region.rings = parts.back().data();
        o.region.pen = {1, 0, 2, 0, 0};
        o.region.brush = {2, 0x80C0FF, 0xFFFFFF};
        // The label point is the middle of the square: (510000 + 520000) / 2 = 515000, and
        // likewise 4015000.
        o.region.labelX = 515000;
        o.region.labelY = 4015000;
        // The quoted field holds a line break, and the count is the largest signed 32-bit value.
        Add("\"line one\r\nline two\"\t2147483647\t-0.5", o);

        o = TableObject{};
        o.kind = kObjectPolyline;
        points.push_back({505000, 4005000, 505500, 4005500, 506000, 4005000});
        o.polyline.count = 3;
        o.polyline.points = points.back().data();
        o.polyline.pen = {3, 0, 5, 0, 0x00FF00};
        Add("plain text\t0\t123456789.125", o);

        o = TableObject{};
        o.kind = kObjectLine;
        // The line member is assigned as a whole, so its first value states the kind again.
        o.line = {kObjectLine, {}, 500100, 4000100, 500200, 4000300, {1, 0, 2, 0, 255}};
        Add("\"\"\t-1\t0", o);

        o = TableObject{};
        o.kind = kObjectRectangle;
        o.corners.xmin = 500000;
        o.corners.ymin = 4000000;
        o.corners.xmax = 500500;
        o.corners.ymax = 4000500;
        o.corners.pen = {1, 0, 2, 0, 0};
        o.corners.brush = {1, 0xFF8020, 0xFFFFFF};
        Add("\"rect\"\t5\t5", o);

        // There is no reset here: the ellipse keeps the rectangle's corners and pen, and only the
        // brush changes.
        o.kind = kObjectEllipse;
        o.corners.brush = {2, 0x102030, 0};
        o.corners.brushTransparent = 1;
        o.corners.brush.backColour = 16777215;
        Add("\"ellipse\"\t6\t6", o);

        o = TableObject{};
        o.kind = kObjectFontPoint;
        o.point.x = 501000;
        o.point.y = 4001000;
        o.point.shape = 65;
        o.point.colour = 0x123456;
        o.point.size = 18;
        o.point.style = 1;
        o.point.rotation = 45.5;
        std::snprintf(o.point.name, sizeof o.point.name, "%s", "Map Symbols");
        Add("\"font\"\t7\t7", o);

        // Position, colour and size carry over from the font point above; only the fields set here
        // differ.
        o.kind = kObjectCustomPoint;
        o.point.shape = 0;
        o.point.rotation = 0;
        o.point.style = 2;
        std::snprintf(o.point.name, sizeof o.point.name, "%s", "PIN1-32.BMP");
        Add("\"custom\"\t8\t8", o);

        o = TableObject{};
        o.kind = kObjectNone;
        Add("\"nothing\"\t9\t9", o);
    }

    // Stores the x, y list in points and returns a part that borrows it. The pointer is to the
    // inner vector's own buffer, which stays put when the outer vector grows and moves its
    // elements.
    TablePart Part(std::vector<double> xy) {
        points.push_back(std::move(xy));
        return {static_cast<int32_t>(points.back().size() / 2), 0, points.back().data()};
    }
    void Add(const std::string &a, const TableObject &o) {
        attributes.push_back(a);
        objects.push_back(o);
    }
};

// A table of the sample rows in UTM zone 14 north on WGS 84; false when anything failed.
inline bool MakeSampleTable(const std::string &path, const SampleRows &rows) {
    // Column order must match the tab-separated fields of the sample attributes. The longest name,
    // the two-line one, takes 8 + 2 + 8 = 18 characters of the 20.
    ColumnDescriptor cols[3] = {Col("Name", kColumnChar, 20), Col("Count", kColumnInteger),
                                Col("Value", kColumnFloat)};
    // The false easting is 500000, so sample points with that x lie on the central meridian, -99
    // degrees.
    CoordStruct cs = System("CoordSys Earth Projection 8, 104, \"m\", -99, 0, 0.9996, 500000, 0");
    TableHandle h = TableCreate(path.c_str(), cols, 3, &cs, kTableCreateOption);
    if (!h)
        return false;
    int32_t counter = 1;
    for (size_t i = 0; i < rows.objects.size(); ++i) {
        if (!TableAppendRow(h, rows.attributes[i].c_str(), &rows.objects[i], &counter))
            return false;
        ++counter;
    }
    // The result of closing counts too: a table whose rows were all appended still gives false
    // when TableClose returns 0.
    return TableClose(h) != 0;
}

} // namespace tabletest
