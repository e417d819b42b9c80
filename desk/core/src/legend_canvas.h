// The host side of the legend generator: the legend table and its map window in a plane
// coordinate system of their own, the number texts of the statements, text objects, the
// colour boxes (a ramp of 128 boxes for a numeric grid, one box per class otherwise), the
// ticks, labels and titles that explain them, the framing of the window and the outer frame.
//
// Everything reaches the host as statements through HostDo / HostEval; a refused statement
// throws HostError to the caller and what was drawn stays. Texts go in through Quote; table
// names stand bare only as identifiers (BareName).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bvcells/grid_records.h"

namespace ovdesk {

// Settings of one label kind (value, percentile or scale).
struct LegendLabelKind {
    int placement = 1;     // 0 left or bottom, 1 right or top
    double offset = 0;     // from the ramp to the label
    int rotation = 0;      // whole degrees, signed
    double tickLength = 0; // 0: no visible tick
    std::string pen;       // Pen clause of the tick lines
    std::string font;      // Font clause of the labels
};

// One row of the legend entries: the texts as the dialog shows them and the two flags.
struct LegendRow {
    std::string value;      // fixed notation with the decimal places
    std::string percentile; // a number or "N/A"
    bool showValue = true;
    bool showPercentile = true;
};

// Everything the drawing reads, taken from the dialog when OK is pressed.
struct LegendLayout {
    GridHeader *grid = nullptr;
    std::string path;  // the legend table's file
    std::string table; // its name
    char orientation = 'V';
    std::string units = "cm";
    double boxWidth = 3, boxHeight = 1.5;
    int decimals = 4;
    LegendLabelKind value, percentile, scale;
    bool showScale = false;
    double scaleStart = 0, scaleStep = 0;
    bool legendFrame = false, rampFrame = false;
    std::string title, subTitle, other;
    std::string titleFont, subTitleFont, otherFont;
    std::vector<LegendRow> rows;
};

// Where the boxes ended: the table's maximum x and y right after the boxes, the limits of
// the scale.
struct ScaleLimits {
    double x = 0, y = 0;
};

// The host's colour number of three bytes.
int32_t ColourNumber(const uint8_t rgb[3]);

// A number as it goes into a statement: written in the general format with 15 significant
// digits and the user's separator, then read by the host (DeformatNumber$).
std::string HostNumberText(double x);
// The table's bounds: 1 minimum x, 2 minimum y, 3 maximum x, 4 maximum y.
double TableBound(const std::string &table, int which);
// A text object as a new row of the table, anchored at (x, y), with the font given; the
// host's current font is its own again afterwards.
void AddLegendText(const std::string &table, const std::string &text, const std::string &font,
                   int anchor, int angle, double y, double x);
// Makes the font current; the previous one is handed back.
void SetMapFont(const std::string &font, std::string *previous);

// The legend table, its map window and the window's size; the window's id. For a vertical
// legend count becomes 128 (numeric) or the highest class index; for a classified grid it
// is the highest class index on return.
int32_t CreateLegendCanvas(const GridHeader &grid, const std::string &path,
                           const std::string &table, const std::string &units, char orientation,
                           int32_t *count);

// The boxes of the grid's kind; false when the ramp's colours cannot be had (the message
// was shown, nothing was drawn).
bool DrawLegendBoxes(const LegendLayout &layout, double x0, double y0, ScaleLimits *limits);
bool DrawColourRamp(const LegendLayout &layout, double x0, double y0);
void DrawClassBoxes(const LegendLayout &layout, double x0, double y0);
// The ramp's 128 colours after the inflections were pinned to the grid's z range, on a copy
// of them; false with LastResultCode set when the spatial library refused them.
bool RampColours(const GridHeader &grid, std::array<uint8_t, 3 * 129> *rgb);
// The colour the grid's own ramp gives at v.
std::array<uint8_t, 3> RampColourAt(const GridHeader &grid, double v);

// The distance from the ramp to a kind's labels: offset plus tick length, plus the box size
// across the ramp for placement 1, negated for placement 0.
double LabelOffset(const LegendLayout &layout, const LegendLabelKind &kind);
// Frames the window around the labels still to come (two points whose objects go again).
void dolimite(const LegendLayout &layout, int32_t window);
void DrawLegendFrame(const std::string &table, char orientation, bool classified);

// The distance of value v from the origin along the ramp.
double RampPosition(const LegendLayout &layout, double v);
// Kinds: 1 value, 2 percentile, 3 scale.
void DrawTickLines(const LegendLayout &layout, const ScaleLimits &limits, int32_t count, int kind);
void DrawLegendLabels(const LegendLayout &layout, const ScaleLimits &limits, int kind);
void DrawLegendTitles(const LegendLayout &layout);

// The legend of the grid in layout, in the order ticks, framing, labels, titles, frame. The
// window of the table is framed and the table committed at the end. False when the drawing
// stopped before the boxes (the ramp's colours could not be had).
bool DrawLegend(const LegendLayout &layout);

// A number in fixed notation with the decimal places, as the dialog shows it.
std::string FixedText(double value, int decimals);

// The scale values from start in steps while their ramp position stays within the limit;
// values below zmin are skipped. Step must be above 0.
std::vector<std::string> ScaleTexts(const LegendLayout &layout, double limit);

} // namespace ovdesk
