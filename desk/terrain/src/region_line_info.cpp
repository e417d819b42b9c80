/*
 * Reports grid statistics for one object clicked on the map: the cells inside a region or the
 * samples along a line. Both entry points follow the same path: find the object, prepare its
 * table, let the library fill a statistics struct, delete the copy, then show either the error or
 * a modal report. The report texts are built by functions that depend only on their arguments,
 * apart from the windows that show them. Both windows share one base class, which handles the
 * layout and the caption.
 */
#include "region_line_info.h"

#include <QResizeEvent>

#include "clicked_object.h"
#include "desk_state.h"
#include "grid_manager_form.h"
#include "host_bridge.h"
#include "library_binding.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "ovwin/files.h"
#include "preferences_form.h"
#include "progress_form.h"
#include "result_display.h"
#include "tool_run.h"

namespace ovdesk {
namespace {

// Values at or beyond these bounds are the library's "no value".
constexpr double kNoMinimum = 1e35;
constexpr double kNoValue = -1e35;

// Never uses an exponent and writes '.' in any locale: 1234567.891 with 2 decimals becomes
// 1234567.89.
QString Fixed(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

// "label" + the value, or + the word for no value.
QString Valued(const char *label, double value, bool isMinimum, const char *none, int decimals) {
    // A missing minimum is a huge positive number and any other missing value a huge negative one,
    // so the caller has to say which it passes. 2e35 prints as the "none" word for a minimum, but
    // as a long number for a mean.
    const bool empty = isMinimum ? value >= kNoMinimum : value <= kNoValue;
    return QString::fromLatin1(label) + (empty ? QString::fromLatin1(none) : Fixed(value, decimals));
}

QString Location(const char *label, double x, double y, int decimals) {
    // Only x is tested; y is taken to be missing together with it.
    if (x <= kNoValue)
        return QString::fromLatin1(label) + "No point";
    return QString::fromLatin1(label) + Fixed(x, decimals) + " , " + Fixed(y, decimals);
}

// Lines 1 to 6 of both reports.
QStringList GridLines(const GridHeader &grid, int decimals) {
    // Path, description, numeric information and units text may each be null and then print as
    // blank, so the report keeps its six lines and the rest doesn't shift.
    const std::string path = grid.path ? grid.path : "";
    const NumericGridInfo *numeric = grid.numericInfo;
    return {QString("Grid file:   \t") + QString::fromStdString(FilePart(path)),
            QString("Description: \t") + QString::fromStdString(grid.description ? grid.description
                                                                                 : ""),
            QString(),
            QString("Z-units:     \t") +
                QString::fromStdString(numeric && numeric->zUnitsText ? numeric->zUnitsText : ""),
            QString("Cell size:   \t") + Fixed(grid.cellSize, decimals),
            QString()};
}

// Stricter than a plain selection test: the current grid must also be numeric, as both statistics
// calls work on numbers. The callers return without a message when it isn't.
bool GridSelected() {
    TGridManager *manager = Desk().GridManager.Get();
    return manager && manager->CheckNListBox1 && manager->CheckNListBox1->ItemIndex() >= 0 &&
           Desk().CurrentGrid && Desk().CurrentGrid->gridType == OV_GRID_NUMERIC;
}

// The sample count comes from the preferences window, which may not exist yet; 100 is used then.
int CrossSamples() {
    TPreferences *preferences = Desk().Preferences.Get();
    return preferences ? preferences->CrossSamples() : 100;
}

// Works for both report classes because they share Memo1 and ShowModal. The window is a local
// object and lives until the user closes it, since ShowModal returns only then.
template <class Report> void ShowReport(const QStringList &lines) {
    Report report(Desk().OwnerWindow.data());
    report.Memo1->clear();
    report.Memo1->SetLines(lines);
    report.ShowModal();
}

void RegionInfo() {
    if (!GridSelected())
        return;
    GridHeader &grid = *Desk().CurrentGrid;
    ClickedObject object;
    // The first argument chooses the kind of object: false here for a region, true in LineInfo for
    // a line. No object, or a table that can't be prepared, ends the command before the progress
    // window is shown.
    if (!FindClickedObject(false, &object) || !PrepareClickedTable(object, " noselect "))
        return;
    RegionStatistics stats{};
    ShowProgress("Getting Region Info");
    RunLibraryCall([&] {
        return lib::ovRegionStats(object.path.c_str(), object.row, &grid, &stats,
                                  &ovUpdateProgress);
    });
    // The progress window and the copied table go first, whether the call worked or not. The
    // result code is looked at only afterwards, so the error branch can return without any cleanup
    // of its own.
    HideProgress();
    DeleteCopy(object);
    if (Desk().LastResultCode != 0) {
        ShowApiError();
        return;
    }
    ShowReport<TRegionInfoF>(RegionInfoLines(grid, stats, Desk().DecimalPlaces));
}

// Runs like RegionInfo, but without a progress window, and with the sample count as an extra
// input: the line is measured at that many places, not cell by cell.
void LineInfo() {
    if (!GridSelected())
        return;
    GridHeader &grid = *Desk().CurrentGrid;
    ClickedObject object;
    if (!FindClickedObject(true, &object) || !PrepareClickedTable(object, " noselect "))
        return;
    LineStatistics stats{};
    const uint32_t samples = uint32_t(CrossSamples());
    RunLibraryCall([&] {
        return lib::ovLineStats(object.path.c_str(), object.row, samples, &grid, &stats);
    });
    // Done before the result is tested so that the copy is gone on failure too.
    DeleteCopy(object);
    if (Desk().LastResultCode != 0) {
        ShowApiError();
        return;
    }
    ShowReport<TLineInfo>(LineInfoLines(grid, stats, Desk().DecimalPlaces));
}

} // namespace

// The order of the entries is the order on screen, and blank entries separate the groups. The cell
// count goes through the same formatting as the values, so 12 cells with 2 decimals read 12.00.
QStringList RegionInfoLines(const GridHeader &grid, const RegionStatistics &s, int decimals) {
    const int d = decimals;
    QStringList lines = GridLines(grid, d);
    lines << Valued("Minimum value:\t", s.minimum, true, "NULL", d)
          << Valued("Mean value:   \t", s.mean, false, "NULL", d)
          << Valued("Median value: \t", s.median, false, "NULL", d)
          << Valued("Maximum value:\t", s.maximum, false, "NULL", d) << QString()
          << QString("# of cells:   \t") + Fixed(s.count, d)
          << QString("% null:       \t") + Fixed(s.percentNull, d)
          << Valued("Value range:  \t", s.range, false, "NULL", d) << QString();
    // From 1e9 on, the volume switches to 9 significant digits to keep the line short:
    // 1234567890123 prints as 1.23456789e+12. The test looks at positive volumes only; negative
    // ones stay in fixed form, down to the bound for no value.
    if (s.volume >= 1e9)
        lines << QString("Volume:       \t") + QString::number(s.volume, 'g', 9);
    else
        lines << Valued("Volume:       \t", s.volume, false, "NULL", d);
    lines << Valued("Sum of values:\t", s.sum, false, "NULL", d)
          << Valued("Standard deviation:      \t", s.standardDeviation, false, "NULL", d)
          << Valued("Coefficient of variation:\t", s.coefficientOfVariation, false, "NULL", d)
          << QString() << QString()
          << Location("Location of minimum point:\t", s.minimumX, s.minimumY, d) << QString()
          << Location("Location of maximum point:\t", s.maximumX, s.maximumY, d);
    return lines;
}

// Uses "Null" where the region report has "NULL". The share of null samples is always printed as a
// number, even when the statistics above it have no value.
QStringList LineInfoLines(const GridHeader &grid, const LineStatistics &s, int decimals) {
    const int d = decimals;
    QStringList lines = GridLines(grid, d);
    lines << Valued("Minimum value:\t", s.minimum, true, "Null", d)
          << Valued("Mean value:   \t", s.mean, false, "Null", d)
          << Valued("Maximum value:\t", s.maximum, false, "Null", d)
          << Valued("Range:        \t", s.range, false, "Null", d)
          << QString("Percent Null: \t") + Fixed(s.percentNull, d) << QString()
          << Valued("Start value:\t", s.startValue, false, "Null", d)
          << Valued("Middle value:\t", s.middleValue, false, "Null", d)
          << Valued("End value:\t", s.endValue, false, "Null", d) << QString()
          << Location("Location of minimum point:\t", s.minimumX, s.minimumY, d) << QString()
          << Location("Location of maximum point:\t", s.maximumX, s.maximumY, d);
    return lines;
}

TInfoReport::TInfoReport(QWidget *owner, const char *name, const char *caption, int minWidth,
                         int minHeight, bool note)
    : TForm(owner, name), englishCaption_(caption) {
    SetCaption(caption);
    SetBorderStyle(forms::bsSizeToolWin);
    SetPosition(forms::poScreenCenter);
    setMinimumSize(minWidth, minHeight);
    Memo1 = new forms::TMemo(this, "Memo1");
    Memo1->setReadOnly(true);
    Memo1->setStyleSheet("background-color: palette(button);");
    // Label1 exists only in reports with the note, and FormResize tests it to decide how much room
    // the memo gets.
    if (note) {
        Label1 = new forms::TLabel(this, "Label1", "Computations based on Coordinate System values.");
        Label1->setAlignment(Qt::AlignHCenter);
    }
    Button1 = new forms::TButton(this, "Button1", "&Close");
    // Enter and Escape both press this button, and its ModalResult ends ShowModal.
    Button1->SetDefault(true);
    Button1->SetCancel(true);
    Button1->ModalResult = forms::mrOk;
    SetClientSize(minWidth, minHeight);
    // Places the controls for the first time, so it has to come after all of them have been
    // created.
    FormResize();
}

void TInfoReport::FormShow() {
    // Translated at each showing from the English caption, which is kept for that purpose.
    SetCaption(QString::fromStdString(Tr(englishCaption_)));
    Button1->setFocus();
}

// Lays out from the bottom up: button, optional note, then the memo in what is left. At 290 by 350
// without a note the button sits at (107, 317) and the memo is 301 high. At a height of 440 with
// the note, the label is at 379 and the memo 365 high. The minimum size set in the constructor
// keeps these heights positive.
void TInfoReport::FormResize() {
    const int w = width(), h = height();
    Button1->setGeometry((w - 75) / 2, h - 33, 75, 25);
    int memoBottom = h - 41;
    if (Label1) {
        Label1->setGeometry(8, h - 61, w - 16, 16);
        memoBottom = h - 67;
    }
    Memo1->setGeometry(8, 8, w - 16, memoBottom - 8);
}

// The two sizes are both the smallest and the first size of the window. Only the region report
// carries the note on coordinate system values.
TRegionInfoF::TRegionInfoF(QWidget *owner)
    : TInfoReport(owner, "RegionInfoF", "Region Info", 375, 440, true) {}

TLineInfo::TLineInfo(QWidget *owner) : TInfoReport(owner, "LineInfo", "Line Info", 290, 350, false) {}

} // namespace ovdesk

using namespace ovdesk;

extern "C" {

OVDESK_API void callRegionInfo(void) {
    RunToolExport("Region Info", [] { RegionInfo(); });
}

OVDESK_API void callLineInfo(void) {
    RunToolExport("Line Info", [] { LineInfo(); });
}

} // extern "C"
