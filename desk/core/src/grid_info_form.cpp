/*
 * Shows the value of the open grids at one map position and can add each query to a capture table.
 * A position arrives from a tool click through callGridInfo, or from the host's status callback
 * while tracking is on; both end in GridInfoAt, which rebuilds the list and, when capturing,
 * inserts a row. Tracking and capture exclude each other. The callback must be handed back to the
 * host before the window dies. Changes to the grid list come in through hooks set at start-up, and
 * column clicks only reorder the rows already shown.
 */
#include "grid_info_form.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "desk_state.h"
#include "grid_manager_form.h"
#include "host_bridge.h"
#include "library_binding.h"
#include "map_capture.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "ovforms/application.h"
#include "ovforms/float_format.h"
#include "ovforms/placement.h"
#include "ovhost/quote.h"
#include "preferences_form.h"
#include "result_display.h"
#include "tool_run.h"
#include "tree_rows_sort.h"

namespace ovdesk {

namespace {

constexpr int kHelpContext = 11000;
constexpr const char *kToolName = "Show GridInfo";
const forms::WindowPlacement kPlacement{"GI", true, 300, 150};

QString Q(const std::string &text) {
    return QString::fromStdString(text);
}

// For statements whose failure does no harm, such as declaring a host variable that already
// exists. Only HostError is swallowed; other exceptions pass through.
void Ignoring(const std::string &statement) {
    try {
        HostDo(statement);
    } catch (const HostError &) {
    }
}

// The host calls back the given object with its status text; the host itself cancels.
void SetCallBack(ovhost::AutomationObject *callback) {
    std::string error;
    if (Host().SetCallBack(ovhost::Variant(callback), &error) != ovhost::kAutomationOk)
        throw HostError(error.empty() ? "SetCallBack failed" : error);
}

// A number as plain decimal text with ".", as the host's Insert takes it.
std::string DotText(double value) {
    // Written out without an exponent, a finite double needs fewer than 330 characters, so the
    // buffer holds both the largest and the smallest values.
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

// The whole degrees, minutes and the seconds to a tenth, the sign before the whole text (the
// degrees alone could not carry it between -1 and 0); the tenths carry into the minutes.
QString DmsText(double value) {
    // A degree has 36000 tenths of a second. For 12.5125 this gives 450450: 12 degrees, 30 minutes
    // and 450 tenths left, hence 45.0 seconds. Rounding first means 59.99 seconds becomes the next
    // full minute, never "60.0". The closing seconds mark is left to the caller.
    const auto tenths = static_cast<int64_t>(std::llround(std::fabs(value) * 36000.0));
    const int64_t degrees = tenths / 36000, minutes = tenths / 600 % 60;
    const double seconds = static_cast<double>(tenths % 600) / 10.0;
    // The sign also needs a nonzero rounded value, so -0.00001 does not appear as a negative zero.
    return QString(value < 0 && tenths > 0 ? "-" : "") + QString::number(degrees) +
           QChar(u'\u00B0') + QLatin1Char(' ') + QString::number(minutes) +
           QLatin1String("' ") + forms::FloatToStrF(seconds, forms::ffFixed, 15, 1);
}

QString FixedText(double value) {
    return forms::FloatToStrF(value, forms::ffFixed, 15, Desk().DecimalPlaces);
}

// Reads one preference box, chosen by member pointer. Without a preferences window the answer is
// false.
bool Preference(forms::TCheckBox *TPreferences::*box) {
    TPreferences *preferences = Desk().Preferences.Get();
    return preferences && (preferences->*box)->Checked();
}

// Active means ticked in the Grid Manager's list. Without that window, or for an entry beyond its
// list, the grid counts as inactive.
bool ActiveEntry(int entry) {
    TGridManager *manager = Desk().GridManager.Get();
    return manager && manager->CheckNListBox1 && entry < manager->CheckNListBox1->Count() &&
           manager->CheckNListBox1->Checked(entry, kActiveColumn);
}

TGridInfo *Window() {
    return static_cast<TGridInfo *>(Desk().GridInfo.Get());
}

// The grid list's changes reach the window through the Grid Manager's hooks.
void EndCaptureHook() {
    if (TGridInfo *window = Window())
        window->EndCapture();
}

void DeleteGridRowHook(const std::string &fileName) {
    if (TGridInfo *window = Window())
        window->DeleteGridRow(fileName);
}

// The comma expression runs during static initialisation, purely to register the two hooks; the
// value of the constant does not matter. The hooks look the window up at each call and do nothing
// while there is none.
const bool hooked = (GridInfoLink().EndCapture = &EndCaptureHook,
                     GridInfoLink().DeleteGridRow = &DeleteGridRowHook, true);

// A top or left outside the screen goes to half its height or width.
void KeepOnScreen(QWidget &window) {
    // Only the primary screen counts, with 1024 by 768 assumed if there is none. On a screen 768
    // high, a top of 900 becomes 384. The window is moved only if a coordinate has changed.
    QRect screen(0, 0, 1024, 768);
    if (QScreen *s = QGuiApplication::primaryScreen())
        screen = s->geometry();
    int top = window.y(), left = window.x();
    if (top < 0 || top > screen.height())
        top = screen.height() / 2;
    if (left < 0 || left > screen.width())
        left = screen.width() / 2;
    if (top != window.y() || left != window.x())
        window.move(left, top);
}

} // namespace

// Makes the host its own callback object again, so that it no longer refers to a window's
// automation_. Throws HostError if the host refuses.
void CancelStatusCallBack() {
    SetCallBack(&Host());
}

TGridInfo::TGridInfo(QWidget *owner) : TForm(owner, "GridInfo") {
    SetCaption("Grid Info");
    SetHelpContext(kHelpContext);
    SetBorderStyle(forms::bsSizeToolWin);
    // The frame sizes the window; a grip would sit over the list's last row.
    setSizeGripEnabled(false);
    LocationLabel = new forms::TLabel(this, "LocationLabel", "Cursor location: ");
    CheckBoxCapture = new forms::TCheckBox(this, "CheckBoxCapture", "&Capture data");
    CheckBox1 = new forms::TCheckBox(this, "CheckBox1", "Cursor &tracking");
    ListView1 = new forms::TListView(this, "ListView1");
    ListView1->AddColumn("Grid ", 75);
    ListView1->AddColumn("Value", 75);
    ListView1->AddColumn("Unit", 75);
    ListView1->AddColumn("Data description ", 120);
    ListView1->header()->setSectionsClickable(true);
    QObject::connect(ListView1->header(), &QHeaderView::sectionClicked, this,
                     [this](int column) { ListView1ColumnClick(column); });

    auto *boxes = new QHBoxLayout;
    boxes->addWidget(CheckBoxCapture);
    boxes->addWidget(CheckBox1);
    boxes->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    layout->addWidget(LocationLabel);
    layout->addLayout(boxes);
    layout->addWidget(ListView1, 1);

    SaveDialog1 = std::make_unique<forms::TSaveDialog>(this);
    SaveDialog1->DefaultExt = "tab";
    SaveDialog1->Filter = "MapInfo Tables (*.tab)|*.tab";
    CheckBoxCapture->OnClick = Bind(&TGridInfo::CheckBoxCaptureClick);
    CheckBox1->OnClick = Bind(&TGridInfo::CheckBox1Click);

    forms::RestorePlacement(*this, kPlacement);
    // The name is fixed for the window's lifetime; creating, finding, filling and dropping the
    // capture table all go by it.
    captureTable_ = Desk().QuillmereEdition ? "qmCapture" : "ovCapture";
}

TGridInfo::~TGridInfo() {
    // The host never keeps an object that is gone.
    automation_.OnCursorPosition = nullptr;
    // The host may still hold a pointer to automation_, a member about to be destroyed. Errors are
    // swallowed because an exception must not leave a destructor.
    if (Connected()) {
        try {
            CancelStatusCallBack();
        } catch (...) {
        }
    }
}

void TGridInfo::FormShow() {
    SetCaption("Grid Info");
    SaveDialog1->Title = "Save Table As";
    // Each showing starts unsorted, with the grids in list order.
    SortState = 0;
    ShowSortPicture();
    // The first three columns get a quarter of the window each; the description column keeps its
    // own width.
    for (int column = 0; column < 3; ++column)
        ListView1->setColumnWidth(column, width() / 4);
}

void TGridInfo::FormClose(forms::TCloseAction &) {
    forms::SavePlacement(*this, kPlacement);
    // The handler is cleared before the host is told, so a position that still arrives in between
    // does not reach the closing window.
    automation_.OnCursorPosition = nullptr;
    CancelStatusCallBack();
    // The window does not delete itself inside its own close handler; it posts a message to the
    // Grid Manager instead.
    if (TGridManager *manager = Desk().GridManager.Get())
        forms::PostMessage(forms::WindowHandle(manager), kFreeGridInfo);
}

// Queries the grids at a point given in the front map's coordinates. One host point, aPoint, is
// created once and then read back in each grid's coordinate system, so the host does the
// conversion. The sender is not used, which lets callGridInfo pass null.
void TGridInfo::GridInfoAt(TOVAuto *, double X, double Y) {
    DeskState &d = Desk();
    // Kept for the last statement of this method, because the loop below changes the map's XY
    // units for each grid.
    const std::string units = HostEvalText("MapperInfo(FrontWindow(),11)");
    // Createpoint reads its numbers in the current coordinate system, so this must come before the
    // point is made.
    HostDo(units == "degree" ? "Set CoordSys Earth" : "Set CoordSys Window FrontWindow()");
    const auto userText = [](double v) {
        return DeformatNumber(forms::FloatToStrF(v, forms::ffGeneral, 17, 0).toStdString());
    };
    // The variable may still exist from a query that stopped before its undim, so a failing
    // declaration is ignored.
    Ignoring("dim aPoint as object");
    Ignoring("aPoint = Createpoint (" + userText(X) + ", " + userText(Y) + ")");

    QString location = Q(Tr("Cursor Location: "));
    // Degrees, minutes and seconds need all three conditions; otherwise both numbers are shown
    // with the user's decimal places.
    if (HostEvalInt("SystemInfo (3)") > 549 &&
        HostEvalText("MapperInfo(frontwindow(), 21)") != "F" &&
        HostEvalText("MapperInfo(frontwindow(), 11)") == "degree")
        location += DmsText(X) + "\", " + DmsText(Y) + "\"";
    else
        location += FixedText(X) + ", " + FixedText(Y);
    LocationLabel->setText(location);

    // The row is built as text while the list fills: X, Y, then one field per active grid. Every
    // part ends in ", ", which the insert below relies on.
    std::string capture = DotText(X) + "," + DotText(Y) + ", ";
    raise();
    ListView1->Clear();

    const bool allGrids = Preference(&TPreferences::GI1);
    const bool skipNull = Preference(&TPreferences::GI2);
    // A copy of the list, so the loop is not upset if OpenGridList changes during the host calls.
    // The pointers are copied, not the grids.
    const std::vector<GridHeader *> grids = d.OpenGridList;
    for (size_t entry = 0; entry < grids.size(); ++entry) {
        GridHeader *grid = grids[entry];
        const bool active = ActiveEntry(int(entry));
        // With allGrids set, inactive grids are listed too, but they still add nothing to the
        // capture row.
        if (!active && !allGrids)
            continue;
        const bool numeric = grid->gridType != OV_GRID_CLASSIFIED;
        const QString name = Q(FilePart(grid->path ? grid->path : ""));
        const QString description = Q(grid->description ? grid->description : "");
        auto addRow = [&](const QString &value, const QString &unit) {
            ListView1->AddItem({name, value, unit, description});
        };

        // Only a clause as bvterra writes it and a units name of the host's list reach the
        // host; a grid with neither shows no value.
        const std::string clause = GridCoordClause(*grid);
        const std::string unitsName = grid->unitsName ? grid->unitsName : "";
        // A grid that is not queried keeps this kind: it gets no row in the list, yet its field in
        // the capture row is filled as null.
        int32_t kind = OV_VALUE_NULL;
        double value = 0;
        const char *text = nullptr;
        if (!clause.empty() && ovhost::IsUnitName(unitsName)) {
            // These statements switch the map and the session to the grid's coordinate system, so
            // the two ObjectGeography calls return aPoint in the grid's own coordinates.
            HostDo("Set map " + clause + " Set map XY Units " + Quote(unitsName) + " ");
            HostDo("Set " + clause);
            const double gx = HostEvalReal("ObjectGeography(aPoint,1)");
            const double gy = HostEvalReal("ObjectGeography(apoint,2)");
            // An error ends the whole query: the remaining grids are not read and no capture row
            // is inserted.
            if (RunLibraryCall([&] {
                    return lib::ovGetGridValue(gx, gy, grid, &kind, &value, &text);
                }) != 0) {
                ShowApiError();
                return;
            }
            Show();
            switch (kind) {
            case OV_VALUE_OUTSIDE:
                if (allGrids)
                    addRow(Q(Tr("Off Grid")), {});
                break;
            case OV_VALUE_NUMBER:
                // A classified grid whose classes carry values has no z-units.
                addRow(FixedText(value), numeric && grid->numericInfo && text ? Q(text)
                                                                              : QString());
                break;
            case OV_VALUE_CLASS:
                addRow(Q(text ? text : ""), {});
                break;
            case OV_VALUE_NULL:
                if (!skipNull)
                    addRow(QStringLiteral("Null"), {});
                break;
            default:
                if (!skipNull)
                    addRow(QStringLiteral("Invalid Index: ") + QString::number(int64_t(value)),
                           {});
                break;
            }
        } else {
            Show();
        }

        if (!active)
            continue;
        // Each active grid must add exactly one field, even without a value, because the insert
        // matches fields to columns by position. Numeric columns take -99999999 for a missing
        // value; the text columns of classified grids take a quoted word.
        switch (kind) {
        case OV_VALUE_NUMBER:
            // A classified grid's column holds text.
            capture += numeric ? DotText(value) : Quote(DotText(value));
            break;
        case OV_VALUE_CLASS:
            capture += Quote(text ? text : "");
            break;
        case OV_VALUE_OUTSIDE:
            capture += numeric ? "-99999999" : Quote(Tr("Off Grid"));
            break;
        default:
            capture += numeric ? "-99999999" : Quote("Null");
            break;
        }
        capture += ", ";
    }

    // The rows were added in grid order, so the chosen sorting has to be applied again after every
    // query.
    if (SortState != 0)
        SortRows();
    if (CheckBoxCapture->Checked()) {
        // Drops the last ", ": "1.5,2, 10.25, " becomes "1.5,2, 10.25". Two characters are always
        // there, since the text starts with X and Y in the same form.
        capture.resize(capture.size() - 2);
        HostDo("Insert into " + Quote(captureTable_) + " Values (" + capture + ")");
    }
    HostDo("Set map window frontwindow() XY Units " + Quote(units) + " undim apoint");
}

// Starts or stops following the cursor. Capture is switched off first when tracking starts, or
// every movement would add a row.
void TGridInfo::CheckBox1Click(forms::TObject *) {
    if (!CheckBox1->Checked()) {
        CancelStatusCallBack();
        return;
    }
    if (CheckBoxCapture->Checked())
        CheckBoxCapture->SetChecked(false);
    Ignoring("Set map window frontwindow() Display position");
    // The handler is in place before the host learns of automation_, so the first callback already
    // finds it.
    automation_.OnCursorPosition = [this](TOVAuto *sender, double x, double y) {
        GridInfoAt(sender, x, y);
    };
    SetCallBack(&automation_);
}

void TGridInfo::DeleteGridRow(const std::string &fileName) {
    const QString name = Q(fileName);
    // Captions are file names without a folder, so the caller must pass the name in that form and
    // in the same case. Only the first match is removed; the loop ends there because the indexes
    // have shifted.
    for (int i = 0; i < ListView1->Count(); ++i)
        if (ListView1->Caption(i) == name) {
            ListView1->Delete(i);
            return;
        }
}

void TGridInfo::ListView1ColumnClick(int column) {
    // Repeated clicks on one column go from ascending (1) to descending (2) to unsorted (0);
    // another column starts at ascending. On returning to unsorted the rows stay as they are until
    // the next query rebuilds the list.
    if (column == SortColumn)
        SortState = (SortState + 1) % 3;
    else
        SortColumn = column, SortState = 1;
    ShowSortPicture();
    if (SortState != 0)
        SortRows();
}

void TGridInfo::ShowSortPicture() {
    QHeaderView *header = ListView1->header();
    header->setSortIndicatorShown(SortState != 0);
    if (SortState != 0)
        header->setSortIndicator(SortColumn, SortState == 1 ? Qt::AscendingOrder
                                                            : Qt::DescendingOrder);
}

void TGridInfo::SortRows() {
    // The sort is stable, so rows with equal keys keep their present order.
    StableSortTopLevelItems(ListView1, [this](QTreeWidgetItem *a, QTreeWidgetItem *b) {
        return ListView1Compare(a, b) < 0;
    });
}

int TGridInfo::ListView1Compare(QTreeWidgetItem *a, QTreeWidgetItem *b) const {
    if (SortState == 0)
        return 0;
    // Descending order is the ascending comparison with its arguments exchanged, so every rule
    // below is reversed with it, including the grouping by file ending.
    if (SortState == 2)
        std::swap(a, b);
    // Compares by character code and not by number or language: "10" comes before "9".
    auto byCode = [](const QString &x, const QString &y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (SortColumn) {
    case kGridNameColumn:
        return byCode(a->text(0).toUpper(), b->text(0).toUpper());
    case kValueColumn: {
        // Measured numbers and class names have no common order, so the file ending separates them
        // first, with ".grd" rows ahead when ascending. Within the ".grc" group the values compare
        // as text.
        const QString endA = a->text(0).right(4), endB = b->text(0).right(4);
        if (endA != endB)
            return endA == QLatin1String(".grd") ? -1 : 1;
        if (endA == QLatin1String(".grc"))
            return byCode(a->text(1), b->text(1));
        double x = 0, y = 0;
        if (!forms::TextToFloat(a->text(1), &x))
            return -1;
        if (!forms::TextToFloat(b->text(1), &y))
            return 1;
        return x > y ? 1 : (x < y ? -1 : 0);
    }
    default:
        return byCode(a->text(SortColumn), b->text(SortColumn));
    }
}

} // namespace ovdesk

using namespace ovdesk;

extern "C" {

// The tool's entry point: turns the click into map coordinates and passes them to GridInfoAt. It
// does nothing unless the front window passes the first test, since the queries that follow need a
// map.
OVDESK_API void callGridInfo(void) {
    RunToolExport(kToolName, [] {
        if (HostEvalInt("WindowInfo(FrontWindow(), 3)") != 1)
            return;
        // The window is created on first use and then reused, so its sorting and an ongoing
        // capture survive from click to click.
        if (!Desk().GridInfo)
            Desk().GridInfo.Set(new TGridInfo(nullptr));
        TGridInfo &window = *Window();
        KeepOnScreen(window);
        Ignoring("dim aPoint as object");
        // The coordinate system is set before the point is created and read, so that the click and
        // the resulting x and y are in the same terms GridInfoAt expects.
        HostDo(HostEvalText("MapperInfo(FrontWindow(),11)") == "degree"
                   ? "Set CoordSys Earth"
                   : "Set CoordSys Window FrontWindow()");
        HostDo("aPoint = Createpoint (commandinfo(1), commandinfo(2))");
        const double x = HostEvalReal("ObjectGeography(aPoint,1)");
        const double y = HostEvalReal("ObjectGeography(apoint,2)");
        // Removed before GridInfoAt, which declares a variable of the same name for itself.
        Ignoring("undim aPoint as object");
        window.GridInfoAt(nullptr, x, y);
    });
}

} // extern "C"
