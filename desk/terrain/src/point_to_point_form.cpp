/*
 * Tests whether two points on a grid can see each other, shows the answer with a plotted profile,
 * and can start the 3D viewer looking along the same line. The ends come from a line drawn on the
 * map or from the Grid Manager's selection, reach the dialog through UseLine and can be edited
 * there. Solve checks them, makes one library call, then feeds the host's map and browser and the
 * profile window from its output. Dialog and profile window are created on first use, kept in
 * Desk(), store their place in the registry on closing and ask the Grid Manager to free them.
 */
#include "point_to_point_form.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>

#include <fcntl.h>
#include <unistd.h>

#include <random>

#include "desk_state.h"
#include "dialog_openers.h"
#include "grid_manager_form.h"
#include "host_bridge.h"
#include "library_binding.h"
#include "map_capture.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "ovforms/application.h"
#include "ovforms/float_format.h"
#include "ovforms/ini_file.h"
#include "ovwin/files.h"
#include "ovwin/process.h"
#include "ovwin/registry.h"
#include "preferences_form.h"
#include "result_display.h"
#include "tool_helpers.h"
#include "tool_run.h"

namespace ovdesk {
namespace {

constexpr int kSolutionHelpContext = 34;
constexpr const char *kToolName = "Point to Point";
// Both the upper limit of the sample edit and the length of the profile buffer handed to the
// library, so the two can't drift apart.
constexpr uint32_t kMostSamples = 2000;
// One unit in the last place below 4/3, as the library has always been given it.
constexpr double kFourThirds = 1.333333333333333;

// Without a primary screen, a 1024 by 768 one is assumed, so that the placing below still has
// something to divide.
QRect ScreenRect() {
    if (QScreen *s = QGuiApplication::primaryScreen())
        return s->geometry();
    return {0, 0, 1024, 768};
}

// The registry holds unsigned values and the cast brings the sign back: a window at -5 is written
// as 4294967291 and read as -5, which StoredPlace then treats as off the screen.
int32_t Stored(const char *name, int32_t fallback) {
    uint32_t value = 0;
    return win::RegReadDWord(kPreferencesKey, name, &value) ? int32_t(value) : fallback;
}

// A stored top and left, replaced by the middle of the screen when absent or off it.
QPoint StoredPlace(const char *topName, const char *leftName) {
    // Each coordinate is judged on its own. With nothing stored on a 1024 by 768 screen the result
    // is (512, 384), which places the window's corner, not its centre, in the middle. A stored top
    // of 900 is replaced by 384 while a valid left beside it is kept.
    const QRect screen = ScreenRect();
    int top = Stored(topName, -1), left = Stored(leftName, -1);
    if (top < 0 || top > screen.height())
        top = screen.height() / 2;
    if (left < 0 || left > screen.width())
        left = screen.width() / 2;
    return {left, top};
}

// Negative input is allowed by default because coordinates need it; the constructor turns it off
// again for the heights and the sample count.
forms::TDoubleEdit *NumberEdit(QWidget *parent, const char *name, double value, int x, int y) {
    auto *edit = new forms::TDoubleEdit(parent, name);
    edit->setGeometry(x, y, 110, 22);
    edit->AllowNegative = true;
    edit->SetValue(value);
    return edit;
}

forms::TLabel *MakeLabel(QWidget *parent, const char *name, const char *text, int x, int y,
                         int width, QWidget *target = nullptr) {
    auto *label = new forms::TLabel(parent, name, text);
    // Labels are 16 high and the edits beside them 22, so moving the label down by 3 centres it
    // when both are given the same y.
    label->setGeometry(x, y + 3, width, 16);
    if (target)
        label->SetFocusControl(target);
    return label;
}

// The list selection and Desk().CurrentGrid must both be there, since callPointToPoint
// dereferences CurrentGrid straight after this test.
bool GridSelected() {
    TGridManager *manager = Desk().GridManager.Get();
    return manager && manager->CheckNListBox1 && manager->CheckNListBox1->ItemIndex() >= 0 &&
           Desk().CurrentGrid;
}

// Creates the dialog on first use and hands out the same one until its slot in Desk() is emptied,
// so a second call reuses the window with the values entered in it. The cast relies on nothing but
// a TPointtoPoint being put in that slot.
TPointtoPoint &Dialog() {
    if (!Desk().PointToPoint)
        Desk().PointToPoint.Set(new TPointtoPoint(nullptr));
    return *static_cast<TPointtoPoint *>(Desk().PointToPoint.Get());
}

// Works as Dialog() does, for the profile window: each new solution overwrites the texts and graph
// of the window already open.
TpointToPointSolution &Solution() {
    if (!Desk().PointToPointSolution)
        Desk().PointToPointSolution.Set(new TpointToPointSolution(nullptr));
    return *static_cast<TpointToPointSolution *>(Desk().PointToPointSolution.Get());
}

// For the result lines only: the decimals follow the preferences, so the text is rounded and must
// not be read back as a value.
std::string Fixed(double v) {
    return forms::FloatToStrF(v, forms::ffFixed, 15, Desk().DecimalPlaces).toStdString();
}

// Reals of the workspace in the one form the viewer reads, '.' whatever the locale.
QString RealText(double v) {
    // 17 significant digits are enough to bring back exactly the same double when the text is
    // read.
    return QString::number(v, 'g', 17);
}

// Imports an interchange file with the host's progress bars turned off around it. The callers then
// refer to the new table as tableInfo (0,1), the table opened last, so no other table may be
// opened between this call and those commands.
void ImportTable(const std::string &path) {
    HostDo("Set progressbars off");
    HostDo("Import " + Quote(path));
    HostDo("Set ProgressBars On");
}

} // namespace

// --- the profile window ---

TpointToPointSolution::TpointToPointSolution(QWidget *owner) : TForm(owner, "pointToPointSolution") {
    SetCaption("Point-to-Point Solution");
    SetHelpContext(kSolutionHelpContext);
    SetBorderStyle(forms::bsSizeable);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName("Splitter1");
    BvGraph1 = new TBvGraph(Splitter1, "BvGraph1");
    ListBox1 = new forms::TListBox(Splitter1, "ListBox1");
    // Only the graph takes up extra width when the window grows; the legend list keeps its own.
    Splitter1->setStretchFactor(0, 1);
    layout->addWidget(Splitter1, 1);
    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    Panel1->setMinimumHeight(60);
    auto *lines = new QVBoxLayout(Panel1);
    Label1 = new forms::TLabel(Panel1, "ResultLabel1", "");
    Label2 = new forms::TLabel(Panel1, "ResultLabel2", "");
    Label3 = new forms::TLabel(Panel1, "ResultLabel3", "");
    for (forms::TLabel *label : {Label1, Label2, Label3})
        lines->addWidget(label);
    layout->addWidget(Panel1);
    // Place and size fall back separately: a missing width becomes 600 and a missing height 400,
    // even if the other one was stored.
    const QPoint place = StoredPlace("PTPST", "PTPSL");
    int width = Stored("PTPSW", -1), height = Stored("PTPSH", -1);
    setGeometry(place.x(), place.y(), width < 0 ? 600 : width, height < 0 ? 400 : height);
    BvGraph1->AttachLegend(ListBox1);
    // Runs whenever the graph's menu pops up, so the entry is disabled again each time. It is
    // looked up by its caption, and a menu without that entry is left as it is.
    BvGraph1->OnPopup = [this](forms::TObject *) {
        if (QAction *entry = BvGraph1->MenuEntry("Hide Graph Data"))
            entry->setEnabled(false);
    };
}

void TpointToPointSolution::FormShow() {
    SetCaption("Point-to-Point Solution");
    BvGraph1->MainTitle = QString::fromStdString(Tr("Point-to-Point Visibility"));
    BvGraph1->ExportFolder = QString::fromStdString(Desk().LastDirectory);
}

// Stores place and size under the names the constructor reads. The window is still running its own
// close handler here, so it is not deleted but a message is posted for the Grid Manager to free it
// later. With no Grid Manager, no request is sent.
void TpointToPointSolution::FormClose(forms::TCloseAction &) {
    win::RegWriteDWord(kPreferencesKey, "PTPST", uint32_t(y()));
    win::RegWriteDWord(kPreferencesKey, "PTPSL", uint32_t(x()));
    win::RegWriteDWord(kPreferencesKey, "PTPSW", uint32_t(width()));
    win::RegWriteDWord(kPreferencesKey, "PTPSH", uint32_t(height()));
    if (TGridManager *manager = Desk().GridManager.Get())
        forms::PostMessage(forms::WindowHandle(manager), kFreePointToPointSolution);
}

// --- the dialog ---

TPointtoPoint::TPointtoPoint(QWidget *owner) : TForm(owner, "PointtoPoint") {
    SetCaption("Point-to-Point Visibility");
    SetBorderStyle(forms::bsDialog);
    SetClientSize(420, 300);
    // Lets FormKeyDown see Escape, Enter and Tab before the focused control does.
    SetKeyPreview(true);
    ComboBox3 = new forms::TComboBox(this, "ComboBox3");
    ComboBox3->setGeometry(64, 8, 348, 22);
    Label1 = MakeLabel(this, "Label1", "&Grid:", 8, 8, 52, ComboBox3);
    Label2 = MakeLabel(this, "Label2", "Looking &from: ", 8, 40, 100);
    DoubleEdit1 = NumberEdit(this, "DoubleEdit1", 0, 30, 60);
    Label3 = MakeLabel(this, "Label3", "X:", 8, 60, 20, DoubleEdit1);
    DoubleEdit2 = NumberEdit(this, "DoubleEdit2", 0, 170, 60);
    Label4 = MakeLabel(this, "Label4", "Y:", 148, 60, 20, DoubleEdit2);
    DoubleEdit3 = NumberEdit(this, "DoubleEdit3", 1, 300, 60);
    Label5 = MakeLabel(this, "Label5", "", 300, 84, 110);
    Label6 = MakeLabel(this, "Label6", "Looking &to:", 8, 110, 100);
    DoubleEdit4 = NumberEdit(this, "DoubleEdit4", 0, 30, 130);
    Label7 = MakeLabel(this, "Label7", "X:", 8, 130, 20, DoubleEdit4);
    DoubleEdit5 = NumberEdit(this, "DoubleEdit5", 0, 170, 130);
    Label8 = MakeLabel(this, "Label8", "Y:", 148, 130, 20, DoubleEdit5);
    DoubleEdit6 = NumberEdit(this, "DoubleEdit6", 1, 300, 130);
    Label9 = MakeLabel(this, "Label9", "", 300, 154, 110);
    // The two headings come before the edits they lead to, so their focus targets can be set only
    // now that those edits exist.
    Label2->SetFocusControl(DoubleEdit1);
    Label6->SetFocusControl(DoubleEdit4);
    for (forms::TDoubleEdit *height : {DoubleEdit3, DoubleEdit6})
        height->AllowNegative = false;
    ComboBox1 = new forms::TComboBox(this, "ComboBox1");
    ComboBox1->setGeometry(140, 180, 272, 22);
    // The order is part of the logic: Button3Click uses the item's position as an index into its
    // table of curvature factors. Add or move an entry in both places.
    for (const char *model : {"Normal Earth Curvature", "No Earth Curvature", "4/3 Earth Curvature"})
        ComboBox1->AddItem(QString::fromStdString(Tr(model)));
    Label10 = MakeLabel(this, "Label10", "&Earth curvature:", 8, 180, 128, ComboBox1);
    DoubleEdit7 = NumberEdit(this, "DoubleEdit7", 100, 140, 210);
    DoubleEdit7->SetIntegerMode(true);
    DoubleEdit7->AllowNegative = false;
    // The comparisons refuse values below 2 and above 2000, while both limits themselves are
    // accepted. The two handlers only show a message; Button3Click clamps the value again before
    // it is used.
    DoubleEdit7->SetMinValue(2);
    DoubleEdit7->SetMinCompare(forms::dMinLessThan);
    DoubleEdit7->SetMaxValue(kMostSamples);
    DoubleEdit7->SetMaxCompare(forms::dMaxMoreThan);
    DoubleEdit7->OnMinVoid = Bind(&TPointtoPoint::DoubleEdit7MinVoid);
    DoubleEdit7->OnMaxVoid = Bind(&TPointtoPoint::DoubleEdit7MaxVoid);
    Label11 = MakeLabel(this, "Label11", "&Number of samples:", 8, 210, 128, DoubleEdit7);
    Label12 = MakeLabel(this, "Label12", "", 260, 210, 10);
    CheckBox1 = new forms::TCheckBox(this, "CheckBox1", "&Plot on map");
    CheckBox1->setGeometry(8, 240, 150, 20);
    CheckBox2 = new forms::TCheckBox(this, "CheckBox2", "Create results t&able");
    CheckBox2->setGeometry(170, 240, 200, 20);
    Button4 = new forms::TButton(this, "Button4", "&3D viewer");
    Button4->setGeometry(8, 268, 90, 25);
    Button4->OnClick = Bind(&TPointtoPoint::Button4Click);
    Button3 = new forms::TButton(this, "Button3", "&Solve");
    Button3->setGeometry(252, 268, 75, 25);
    Button3->OnClick = Bind(&TPointtoPoint::Button3Click);
    Button2 = new forms::TButton(this, "Button2", "Cancel");
    Button2->setGeometry(337, 268, 75, 25);
    Button2->OnClick = Bind(&TPointtoPoint::Button2Click);

    // The item data of this list are the GridHeader addresses that SelectedGrid returns. The
    // current grid is preselected, or else the first one, so the list has no selection only when
    // it is empty.
    FillGridCombo(*ComboBox3, 1);
    SelectCurrentGrid(*ComboBox3);
    if (ComboBox3->ItemIndex() < 0 && ComboBox3->Count() > 0)
        ComboBox3->SetItemIndex(0);
    ComboBox1->SetItemIndex(0);
    move(StoredPlace("PTPT", "PTPL"));
}

// Null when nothing is selected, which both callers and FormShow test for. The item data carry the
// header's address as an integer, and the dialog doesn't own the header.
GridHeader *TPointtoPoint::SelectedGrid() const {
    const int i = ComboBox3->ItemIndex();
    return i < 0 ? nullptr : reinterpret_cast<GridHeader *>(ComboBox3->ItemData(i));
}

// Sets the four coordinates only. Heights, curvature and sample count stay as the user left them,
// so several lines can be solved with the same settings.
void TPointtoPoint::UseLine(double x1, double y1, double x2, double y2) {
    DoubleEdit1->SetValue(x1);
    DoubleEdit2->SetValue(y1);
    DoubleEdit4->SetValue(x2);
    DoubleEdit5->SetValue(y2);
}

// Takes over what may have changed since the dialog was built: the number of decimals and the
// height units of the selected grid. Button3Click also calls it directly after a solution, which
// brings the focus back to the curvature list.
void TPointtoPoint::FormShow() {
    SetCaption("Point-to-Point Visibility");
    for (forms::TDoubleEdit *edit :
         {DoubleEdit1, DoubleEdit2, DoubleEdit3, DoubleEdit4, DoubleEdit5, DoubleEdit6})
        edit->SetDigits(Desk().DecimalPlaces);
    GridHeader *grid = SelectedGrid();
    // A grid without numeric information, or no grid at all, gives blank unit labels.
    const QString units =
        QString::fromStdString(grid && grid->numericInfo ? grid->numericInfo->zUnitsText : "");
    Label5->SetCaption(units);
    Label9->SetCaption(units);
    ComboBox1->setFocus();
}

void TPointtoPoint::DoubleEdit7MinVoid(forms::TObject *) {
    ShowInfo(Tr("Samples must be greater than 2"));
}

void TPointtoPoint::DoubleEdit7MaxVoid(forms::TObject *) {
    ShowInfo(Tr("Samples must be less than 2000"));
}

// With the counter at 1 and OVLine1.tab and OVLine2.tab in the folder, the counter ends at 3 and
// the result is OVLine3.mif. The folder is joined to the name without a separator, so
// LastDirectory has to end in one. The counter is not moved past the number found: the same name
// is given again until its .tab exists.
std::string TPointtoPoint::FreeName(const char *kind, int *counter) const {
    const std::string prefix =
        Desk().LastDirectory + (Desk().QuillmereEdition ? "qm" : "OV") + kind;
    while (win::FileExists(prefix + std::to_string(*counter) + ".tab"))
        ++*counter;
    return prefix + std::to_string(*counter) + ".mif";
}

void TPointtoPoint::Button2Click(forms::TObject *) {
    hide();
}

// Checks the input, runs the library once and spreads the result over host and profile window.
// Nothing is shown or imported before the call has succeeded, so a refused or failed run leaves an
// earlier solution on screen unchanged.
void TPointtoPoint::Button3Click(forms::TObject *) {
    GridHeader *grid = SelectedGrid();
    if (!grid || !grid->numericInfo)
        return;
    // A line needs two different ends. Ends that read the same in the edits are refused too, even
    // if the values behind the texts differ.
    const bool sameValues = DoubleEdit1->Value() == DoubleEdit4->Value() &&
                            DoubleEdit2->Value() == DoubleEdit5->Value();
    const bool sameTexts = DoubleEdit1->text() == DoubleEdit4->text() &&
                           DoubleEdit2->text() == DoubleEdit5->text();
    if (sameValues || sameTexts) {
        ShowInfo(Tr("Transmitter and Receiver are the same!"));
        return;
    }
    // The grid's bounds are widened by half a cell on every side. With xmin 1000 and a cell size
    // of 50, an x of 975 is still accepted and 974 is refused. The first end outside stops the
    // run.
    const double c = grid->cellSize / 2;
    for (const auto &[x, y] : {std::pair{DoubleEdit1->Value(), DoubleEdit2->Value()},
                               std::pair{DoubleEdit4->Value(), DoubleEdit5->Value()}}) {
        if (x < grid->xmin - c || x > grid->xmax + c || y < grid->ymin - c || y > grid->ymax + c) {
            ShowInfo(Tr("Point does not lie within grid ") + (grid->path ? grid->path : ""));
            return;
        }
    }
    // Local copies, because the library takes these values by address.
    double fromX = DoubleEdit1->Value(), fromY = DoubleEdit2->Value(), fromH = DoubleEdit3->Value();
    double toX = DoubleEdit4->Value(), toY = DoubleEdit5->Value(), toH = DoubleEdit6->Value();
    // In the order of the curvature list: normal, none, 4/3. The clamp turns an index of -1, no
    // selection, into the first entry.
    static const double factors[] = {1.0, 0.0, kFourThirds};
    double curvature = factors[std::clamp(ComboBox1->ItemIndex(), 0, 2)];
    // Brings the count into 2 to 2000 whatever the edit holds. The upper bound matters most, as
    // the library writes its samples into a buffer of that length.
    uint32_t samples = uint32_t(std::clamp(DoubleEdit7->Value(), 2.0, double(kMostSamples)));
    uint32_t visible = 0;
    double obstruction = 0, toChange = 0, fromChange = 0;
    // An unchecked box gives no file name, and the cleanup and import steps below skip that file.
    const std::string line = CheckBox1->Checked() ? FreeName("Line", &lineCounter_) : "";
    const std::string results = CheckBox2->Checked() ? FreeName("PTP", &resultsCounter_) : "";
    // Sized for the largest count, not for the count asked for, since samples goes to the library
    // by address and may come back changed.
    std::vector<VisibilityProfileSample> profile(kMostSamples);
    RunLibraryCall([&] {
        return lib::ovInterVisibility(grid, results.c_str(), line.c_str(), &fromX, &fromY, &fromH,
                                      &toX, &toY, &toH, &curvature,
                                      reinterpret_cast<intptr_t>(grid->numericInfo->zUnitsText),
                                      &visible, &obstruction, &toChange, &fromChange, &samples,
                                      profile.data());
    });
    // The files belong to a failed run, so both halves of each interchange pair are removed: for
    // OVLine3.mif also OVLine3.mid. They go before the error is shown.
    if (Desk().LastResultCode != 0) {
        for (const std::string &file : {results, line})
            if (!file.empty()) {
                win::DeleteFile(file);
                win::DeleteFile(ChangeFileExt(file, ".mid"));
            }
        ShowApiError();
        return;
    }
    TpointToPointSolution &solution = Solution();
    // The same two outputs mean opposite things by case: fromChange and toChange are how far the
    // heights could come down when the points see each other, and how far they would have to go up
    // when they don't. The obstruction height is reported only in the second case.
    if (visible) {
        solution.Label1->SetCaption(QString::fromStdString(Tr("The points ARE intervisible")));
        solution.Label2->SetCaption(QString::fromStdString(
            Tr("The \"From\" height could be lowered by ") + Fixed(fromChange)));
        solution.Label3->SetCaption(QString::fromStdString(
            Tr("The \"To\" height could be lowered by ") + Fixed(toChange)));
    } else {
        solution.Label1->SetCaption(QString::fromStdString(
            Tr("The points are NOT intervisible.  Obstruction Height = ") + Fixed(obstruction)));
        solution.Label2->SetCaption(QString::fromStdString(
            Tr("The \"From\" height would have to be raised by ") + Fixed(fromChange)));
        solution.Label3->SetCaption(QString::fromStdString(
            Tr("The \"To\" height would have to be raised by ") + Fixed(toChange)));
    }
    if (!line.empty()) {
        ImportTable(line);
        // The sight line is added to the front window if the host answers "1" for it; otherwise it
        // gets a map of its own. The new line is expected as layer 1 for the arrow setting that
        // follows.
        if (HostEvalText("WindowInfo (frontwindow(), 3)") == "1")
            HostDo("Add Map Layer tableInfo (0,1)");
        else
            HostDo("Map From tableInfo (0,1)");
        HostDo("Set Map Layer 1 Arrows On");
    }
    if (!results.empty()) {
        ImportTable(results);
        HostDo("Browse * from tableinfo(0,1)");
    }
    TBvGraph &graph = *solution.BvGraph1;
    graph.XAxisLabel = grid->unitsCode == 64 ? QStringLiteral("Metres")
                                             : QString::fromStdString(grid->unitsName ? grid->unitsName : "");
    graph.SetWorkingAxis(0);
    graph.SetYAxisLabel(QString::fromStdString(Tr(grid->numericInfo->zUnitsCode == 3 ? "Feet" : "Meters")));
    // The count is cut to the buffer's length again because the library had access to it.
    graph.AttachProfile(profile.data(), int(std::min(samples, kMostSamples)));
    graph.PlotData(2);
    // The profile is a local vector that ends with this method, so the graph must let go of it.
    // This has to come after PlotData, which draws from it.
    graph.AttachProfile(nullptr, 0);
    solution.Show();
    FormShow();
}

// Puts the dialog's line into an ini-style file for the viewer: the eye at the "from" end, the
// target at the "to" end. The file stays after success, as its path is handed to the viewer.
std::string TPointtoPoint::WriteStartWorkspace(GridHeader &grid) {
    const std::string folder = win::GetTempPath();
    if (folder.empty())
        return {};
    // The name is made and taken in one step: nothing of that name is ever opened.
    std::random_device device;
    std::mt19937 numbers(device());
    std::string path;
    for (int attempt = 0; attempt < 100 && path.empty(); ++attempt) {
        std::string candidate = folder + "ovKsStart" + std::to_string(numbers() % 100000000u) + ".ksw";
        // O_EXCL makes the call fail if the name is taken. Only that failure leads to another
        // number, at most 100 times; any other error, such as a folder that can't be written to,
        // gives up at once.
        const int fd = ::open(candidate.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            path = candidate;
        } else if (errno != EEXIST) {
            return {};
        }
    }
    if (path.empty())
        return {};
    // Ground height under a point, with 0 when the library can't give one, so the view still opens
    // with the entered height counted from 0.
    auto surface = [&grid](double x, double y) {
        int32_t kind = 0;
        double value = 0;
        const char *units = nullptr;
        const uint32_t result = RunLibraryCall([&] {
            return lib::ovGetGridValue(x, y, &grid, &kind, &value, &units);
        });
        return result == 0 ? value : 0.0;
    };
    // The dialog's heights are above ground while the viewer gets absolute ones: 2 entered over
    // ground at 120 is written as 122.
    const double fromZ = DoubleEdit3->Value() + surface(DoubleEdit1->Value(), DoubleEdit2->Value());
    const double toZ = DoubleEdit6->Value() + surface(DoubleEdit4->Value(), DoubleEdit5->Value());
    {
        forms::TIniFile ini(QString::fromStdString(path));
        ini.WriteString("Kestrane Workspace", "Version", "1.0");
        ini.WriteString("SceneProperties", "ViewToPointX", RealText(DoubleEdit4->Value()));
        ini.WriteString("SceneProperties", "ViewToPointY", RealText(DoubleEdit5->Value()));
        ini.WriteString("SceneProperties", "ViewToPointZ", RealText(toZ));
        ini.WriteString("SceneProperties", "ViewFromPointX", RealText(DoubleEdit1->Value()));
        ini.WriteString("SceneProperties", "ViewFromPointY", RealText(DoubleEdit2->Value()));
        ini.WriteString("SceneProperties", "ViewFromPointZ", RealText(fromZ));
        ini.WriteString("Grid0", "GridFileName", QString::fromStdString(grid.path ? grid.path : ""));
        ini.WriteString("Grid0", "SkirtHeight", "0");
        ini.WriteString("Grid0", "ExaggerationMode", "1");
        // A workspace that couldn't be written is removed, so that no empty file remains and the
        // caller sees the same "" as for the earlier failures.
        if (!ini.UpdateFile()) {
            win::DeleteFile(path);
            return {};
        }
    }
    return path;
}

// Needs only a selected grid, not a solved line. Exceptions end here as a message.
void TPointtoPoint::Button4Click(forms::TObject *) {
    try {
        GridHeader *grid = SelectedGrid();
        if (!grid)
            return;
        const std::string workspace = WriteStartWorkspace(*grid);
        if (workspace.empty()) {
            ShowInfo(Tr("The viewer's start workspace could not be written in ") + win::GetTempPath());
            return;
        }
        const std::string viewer = Desk().ProgramDirectory + "Kestrane";
        if (!win::FileExists(viewer) || !win::ShellOpen(viewer, {workspace})) {
            ShowInfo(Tr("The 3D viewer could not be started: ") + viewer);
            return;
        }
        // Clears the code a failed ground height lookup may have left behind, since such a failure
        // was already replaced by 0.
        Desk().LastResultCode = 0;
    } catch (const std::exception &e) {
        ShowInfo(e.what());
    }
}

// Setting key to 0 marks it as handled, so the focused control doesn't act on it again. Enter
// presses the button that has the focus and otherwise solves, so it can be used straight from an
// edit. Tab moves the focus on, or back with Shift.
void TPointtoPoint::FormKeyDown(uint16_t &key, forms::TShiftState shift) {
    if (key == forms::VK_ESCAPE) {
        key = 0;
        Button2Click(this);
    } else if (key == forms::VK_RETURN) {
        key = 0;
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()))
            button->click();
        else
            Button3Click(this);
    } else if (key == forms::VK_TAB) {
        key = 0;
        focusNextPrevChild(!(shift & forms::ssShift));
    }
}

