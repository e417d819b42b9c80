// What explains the boxes of a legend: tick lines, value, percentile, scale and class labels,
// the three title lines; and the order in which a legend is drawn.
#include <QString>

#include <cmath>

#include "host_bridge.h"
#include "legend_canvas.h"
#include "ovforms/float_format.h"

namespace ovdesk {

namespace {

constexpr int kAnchor = 5;
// More scale values than boxes can tell apart are never drawn; the bound keeps a scale whose
// step is lost in the start's digits from running on.
constexpr int kMaxScaleSteps = 100000;

bool Vertical(const LegendLayout &layout) {
    return layout.orientation == 'V';
}

// Kind 1 picks the value labels and 2 the percentile labels; every other number falls through to
// the scale, which the callers pass as 3.
const LegendLabelKind &Kind(const LegendLayout &layout, int kind) {
    return kind == 1 ? layout.value : kind == 2 ? layout.percentile : layout.scale;
}

bool ReadNumber(const std::string &text, double *value) {
    return forms::TextToFloat(QString::fromStdString(text), value);
}

// The rows whose value lies on the ramp and whose flag of the kind is set.
template <class Fn> void EligibleRows(const LegendLayout &layout, int kind, Fn fn) {
    // DrawValueLabels and DrawTickLines both walk the rows through here, so the tick and the label
    // of a row come from the same rounded number: 12.34 at one decimal gives 12.3 for both.
    for (const LegendRow &row : layout.rows) {
        // The range page writes N/A for a value outside the histogram's bounds. Such a row gets
        // neither a value nor a percentile label, whatever its flags say.
        if (row.percentile == "N/A")
            continue;
        if (!(kind == 1 ? row.showValue : row.showPercentile))
            continue;
        double v = 0;
        if (!ReadNumber(row.value, &v))
            continue;
        // The shown decimals decide the label and its place.
        std::string shown = FixedText(v, layout.decimals);
        if (!ReadNumber(shown, &v))
            continue;
        fn(row, shown, v);
    }
}

void TickLine(double a, double b, double c, double d, const std::string &pen) {
    HostDo(" Create Line (" + HostNumberText(a) + "," + HostNumberText(b) + ") (" +
           HostNumberText(c) + " , " + HostNumberText(d) + " ) " + pen + " ");
}

void DrawValueLabels(const LegendLayout &layout, int kind) {
    const LegendLabelKind &k = Kind(layout, kind);
    const double offset = LabelOffset(layout, k);
    const double tick = kind == 2 ? k.tickLength : 0;
    // The tick length counts only for percentile labels of a horizontal legend whose placement is
    // not 0: an offset of -2 and a tick of 3 put them at -5. Value labels have a tick of 0 here
    // and stay at the offset.
    const double across = Vertical(layout) || k.placement == 0 ? offset : offset - tick;
    EligibleRows(layout, kind, [&](const LegendRow &row, const std::string &shown, double v) {
        const std::string text = kind == 1 ? shown : row.percentile + "%";
        const double along = RampPosition(layout, v);
        // AddLegendText takes y before x, as the calls in DrawLegendTitles show, so the two
        // orientations pass along and across in opposite order.
        if (Vertical(layout))
            AddLegendText(layout.table, text, k.font, kAnchor, k.rotation, along, across);
        else
            AddLegendText(layout.table, text, k.font, kAnchor, k.rotation + 90, across, along);
    });
}

void DrawScaleLabels(const LegendLayout &layout, const ScaleLimits &limits) {
    const LegendLabelKind &k = layout.scale;
    const double across = LabelOffset(layout, k);
    for (const std::string &text : ScaleTexts(layout, Vertical(layout) ? limits.y : limits.x)) {
        double v = 0;
        // The result needs no test: ScaleTexts returns only texts that ReadNumber has already
        // accepted.
        ReadNumber(text, &v);
        const double along = RampPosition(layout, v);
        if (Vertical(layout))
            AddLegendText(layout.table, text, k.font, kAnchor, k.rotation, along, across);
        else
            AddLegendText(layout.table, text, k.font, kAnchor, k.rotation + 90, across, along);
    }
}

std::string ClassText(const ClassDictionary &dictionary, const ClassEntry &entry, int decimals) {
    if (dictionary.valueFlag)
        return FixedText(entry.value, decimals);
    return QString::fromStdString(entry.label ? entry.label : "").trimmed().toStdString();
}

// Class labels borrow the font, placement and offset of the value kind. They are counted off box
// by box instead of going through RampPosition, which needs the numeric grid's zMin and zMax.
void DrawClassLabels(const LegendLayout &layout) {
    const ClassDictionary *dictionary = layout.grid->classDictionary;
    if (!dictionary || !dictionary->entries)
        return;
    const LegendLabelKind &k = layout.value;
    const double offset = LabelOffset(layout, k);
    const double across = k.placement == 0 ? offset : offset - 5;
    const double box = Vertical(layout) ? layout.boxHeight : layout.boxWidth;
    // The first label stands at the middle of the first box and the next ones a box plus 1
    // further: a bound of 0 and boxes of 10 give 5, 16 and 27. The classified branch of
    // DrawTickLines uses the same start and step, so change both together.
    double along = TableBound(layout.table, Vertical(layout) ? 2 : 1) + box / 2;
    // Counting down gives the highest class the position nearest the lower bound. A null entry is
    // passed over without advancing along, so it leaves no empty position.
    for (int index = dictionary->highestIndex; index >= 0; --index) {
        const ClassEntry *entry = dictionary->entries[index];
        if (!entry)
            continue;
        const std::string text = ClassText(*dictionary, *entry, layout.decimals);
        if (Vertical(layout))
            AddLegendText(layout.table, text, k.font, kAnchor, k.rotation, along, across);
        else
            AddLegendText(layout.table, text, k.font, kAnchor, k.rotation + 90, across, along);
        along += box + 1;
    }
}

} // namespace

std::string FixedText(double value, int decimals) {
    return forms::FloatToStrF(value, forms::ffFixed, 15, decimals).toStdString();
}

// Maps a value linearly onto a ramp of 128 boxes that starts at 0. With zMin 0, zMax 50 and boxes
// 2 high, the value 25 is 50 percent of the way and lands at 50 * 2.56 = 128, the middle of 256.
// Values outside zMin to zMax are not clamped.
double RampPosition(const LegendLayout &layout, double v) {
    const NumericGridInfo &info = *layout.grid->numericInfo;
    const double length = Vertical(layout) ? layout.boxHeight : layout.boxWidth;
    return (v - info.zMin) * 100 / (info.zMax - info.zMin) * (length * 128 / 100);
}

// Both the scale ticks and the scale labels are made from this list, which keeps them paired. The
// limit is a drawing position comparable with RampPosition, not a grid value.
std::vector<std::string> ScaleTexts(const LegendLayout &layout, double limit) {
    std::vector<std::string> texts;
    const double zmin = layout.grid->numericInfo->zMin;
    const double start = layout.scaleStart, step = layout.scaleStep;
    if (!(step > 0))
        return texts;
    // The first steps below zmin are skipped without their texts.
    double first = std::floor((zmin - start) / step);
    // A start at or above zmin gives 0 or a negative count, and the scale then begins at start
    // itself.
    if (!(first > 0))
        first = 0;
    for (int i = 0; i < kMaxScaleSteps; ++i) {
        // Each value is computed from its step number, not by adding to the previous one, so
        // rounding errors do not pile up along the scale.
        const double s = start + (first + i) * step;
        std::string text = FixedText(s, layout.decimals);
        double v = 0;
        // Rounding down can leave the first step below zmin: start 0, step 10 and zmin 25 give
        // first = 2, so 20 is dropped here and 30 becomes the first text.
        if (!ReadNumber(text, &v) || v < zmin)
            continue;
        if (RampPosition(layout, v) > limit)
            break;
        texts.push_back(text);
    }
    return texts;
}

void DrawTickLines(const LegendLayout &layout, const ScaleLimits &limits, int32_t count,
                   int kind) {
    const LegendLabelKind &k = Kind(layout, kind);
    const double T = k.tickLength, W = layout.boxWidth, H = layout.boxHeight;
    const bool vertical = Vertical(layout);
    // A tick runs from across to across + T. With boxes 10 wide and ticks of 3 on a vertical
    // legend, placement 0 draws from 10 to 13 and any other placement from -3 to 0, ending at the
    // boxes' edge.
    const double across = k.placement == 0 ? (vertical ? W : H) : -T;
    auto tick = [&](double along) {
        if (vertical)
            TickLine(across, along, across + T, along, k.pen);
        else
            TickLine(along, across, along, across + T, k.pen);
    };
    // A classified grid has one tick per box, so kind only selects the pen, length and placement
    // here, and count says how many ticks to draw.
    if (layout.grid->gridType != OV_GRID_NUMERIC) {
        double along = vertical ? TableBound(layout.table, 2) + H / 2
                                : TableBound(layout.table, 1) + W / 2;
        for (int32_t i = 1; i <= count; ++i) {
            tick(along);
            along += (vertical ? H : W) + 1;
        }
        return;
    }
    if (kind == 3) {
        for (const std::string &text : ScaleTexts(layout, vertical ? limits.y : limits.x)) {
            double v = 0;
            ReadNumber(text, &v);
            tick(RampPosition(layout, v));
        }
        return;
    }
    EligibleRows(layout, kind,
                 [&](const LegendRow &, const std::string &, double v) {
                     tick(RampPosition(layout, v));
                 });
}

void DrawLegendLabels(const LegendLayout &layout, const ScaleLimits &limits, int kind) {
    if (layout.grid->gridType != OV_GRID_NUMERIC)
        DrawClassLabels(layout);
    else if (kind == 3)
        DrawScaleLabels(layout, limits);
    else
        DrawValueLabels(layout, kind);
}

void DrawLegendTitles(const LegendLayout &layout) {
    // The bounds are read once, before any title is added, so all three lines are placed against
    // the same extent. DrawLegend calls this after the ticks and labels.
    const double minX = TableBound(layout.table, 1);
    const double maxY = TableBound(layout.table, 4);
    const double minY = TableBound(layout.table, 2);
    const double titleX = Vertical(layout) ? minX + 0.3 : minX;
    AddLegendText(layout.table, layout.title, layout.titleFont, kAnchor, 0, maxY + 4, titleX);
    AddLegendText(layout.table, layout.subTitle, layout.subTitleFont, kAnchor, 0, maxY + 2,
                  titleX);
    AddLegendText(layout.table, layout.other, layout.otherFont, kAnchor, 0, minY - 1, minX);
}

// The order matters: the canvas comes first, DrawLegendBoxes fills the limits that the scale ticks
// and labels need, and the commit comes after everything is drawn.
bool DrawLegend(const LegendLayout &layout) {
    const GridHeader &grid = *layout.grid;
    const bool numeric = grid.gridType == OV_GRID_NUMERIC;
    // This is only a starting count. CreateLegendCanvas gets its address and may change it, and
    // the class ticks use what it holds afterwards. The 128 is the number of boxes RampPosition
    // reckons with.
    int32_t count = numeric ? 128
                            : (grid.classDictionary ? int32_t(grid.classDictionary->highestIndex)
                                                    : 0);
    const int32_t window = CreateLegendCanvas(grid, layout.path, layout.table, layout.units,
                                              layout.orientation, &count);
    ScaleLimits limits;
    // When the boxes fail, the function leaves before ticks, labels, titles and commit; the canvas
    // has been created by then.
    if (!DrawLegendBoxes(layout, 0, 0, &limits))
        return false;
    DrawTickLines(layout, limits, count, 1);
    if (numeric) {
        DrawTickLines(layout, limits, count, 2);
        if (layout.showScale)
            DrawTickLines(layout, limits, count, 3);
    }
    dolimite(layout, window);
    DrawLegendLabels(layout, limits, 1);
    if (numeric) {
        DrawLegendLabels(layout, limits, 2);
        if (layout.showScale)
            DrawLegendLabels(layout, limits, 3);
    }
    DrawLegendTitles(layout);
    if (layout.legendFrame)
        DrawLegendFrame(layout.table, layout.orientation, !numeric);
    HostDo("Set progressBars off  Commit Table " + BareName(layout.table) + " " +
           "Set progressBars on");
    return true;
}

} // namespace ovdesk
