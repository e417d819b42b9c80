// The legend table, its window, the number texts, text objects and the colour boxes.
#include "legend_canvas.h"

#include <QString>

#include <algorithm>
#include <cmath>

#include "desk_state.h"
#include "host_bridge.h"
#include "library_binding.h"
#include "messages.h"
#include "ovforms/float_format.h"
#include "result_display.h"

namespace ovdesk {

namespace {

constexpr int kRampBoxes = 128;
// The pen and brush background of the boxes (deliberately not white's 16777215).
constexpr char kBoxBack[] = "1677215";
// The gap between class boxes.
constexpr double kClassGap = 1;

std::string N(double x) {
    return HostNumberText(x);
}

std::string I(int64_t v) {
    return std::to_string(v);
}

// The text stops inside MakeBrush, so closing must begin with the parenthesis that ends it and may
// add further clauses. Each coordinate passes through HostNumberText, which costs one host
// evaluation, so a box takes four evaluations before its statement runs.
std::string BoxStatement(double x1, double y1, double x2, double y2, int32_t colour,
                         const char *closing) {
    return "create rect (" + N(x1) + "," + N(y1) + ") (" + N(x2) + "," + N(y2) +
           ") Pen MakePen(0,1," + kBoxBack + ")Brush MakeBrush(2," + I(colour) + "," + kBoxBack +
           closing;
}

// middle is the separator between the end point's two coordinates and has to contain the comma.
std::string FrameLine(double a, double b, double c, double d, const char *middle) {
    return " Create Line (" + N(a) + "," + N(b) + ") (" + N(c) + middle + N(d) +
           " ) Pen (2,2,0) ";
}

// A value through its decimal text and back, as the ramp keeps pinned values.
float PinnedValue(double v) {
    return float(QString::number(v, 'g', 15).toDouble());
}

ColourInflection Stop(double v, const uint8_t rgb[3]) {
    ColourInflection c;
    c.value = PinnedValue(v);
    c.red = rgb[0];
    c.green = rgb[1];
    c.blue = rgb[2];
    return c;
}

// n colours evenly spaced from the first to the last stop: stop k at index
// round((v_k - v_1)(n - 1) / (v_last - v_1)), the indices between two stops interpolated per
// channel and rounded. For stop lists longer than a grid record holds.
void SpreadColours(const std::vector<ColourInflection> &stops, int n, uint8_t *out) {
    // The negated test also catches NaN. out is then left untouched, which for RampColours means
    // the zeros it filled in at the start.
    const double z0 = stops.front().value, z1 = stops.back().value;
    if (!(z1 > z0))
        return;
    auto index = [&](const ColourInflection &s) {
        // With n = 128 and stops from 0 to 100, a stop at 50 gives 50 * 127 / 100 = 63.5 and lands
        // on index 64.
        double p = std::round((double(s.value) - z0) * (n - 1) / (z1 - z0));
        return int(std::clamp(p, 0.0, double(n - 1)));
    };
    for (size_t j = 0; j + 1 < stops.size(); ++j) {
        const int a = index(stops[j]), e = index(stops[j + 1]);
        const uint8_t from[3] = {stops[j].red, stops[j].green, stops[j].blue};
        const uint8_t to[3] = {stops[j + 1].red, stops[j + 1].green, stops[j + 1].blue};
        // Two stops that round to the same index leave no room to interpolate, and dividing by e -
        // a would divide by zero; the later stop's colour wins.
        if (e <= a) {
            for (int c = 0; c < 3; ++c)
                out[3 * a + c] = to[c];
            continue;
        }
        // Both ends are included, so the first and last index get exact stop colours. From 0 to
        // 255 over indices 0 to 64, index 32 gets 127.5, rounded to 128.
        for (int k = a; k <= e; ++k)
            for (int c = 0; c < 3; ++c)
                out[3 * k + c] = uint8_t(
                    std::lround(from[c] + double(k - a) * (double(to[c]) - from[c]) / (e - a)));
    }
}

} // namespace

// Red takes the highest byte: 255, 128, 0 gives 16711680 + 32768 = 16744448.
int32_t ColourNumber(const uint8_t rgb[3]) {
    return int32_t(rgb[0]) * 65536 + int32_t(rgb[1]) * 256 + int32_t(rgb[2]);
}

// Gives a number as text that can stand in a host statement: it is written with up to 15
// significant digits, and the host itself strips the formatting. This needs a live connection and
// throws HostError when the evaluation fails.
std::string HostNumberText(double x) {
    std::string text = forms::FloatToStrF(x, forms::ffGeneral, 15, 0).toStdString();
    return HostEvalText("DeformatNumber$(" + Quote(text) + ")");
}

// which must be 1 to 4, as it indexes kCodes directly: 1 and 2 are the lower x and y, 3 and 4 the
// upper x and y.
double TableBound(const std::string &table, int which) {
    static const char *const kCodes[] = {" , 20 ))", " , 21 ))", " , 22 ))", " , 23 ))"};
    std::string text =
        HostEvalText("FormatNumber$(TableInfo( " + BareName(table) + kCodes[which - 1]);
    // FormatNumber$ groups the digits, and the grouping has to go before parsing: with a comma as
    // thousands separator, "1,234.5" becomes "1234.5".
    QString plain = QString::fromStdString(text).trimmed();
    plain.remove(forms::FormatSettings().ThousandSeparator);
    double value = 0;
    if (!forms::TextToFloat(plain, &value))
        throw HostError("The bounds of table " + table + " cannot be read: " + text);
    return value;
}

void SetMapFont(const std::string &font, std::string *previous) {
    *previous = HostEvalText("CurrentFont()");
    HostDo(" Set Style " + font + "  ");
}

// Places the text in the front window, so the legend's map must be in front. Note the parameter
// order: y comes before x, while CreateText receives x first.
void AddLegendText(const std::string &table, const std::string &text, const std::string &font,
                   int anchor, int angle, double y, double x) {
    int32_t window = HostEvalInt("FrontWindow()");
    std::string previous;
    SetMapFont(font, &previous);
    HostDo("Dim atext as object");
    HostDo(" atext =  CreateText( " + I(window) + " ," + N(x) + "," + N(y) + " ," + Quote(text) +
           "," + I(angle) + "," + I(anchor) + ",0)");
    HostDo("Insert into " + BareName(table) + "(obj) Values(atext)");
    SetMapFont(previous, &previous);
    // Releases the host variable, so that the next call can declare atext again.
    HostDo("UnDim atext");
}

// Creates the table and its map window and returns the window number. *count is input as well as
// output: for orientation 'H' the caller's value sets the window width, while for 'V' it is
// replaced here.
int32_t CreateLegendCanvas(const GridHeader &grid, const std::string &path,
                           const std::string &table, const std::string &units, char orientation,
                           int32_t *count) {
    // Checked before the first statement, so an unusable name throws before a table is created.
    const std::string t = BareName(table);
    const int32_t highest =
        grid.classDictionary ? int32_t(grid.classDictionary->highestIndex) : 0;
    HostDo("Create Table " + Quote(table) + " (ColorGridMap Char(10)) File " + Quote(path) +
           " Type NATIVE ");
    HostDo(" Insert Into " + t + " Values (" + Quote(grid.path ? grid.path : "") + ")");
    if (orientation == 'V')
        *count = grid.gridType == OV_GRID_NUMERIC ? kRampBoxes : highest;
    if (grid.gridType == OV_GRID_NUMERIC || grid.gridType == OV_GRID_CLASSIFIED) {
        // Create Map makes the table mappable, so it has to come before Map From. Set CoordSys
        // then makes the coordinates of later statements count in the table's own system.
        HostDo("Create Map For " + t + " CoordSys NonEarth Units " + Quote(units) +
               " Bounds (-10000,-10000)(10000,10000 ) ");
        HostDo(" Set CoordSys Table  " + Quote(table) + " ");
    }
    HostDo("Map From " + t + " ");
    int32_t window = HostEvalInt("FrontWindow()");
    // The window is sized for at least 128 boxes, even when there are few classes. A horizontal
    // legend with 128 gets a width of (128/2 + 6)/6, about 11.7.
    if (*count < kRampBoxes)
        *count = kRampBoxes;
    if (orientation == 'H')
        HostDo("Set Window " + I(window) + " Height 14/6  Width (" + I(*count) + "/2 + 6)/6");
    else
        HostDo("Set Window " + I(window) + " Height  32/6  Width 20/6");
    // Undoes the minimum used for sizing: a classified grid reports its highest class index, or 0
    // without a dictionary.
    if (grid.gridType == OV_GRID_CLASSIFIED)
        *count = highest;
    // An editable layer is what lets the later create statements store their objects in this
    // table.
    HostDo("Set Map Layer 1 Editable On Distance Units " + Quote(units) +
           " Layer 1  Display  Graphic");
    return window;
}

// Answers black when the grid has no numeric record or the library reports an error; the array is
// cleared again in that case because the call may have written part of it.
std::array<uint8_t, 3> RampColourAt(const GridHeader &grid, double v) {
    std::array<uint8_t, 3> rgb{};
    if (!grid.numericInfo)
        return rgb;
    if (lib::ovGetRGBColorForValue(grid.numericInfo, v, &rgb[0], &rgb[1], &rgb[2]) != 0)
        rgb.fill(0);
    return rgb;
}

// Fills the first 128 of the 129 colours. The stop list is first cut or extended so that its ends
// meet zMin and zMax, then goes to the library, or to SpreadColours if it is too long.
// grid.numericInfo must not be null. On false, LastResultCode holds the error.
bool RampColours(const GridHeader &grid, std::array<uint8_t, 3 * 129> *rgb) {
    rgb->fill(0);
    const NumericGridInfo &own = *grid.numericInfo;
    const double zmin = own.zMin, zmax = own.zMax;
    std::vector<ColourInflection> stops(own.inflections,
                                        own.inflections + std::min<int>(own.inflectionCount,
                                                                        OV_MAX_INFLECTIONS));
    auto uniform = [&](double v) {
        std::array<uint8_t, 3> c = RampColourAt(grid, v);
        for (int k = 0; k < kRampBoxes; ++k)
            std::copy(c.begin(), c.end(), rgb->begin() + 3 * k);
        return true;
    };
    if (!stops.empty()) {
        if (zmin != double(stops.front().value)) {
            if (zmin < double(stops.front().value)) {
                const uint8_t first[3] = {stops.front().red, stops.front().green,
                                          stops.front().blue};
                // Below the first stop its colour simply continues: stops 10 and 20 with zMin 4
                // become 4, 10, 20, the first two alike.
                stops.insert(stops.begin(), Stop(zmin, first));
            } else {
                std::array<uint8_t, 3> c = RampColourAt(grid, zmin);
                size_t k = 1;
                // Drops the stops below the range: with stops 0, 10, 20 and zMin 12, k ends at 2
                // and the list becomes 12, 20, the new stop coloured as the library colours 12.
                while (k < stops.size() && double(stops[k].value) < zmin)
                    ++k;
                if (k == stops.size())
                    return uniform(zmin); // every stop lies below the grid's range
                std::vector<ColourInflection> kept{Stop(zmin, c.data())};
                kept.insert(kept.end(), stops.begin() + ptrdiff_t(k), stops.end());
                stops = std::move(kept);
            }
        }
        if (zmax != double(stops.back().value)) {
            if (zmax > double(stops.back().value)) {
                const uint8_t last[3] = {stops.back().red, stops.back().green, stops.back().blue};
                stops.push_back(Stop(zmax, last));
            } else {
                std::array<uint8_t, 3> c = RampColourAt(grid, zmax);
                size_t k = stops.size();
                while (k > 0 && double(stops[k - 1].value) > zmax)
                    --k;
                if (k == 0)
                    return uniform(zmax);
                // With stops 0, 10, 20, 30 and zMax 15, k is 2 here: three entries stay, and the
                // third, formerly 20, is overwritten by the stop at 15.
                stops.resize(k + 1);
                stops[k] = Stop(zmax, c.data());
            }
        }
    }
    // An added stop at each end can make the list two entries longer than OV_MAX_INFLECTIONS, so
    // this test must precede the copy into info.inflections.
    if (stops.size() > size_t(OV_MAX_INFLECTIONS)) {
        SpreadColours(stops, kRampBoxes, rgb->data());
        return true;
    }
    ApiErrorCode result = 0;
    try {
        if (stops.empty()) {
            // The library gives a grid without stops its default ramp.
            result = lib::GetLinearSpacedColorsFromGradient(const_cast<GridHeader *>(&grid),
                                                            kRampBoxes, rgb->data());
        } else {
            // The adjusted stops are passed in local copies of the record and header, so the grid
            // keeps its own record pointer and stop count.
            NumericGridInfo info = own;
            std::copy(stops.begin(), stops.end(), info.inflections);
            info.inflectionCount = uint16_t(stops.size());
            GridHeader header = grid;
            header.numericInfo = &info;
            result = lib::GetLinearSpacedColorsFromGradient(&header, kRampBoxes, rgb->data());
        }
    } catch (...) {
        // An exception is turned into a result code, so it takes the same path as an error
        // reported by the library.
        result = kFailureInsideDesk;
    }
    if (result != 0) {
        Desk().LastResultCode = result;
        return false;
    }
    return true;
}

bool DrawColourRamp(const LegendLayout &layout, double x0, double y0) {
    std::array<uint8_t, 3 * 129> rgb;
    if (!RampColours(*layout.grid, &rgb)) {
        ShowApiError();
        return false;
    }
    const double w = layout.boxWidth, h = layout.boxHeight;
    const bool vertical = layout.orientation == 'V';
    // Boxes touch without a gap: box k covers (k - 1) to k box lengths from the start and uses
    // colour k - 1, so the lowest value lies at x0, y0.
    for (int k = 1; k <= kRampBoxes; ++k) {
        int32_t colour = ColourNumber(&rgb[size_t(3 * (k - 1))]);
        if (vertical)
            HostDo(BoxStatement(x0, y0 + (k - 1) * h, x0 + w, y0 + k * h, colour, ")"));
        else
            HostDo(BoxStatement(x0 + (k - 1) * w, y0, x0 + k * w, y0 + h, colour, ")"));
    }
    if (layout.rampFrame) {
        const double X = vertical ? x0 + w : x0 + kRampBoxes * w;
        const double Y = vertical ? y0 + kRampBoxes * h : y0 + h;
        HostDo(FrameLine(0, 0, X, 0, " ,"));
        HostDo(FrameLine(0, 0, 0, Y, " ,"));
        HostDo(FrameLine(0, Y, X, Y, " ,"));
        HostDo(FrameLine(X, Y, X, 0, " ,"));
    }
    return true;
}

// Draws one box per class, from the highest index down to 0, so entries must hold highestIndex + 1
// slots. Without a dictionary nothing is drawn.
void DrawClassBoxes(const LegendLayout &layout, double x0, double y0) {
    const ClassDictionary *dictionary = layout.grid->classDictionary;
    if (!dictionary || !dictionary->entries)
        return;
    const bool vertical = layout.orientation == 'V';
    const double w = layout.boxWidth, h = layout.boxHeight;
    // Each variant first closes MakeBrush in BoxStatement; with rampFrame set, a second Pen clause
    // follows it.
    const char *closing = layout.rampFrame ? (vertical ? ") Pen (1, 2, 0)" : ")Pen (1, 2, 0)")
                                           : (vertical ? ") " : ")");
    double x = x0, y = y0;
    for (int index = dictionary->highestIndex; index >= 0; --index) {
        const ClassEntry *entry = dictionary->entries[index];
        // An unused index is passed over without moving x or y, so it leaves no hole. Boxes of
        // height 4 start at 0, 5, 10.
        if (!entry)
            continue;
        const uint8_t rgb[3] = {entry->red, entry->green, entry->blue};
        HostDo(BoxStatement(x, y, x + w, y + h, ColourNumber(rgb), closing));
        if (vertical)
            y += h + kClassGap;
        else
            x += w + kClassGap;
    }
}

bool DrawLegendBoxes(const LegendLayout &layout, double x0, double y0, ScaleLimits *limits) {
    if (layout.grid->gridType == OV_GRID_NUMERIC) {
        if (!DrawColourRamp(layout, x0, y0))
            return false;
    } else {
        DrawClassBoxes(layout, x0, y0);
    }
    // Read only after drawing, because the table's bounds depend on the objects in it. When the
    // ramp fails, limits stays unchanged.
    limits->y = TableBound(layout.table, 4);
    limits->x = TableBound(layout.table, 3);
    return true;
}

// Signed distance of a label from the start of the boxes, across their run. With offset 2, tick
// length 3 and a vertical box width of 10, placement 1 gives 15 and any other placement gives -5.
double LabelOffset(const LegendLayout &layout, const LegendLabelKind &kind) {
    double offset = kind.offset + kind.tickLength;
    if (kind.placement == 1)
        return offset + (layout.orientation == 'V' ? layout.boxWidth : layout.boxHeight);
    return -offset;
}

// Makes the window show the room the labels need: two temporary points mark the outermost label
// offsets, the map zooms to its whole contents, and the points are removed again.
void dolimite(const LegendLayout &layout, int32_t window) {
    std::vector<double> offsets{LabelOffset(layout, layout.value),
                                LabelOffset(layout, layout.percentile)};
    if (layout.showScale)
        offsets.push_back(LabelOffset(layout, layout.scale));
    const double most = *std::max_element(offsets.begin(), offsets.end());
    const double least = *std::min_element(offsets.begin(), offsets.end());
    const std::string into = "Create Point Into Window " + I(window);
    auto point = [](const std::string &statement) {
        try {
            HostDo(statement);
        } catch (const HostError &) {
            ShowInfo(Host().LastErrorMessage());
        }
    };
    // The far side gets extra room for the text itself: offsets of 15 and -5 put the points at x =
    // 25 and -5 in a vertical legend, at y = 22 and -10 in a horizontal one.
    if (layout.orientation == 'V') {
        point(into + "( " + N(most + 10) + " , 5 )");
        point(into + "( " + N(least) + " , 5 )");
    } else {
        point(into + "( 5," + N(most + 7) + "  )");
        point(into + "( 5," + N(least - 5) + " )");
    }
    HostDo("Set Map Window " + I(window) + " Zoom Entire");
    const std::string t = BareName(layout.table);
    // The points are found as the last two rows, so nothing may be inserted between creating them
    // and this count. Delete Object removes only the graphic and keeps the row, so rows - 1 still
    // names the other point.
    int32_t rows = HostEvalInt("TableInfo( " + t + "  ,  8)");
    HostDo("Delete Object From " + t + " Where Rowid =" + I(rows) + " ");
    HostDo("Delete Object From " + t + " Where Rowid =" + I(rows - 1) + " ");
}

void DrawLegendFrame(const std::string &table, char orientation, bool classified) {
    // All four bounds are read before the first line is drawn, since the lines themselves can
    // widen them. Bounds of 0, 0 to 10, 50 give a frame from -1, -1 to 11, 51; a vertical
    // classified legend moves the right side on to 18.
    double x1 = TableBound(table, 1) - 1, y1 = TableBound(table, 2) - 1;
    double x2 = TableBound(table, 3) + 1, y2 = TableBound(table, 4) + 1;
    if (classified) {
        if (orientation == 'V')
            x2 += 7;
        else
            y2 += 7;
    }
    HostDo(FrameLine(x1, y1, x2, y1, ","));
    HostDo(FrameLine(x1, y1, x1, y2, ","));
    HostDo(FrameLine(x1, y2, x2, y2, ","));
    HostDo(FrameLine(x2, y2, x2, y1, ","));
}

} // namespace ovdesk