// Writes the names the constructor reads through StoredPlace; the dialog has a fixed size, so only
// its place is kept. Freeing is left to a posted message, as for the profile window.
void TPointtoPoint::FormClose(forms::TCloseAction &) {
    win::RegWriteDWord(kPreferencesKey, "PTPT", uint32_t(y()));
    win::RegWriteDWord(kPreferencesKey, "PTPL", uint32_t(x()));
    if (TGridManager *manager = Desk().GridManager.Get())
        forms::PostMessage(forms::WindowHandle(manager), kFreePointToPoint);
}

namespace {

// The Grid Manager's entry: the selected line's ends were put into PointToPointLine.
void PointToPointFromSelection() {
    RunToolExport(kToolName, [] {
        TPointtoPoint &dialog = Dialog();
        TGridManager *manager = Desk().GridManager.Get();
        // If the host answers "0", or there is no Grid Manager, the dialog opens with the values
        // it already has. PointToPointLine holds x1, y1, x2, y2 in that order.
        if (manager && HostEvalText("SelectionInfo (3)") != "0") {
            const auto &line = manager->PointToPointLine;
            dialog.UseLine(line[0], line[1], line[2], line[3]);
        }
        dialog.Show();
    });
}

// Runs when the library is loaded. The comma expression only gives the constant a value; the
// registration is what counts.
const bool registered = (RegisterDialogOpener("TPointtoPoint", &PointToPointFromSelection), true);

} // namespace

} // namespace ovdesk

