/*
 * Draws a contour table's legend through the host, using the legend form as a hidden source of
 * settings. The installed drawer checks the records and creates a temporary form, whose
 * OvDrawLegendContour prepares a substitute grid, replaces an existing legend table if the user
 * agrees, and then draws samples, labels and titles. Levels are numbered from 1 throughout, so
 * slot 0 of the records and labels is not drawn.
 */
#include "contour_legend.h"

#include <QFileInfo>

#include <cmath>
#include <vector>

#include "contour_form.h"
#include "host_bridge.h"
#include "legend_form.h"
#include "messages.h"
#include "ovforms/application.h"
#include "result_display.h"

namespace ovdesk {

namespace {

// The level records hold slots 0 to 2047.
constexpr int32_t kMaxContourLevels = 2047;

std::string N(double x) {
    return HostNumberText(x);
}

// Draws from the highest level down, one sample every 2 units: with three levels, level 3 stands
// at y = 0, level 2 at 2 and level 1 at 4. Regions get a box 2 wide and 1 high, lines a stroke 3
// long.
void DrawContourBoxes(int32_t count, bool regions, const ContourLevel *levels) {
    double y = 0;
    for (int32_t k = count; k >= 1; --k) {
        const ContourLevel &level = levels[k];
        if (regions)
            HostDo("create rect (" + N(0) + "," + N(y) + ") (" + N(2) + "," + N(y + 1) +
                   ") Pen MakePen(0,1,1677215)Brush MakeBrush(" +
                   std::to_string(level.brushPattern) + "," +
                   std::to_string(level.brushForeColour) + "," +
                   std::to_string(level.brushBackColour) + ") ");
        else
            HostDo("create Line (" + N(0) + "," + N(y + 0.2) + ") (" + N(3) + "," + N(y + 0.2) +
                   ") Pen MakePen(1,2," + std::to_string(level.penColour) + ")");
        y += 2;
    }
}

// Uses the same downward order and step of 2 as DrawContourBoxes; changing one without the other
// would put labels beside the wrong samples.
void DrawContourLabels(const LegendLayout &layout, int32_t count,
                       const std::vector<std::string> &labels) {
    const double x = layout.value.placement == 1 ? 5 : 5.5;
    double y = std::fabs(TableBound(layout.table, 2) - 0.5);
    for (int32_t k = count; k >= 1; --k) {
        // A level beyond the end of the label list gets an empty text, but still takes up its row.
        const std::string text = size_t(k) < labels.size() ? labels[size_t(k)] : std::string();
        AddLegendText(layout.table, text, layout.value.font, 5, 0, y, x);
        y += 2;
    }
}

} // namespace

// Runs the legend generator without a real grid: the header built here carries just a path, a type
// and a highest class index. The result is 0 on every path, so it does not tell the caller whether
// a legend was drawn.
int32_t TLegends::OvDrawLegendContour(const std::string &path, int32_t count, bool regions,
                                      const ContourLevel *levels,
                                      const std::vector<std::string> &labels) {
    if (count < 0 || count > kMaxContourLevels || !levels)
        return 0;
    // The header takes a pointer to writable characters, so this copy has to live as long as
    // substitute does.
    std::string pathBuffer = path;
    ClassDictionary dictionary{};
    // The narrowing to 16 bits loses nothing, since count was limited to 2047 above.
    dictionary.highestIndex = uint16_t(count);
    GridHeader substitute{};
    substitute.path = pathBuffer.data();
    substitute.gridType = OV_GRID_CLASSIFIED;
    substitute.classDictionary = &dictionary;
    grid_ = &substitute;
    CheckBoxValue->SetChecked(true);
    CheckBoxPercent->SetChecked(true);
    ApplyNumberFormat();
    const std::string output = ChangeFileExt(path, "_Legend.Tab");
    Edit1->SetText(QString::fromStdString(output));
    Title->SetText(QString::fromStdString(FilePart(path)));
    SubTitle->SetText(" ");
    Aditionnal->SetText(" ");
    LabelHeading->SetCaption("Class Label");
    LabelPosValue->SetCaption("Class Label");
    Button6->SetCaption("Class Label");
    for (QWidget *w : std::initializer_list<QWidget *>{
             CheckBoxPercent, BRVBitBtn4, LabelFontPercentile, ComboBoxPercentile, DoubleEdit4,
             DoubleEdit7, LabelPosPercentile, Button7, DoubleEdit10, ScaleCheckBox, Button8,
             DoubleEdit11, ComboBoxScale, DoubleEdit5, DoubleEdit8, BRVBitBtn5, DoubleEdit12,
             DoubleEdit13})
        w->setEnabled(false);
    ScaleCheckBox->SetChecked(false);
    AdvStringGrid1->SetRowCount(0);

    // grid_ points at a local object, so it is cleared on every way out, including an exception
    // and the user's refusal to replace the table. Being declared after substitute, the guard runs
    // before that object is gone.
    struct Release {
        GridHeader *&grid;
        ~Release() { grid = nullptr; }
    } release{grid_};

    const std::string table = LegendTableName(output);
    if (IsTableOpen(table)) {
        if (!AskYesNo(output + ": " + Tr("This Already exists, Replace existing file")))
            return 0;
        // An open table of the same name is committed if the host answers "T", then closed, before
        // the new canvas takes its name.
        const std::string quoted = Quote(table);
        HostDo("Set ProgressBars off ");
        if (QString::fromStdString(HostEvalText("TableInfo(" + quoted + ",9)")).trimmed() == "T")
            HostDo("Set progressBars off Commit table " + BareName(table) + " " +
                   "Set progressBars on");
        HostDo("Close Table " + quoted + " Interactive");
    }
    LegendLayout layout = Layout();
    layout.orientation = 'V';
    layout.units = "cm";
    layout.path = output;
    layout.table = table;
    // The canvas call receives a copy by address, so the drawing loops below keep the original
    // count.
    int32_t n = count;
    const int32_t window =
        CreateLegendCanvas(substitute, output, table, layout.units, layout.orientation, &n);
    dolimite(layout, window);
    DrawContourBoxes(count, regions, levels);
    DrawContourLabels(layout, count, labels);
    DrawLegendTitles(layout);
    HostDo("Set Map Window " + std::to_string(window) + " Zoom Entire");
    HostDo("Set ProgressBars off  Commit Table " + BareName(table) + " " + "Set ProgressBars on ");
    return 0;
}

void InstallContourLegendDrawer() {
    SetContourLegendDrawer([](const std::string &table, int32_t levels,
                              const std::vector<std::string> &labels,
                              const std::vector<ContourLevel> &records, bool regions) {
        // Slots 1 to levels are read, so the vector needs levels + 1 records: ten levels need at
        // least eleven.
        if (levels > kMaxContourLevels || records.size() <= size_t(levels))
            return;
        TLegends legends(forms::ApplicationOwner());
        legends.OvDrawLegendContour(table, levels, regions, records.data(), labels);
    });
}

} // namespace ovdesk