using namespace ovdesk;

extern "C" {

// Entry of the map tool. The grid is checked before the user is asked for a line, and the dialog
// is created only once a line exists. Exceptions are turned into a message here because they must
// not leave a C function.
OVDESK_API void callPointToPoint(void) {
    try {
        if (!GridSelected())
            return;
        GridHeader &grid = *Desk().CurrentGrid;
        if (grid.gridType == OV_GRID_CLASSIFIED || !grid.numericInfo)
            return;
        // Heights and ground must share a unit of length, so only the two codes named in the
        // message pass, 3 for feet and 7 for meters.
        if (grid.numericInfo->zUnitsCode != 3 && grid.numericInfo->zUnitsCode != 7) {
            ShowInfo(Tr("Your Grid Units are not Meters or Feet!") + "\n" +
                     Tr("Point-to-Point requires a grid unit of Meters or Feet."));
            return;
        }
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        // Any result other than 0 means there is no line to use, and the tool ends without a
        // message.
        if (GetLineFromMap(0, &x1, &y1, &x2, &y2) != 0)
            return;
        TPointtoPoint &dialog = Dialog();
        dialog.UseLine(x1, y1, x2, y2);
        dialog.Show();
    } catch (const std::exception &e) {
        ShowInfo(std::string("Error in Point to Point: ") + e.what());
    }
}

} // extern "C"
