/*
 * Samples grids along a line held in the host variable aPline and shows the result as graph,
 * legend and table. Both entry points, the map tool's export and the opener for a selected object,
 * first assign aPline and then go through Compute to ComputeAndShow, which reads the line once per
 * grid and finally undefines the variable. The kept grids sit in set_, whose sample pointers refer
 * to arrays owned by buffers_, so the two are filled and emptied together. Closing the window
 * stores its layout in the registry, from which the constructor and FormShow restore it.
 */
#include "cross_section_form.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>

#include <cstdio>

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
#include "ovwin/registry.h"
#include "preferences_form.h"
#include "result_display.h"
#include "tool_run.h"

namespace ovdesk {
namespace {

constexpr int kHelpContext = 4000;
constexpr const char *kToolName = "Cross Section";
// Samples must lie above this bound to count as values; a grid with none above it is left out of
// the section.
constexpr double kNoValue = -1e36;

// The host's names of the thirteen distance units, in the alphabetical order of the
// preference "CrossUnit".
const char *const kHostUnits[] = {"cm", "ch", "ft", "in", "km", "li", "m",
                                  "mi", "mm", "nmi", "rd", "survey ft", "yd"};

// A stored DWORD is read back as signed, so a window closed at x = -8 returns as -8 and is caught
// by the constructor's tests for negative values.
int32_t Stored(const char *name, int32_t fallback) {
    uint32_t value = 0;
    return win::RegReadDWord(kPreferencesKey, name, &value) ? int32_t(value) : fallback;
}

// Creates the window on first use and keeps it in Desk(), so a second section reuses the open one.
TCrossSection &Window() {
    if (!Desk().CrossSection)
        Desk().CrossSection.Set(new TCrossSection(nullptr));
    return *static_cast<TCrossSection *>(Desk().CrossSection.Get());
}

// The grids a section samples, in the Grid Manager's order: every numeric one with the
// Grid Info option, else the active ones.
std::vector<GridHeader *> GridsTaken() {
    std::vector<GridHeader *> grids;
    TPreferences *preferences = Desk().Preferences.Get();
    if (preferences && preferences->GI1->Checked()) {
        grids = Desk().OpenGridList;
    } else if (TGridManager *manager = Desk().GridManager.Get()) {
        int32_t count = 0;
        GridHeader **active = manager->ActiveGrids(&count);
        // A negative count is treated as zero, which gives an empty list instead of an invalid
        // range.
        grids.assign(active, active + std::max(count, 0));
    }
    // Dropping grids without numericInfo here is what lets ComputeAndShow read the z units without
    // a null test.
    std::vector<GridHeader *> numeric;
    for (GridHeader *grid : grids)
        if (grid && grid->gridType == OV_GRID_NUMERIC && grid->numericInfo)
            numeric.push_back(grid);
    return numeric;
}

void Compute() {
    TCrossSection &window = Window();
    try {
        window.ComputeAndShow();
    } catch (const std::exception &e) {
        ShowInfo(e.what());
    }
}

} // namespace

TCrossSection::TCrossSection(QWidget *owner) : TForm(owner, "CrossSection") {
    SetCaption("Cross Section");
    SetHelpContext(kHelpContext);
    SetBorderStyle(forms::bsSizeable);
    Splitter2 = new QSplitter(Qt::Vertical, this);
    Splitter2->setObjectName("Splitter2");
    Splitter1 = new QSplitter(Qt::Horizontal, Splitter2);
    Splitter1->setObjectName("Splitter1");
    BvGraph1 = new TBvGraph(Splitter1, "BvGraph1");
    ListBox1 = new forms::TListBox(Splitter1, "ListBox1");
    AdvStringGrid1 = new forms::TAdvStringGrid(Splitter2, "AdvStringGrid1");
    AdvStringGrid1->SetOptions(forms::goRowSelect);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    Splitter2->setStretchFactor(0, 1);
    Splitter2->setStretchFactor(1, 0);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Splitter2);

    QRect screen(0, 0, 1024, 768);
    if (QScreen *s = QGuiApplication::primaryScreen())
        screen = s->geometry();
    // -1 stands for "not stored". A missing, negative or off-screen position falls back to the
    // middle of the primary screen, so on a 768-pixel-high screen the top becomes 384.
    int top = Stored("CST", -1), left = Stored("CSL", -1);
    if (top < 0 || top > screen.height())
        top = screen.height() / 2;
    if (left < 0 || left > screen.width())
        left = screen.width() / 2;
    int width = Stored("CSW", -1), height = Stored("CSH", -1);
    if (width < 0)
        width = 600;
    if (height < 0)
        height = 400;
    setGeometry(left, top, width, height);
    int legend = Stored("CSLW", -1), table = Stored("CSDH", -1);
    if (legend < 0)
        legend = 97;
    if (table < 0)
        table = 85;
    // The legend and the table keep their stored sizes and the graph takes the rest: 600 wide with
    // a legend of 97 leaves 503. The lower limit of 1 keeps the graph's share positive when the
    // stored sizes exceed the window.
    Splitter1->setSizes({std::max(1, width - legend), legend});
    Splitter2->setSizes({std::max(1, height - table), table});
    BvGraph1->OnPopup = [](forms::TObject *) {};
}

TCrossSection::~TCrossSection() = default;

// Empties the grid records along with the arrays their sample pointers refer to, so no record is
// left pointing at freed memory.
void TCrossSection::FreeSamples() {
    set_.grids.clear();
    buffers_.clear();
}

// Returns x and y alternately, so the vertex count is half the size. A polyline gives the nodes of
// its first segment only; a plain line gives four numbers, its two end points.
std::vector<double> TCrossSection::ReadVertices(bool *tooMany) {
    *tooMany = false;
    std::vector<double> vertices;
    if (HostEvalText("str$(aPline)") != "Line") {
        const int32_t n = HostEvalInt("ObjectInfo (aPline, 22)");
        // The limit is tested before any node is read, since each node costs two calls to the
        // host.
        if (n > kMostPolylineNodes) {
            *tooMany = true;
            return {};
        }
        for (int32_t j = 1; j <= n; ++j) {
            const std::string node = std::to_string(j);
            vertices.push_back(HostEvalReal("ObjectNodeX(aPline, 1, " + node + ")"));
            vertices.push_back(HostEvalReal("ObjectNodeY(aPline, 1, " + node + ")"));
        }
        return vertices;
    }
    for (int k = 1; k <= 4; ++k)
        vertices.push_back(HostEvalReal("ObjectGeography(aPline, " + std::to_string(k) + ")"));
    return vertices;
}

bool TCrossSection::ComputeAndShow() {
    FreeSamples();
    BvGraph1->AttachCrossSection(nullptr);
    const int32_t requested = Desk().Preferences ? Desk().Preferences->CrossSamples() : 100;
    // Ends as the sample count of the last grid kept, from which the spacing is worked out. With
    // one sample or none the spacing is 0, which avoids a division by zero.
    uint32_t lastCount = 0;
    for (GridHeader *grid : GridsTaken()) {
        // The limit counts grids kept, so a grid skipped further down does not use up a place.
        if (set_.grids.size() >= kMostCrossSectionGrids)
            break;
        // Only a clause the spatial library writes back enters the statement.
        const std::string clause = GridCoordClause(*grid);
        if (clause.empty())
            continue;
        // The host answers node coordinates in the system set last, so this has to come before
        // ReadVertices. It is also why the line is read anew for each grid.
        HostDo("Set " + clause);
        bool tooMany = false;
        std::vector<double> vertices = ReadVertices(&tooMany);
        if (tooMany) {
            ShowInfo(Tr("Max 32,000 node limit of 1st segment of polyline"));
            continue;
        }
        // Cleared, so that nothing unwritten by the library is ever read.
        std::unique_ptr<XSectionSample[]> samples(new XSectionSample[kCrossSectionBuffer]());
        int32_t vertexCount = int32_t(vertices.size() / 2);
        uint32_t count = uint32_t(std::clamp(requested, 1, 2000));
        // count goes in as the number of samples wanted and is read afterwards as the number
        // delivered. Result 3 drops the grid silently, while other failures are shown; either way
        // the loop moves on to the next grid.
        const uint32_t result = RunLibraryCall(
            [&] { return lib::ovXSection(grid, &vertexCount, vertices.data(), &count, samples.get()); });
        if (result == 3)
            continue;
        if (result != 0) {
            ShowApiError();
            continue;
        }
        // The returned count bounds the loops over the samples, so it is held to the size of the
        // array.
        count = std::min<uint32_t>(count, kCrossSectionBuffer);
        bool anyValue = false;
        for (uint32_t i = 0; i < count && !anyValue; ++i)
            anyValue = samples[i].value > kNoValue;
        if (!anyValue)
            continue;
        CrossSectionGrid kept;
        kept.zUnitCode = grid->numericInfo->zUnitsCode;
        kept.zUnitText = grid->numericInfo->zUnitsText;
        kept.unitsCode = int16_t(grid->unitsCode);
        kept.unitsName = grid->unitsName ? grid->unitsName : "";
        kept.sampleCount = int32_t(count);
        // The raw pointer stays valid after the move below, because moving the unique_ptr hands
        // over the same heap array.
        kept.samples = samples.get();
        // The size before push_back is the index this grid is about to get, so label and series
        // agree, and FillTable can look the label up by that index.
        BvGraph1->SetLabel(int(set_.grids.size()), QString::fromStdString(FilePart(grid->path)));
        set_.grids.push_back(kept);
        buffers_.push_back(std::move(samples));
        lastCount = count;
    }

    // The length has to be measured before aPline is undefined. If the host cannot give it, the
    // section is still shown, with all distances 0.
    double length = 0;
    try {
        const int unit = Desk().Preferences ? Desk().Preferences->CrossUnit() : 6;
        // The preference is an index into kHostUnits; without preferences 6 is used, which is "m",
        // as is any index outside the table.
        const char *name = unit >= 0 && unit < int(std::size(kHostUnits)) ? kHostUnits[unit] : "m";
        length = HostEvalReal("ObjectLen(apline, " + Quote(name) + ")");
    } catch (const HostError &) {
        length = 0;
    }
    try {
        HostDo("Undim apline");
    } catch (const HostError &) {
    }
    if (set_.grids.empty())
        return false;

    set_.xUnitCode = 7;
    set_.xUnitName =
        Desk().Preferences ? Desk().Preferences->CrossUnitCombo->Text().toStdString() : "Meters";
    // n + 1 samples cover the length: n steps between them.
    set_.spacing = lastCount > 1 ? length / double(lastCount - 1) : 0;
    // A failure in the table is reported, but the graph is still attached and shown.
    try {
        FillTable();
    } catch (const std::exception &e) {
        ShowInfo(e.what());
    }
    BvGraph1->AttachLegend(ListBox1);
    BvGraph1->AttachData(AdvStringGrid1);
    BvGraph1->AttachCrossSection(&set_);
    BvGraph1->PlotData(1);
    Show();
    return true;
}

// Lays the samples out as columns, with headings in column 0, sample numbers in row 0 and
// distances in row 1. Needs at least one grid, since the first one sets the number of columns.
// Going back to two rows drops the grid rows of an earlier section.
void TCrossSection::FillTable() {
    const CrossSectionGrid &first = set_.grids[0];
    AdvStringGrid1->SetRowCount(2);
    AdvStringGrid1->SetColCount(first.sampleCount + 1);
    AdvStringGrid1->SetCells(0, 0, QString::fromStdString(Tr("Sample No.")));
    AdvStringGrid1->SetCells(0, 1, QString::fromStdString(Tr("Horizontal Distance")));
    // Sample c lies c - 1 steps from the start: with a spacing of 5, column 1 shows 0 and column 4
    // shows 15.
    for (int c = 1; c <= first.sampleCount; ++c) {
        AdvStringGrid1->SetCells(c, 0, QString::number(c));
        AdvStringGrid1->SetCells(
            c, 1, forms::FloatToStrF((c - 1) * set_.spacing, forms::ffFixed, 15, Desk().DecimalPlaces));
    }
    for (size_t g = 0; g < set_.grids.size(); ++g) {
        const CrossSectionGrid &grid = set_.grids[g];
        // A grid gets a true-distance row only when both its z units and its horizontal units are
        // distances.
        if (!IsDistanceUnit(grid.zUnitCode) || !IsDistanceUnit(grid.unitsCode))
            continue;
        const int row = AdvStringGrid1->RowCount();
        AdvStringGrid1->SetRowCount(row + 1);
        AdvStringGrid1->SetCells(0, row, QString::fromStdString(Tr("True Distance")) + "(" +
                                             BvGraph1->Label(int(g)) + ")");
        // Both bounds are needed: the first keeps to the table's columns, the second to this
        // grid's own samples.
        for (int c = 1; c <= first.sampleCount && c <= grid.sampleCount; ++c) {
            char text[64];
            // Width 8 and 2 decimals pad the text on the left, so 12.5 becomes three spaces and
            // 12.50.
            std::snprintf(text, sizeof text, "%*.*f", 8, 2, double(grid.samples[c - 1].trueDistance));
            AdvStringGrid1->SetCells(c, row, QString::fromLatin1(text));
        }
    }
}

void TCrossSection::FormShow() {
    SetCaption("Cross Section");
    AdvStringGrid1->SetColWidth(0, 200);
    BvGraph1->ExportFolder = QString::fromStdString(Desk().LastDirectory);
    BvGraph1->MainTitle = QString::fromStdString(Tr("Cross Section"));
    uint32_t value = 0;
    // Without a stored value the graph's own setting stays as it is.
    if (win::RegReadDWord(kPreferencesKey, "CSSD", &value))
        BvGraph1->ShowGraphData(value != 0);
    if (win::RegReadDWord(kPreferencesKey, "CSSL", &value))
        BvGraph1->ShowLegend(value != 0);
}

void TCrossSection::FormClose(forms::TCloseAction &) {
    // The graph lets go of set_ before the samples are freed, so it has nothing left to draw from.
    BvGraph1->AttachCrossSection(nullptr);
    FreeSamples();
    win::RegWriteDWord(kPreferencesKey, "CST", uint32_t(y()));
    win::RegWriteDWord(kPreferencesKey, "CSL", uint32_t(x()));
    win::RegWriteDWord(kPreferencesKey, "CSW", uint32_t(width()));
    win::RegWriteDWord(kPreferencesKey, "CSH", uint32_t(height()));
    win::RegWriteDWord(kPreferencesKey, "CSLW", uint32_t(ListBox1->width()));
    win::RegWriteDWord(kPreferencesKey, "CSSL", ListBox1->isVisible() ? 1u : 0u);
    win::RegWriteDWord(kPreferencesKey, "CSDH", uint32_t(AdvStringGrid1->height()));
    win::RegWriteDWord(kPreferencesKey, "CSSD", AdvStringGrid1->isVisible() ? 1u : 0u);
    // Posted and not called directly, because the Grid Manager answers by freeing this window,
    // which must not happen while its own close handler is still running.
    if (TGridManager *manager = Desk().GridManager.Get())
        forms::PostMessage(forms::WindowHandle(manager), kFreeCrossSection);
}

void CrossSectionFromSelection() {
    RunToolExport(kToolName, [] {
        if (HostEvalInt("SelectionInfo(3)") != 1) {
            ShowInfo(Tr("Please select a line or polyline object"));
            return;
        }
        const std::string sel = HostEvalText("SelectionInfo (2)");
        std::string kind;
        // With no selection name, kind stays empty and the test below rejects it like any other
        // object type.
        if (!sel.empty()) {
            HostDo("Fetch first from " + BareName(sel));
            kind = HostEvalText("str$(" + BareName(sel) + ".obj)");
        }
        if (kind != "Polyline" && kind != "Line") {
            ShowInfo(Tr("Please select a Polyline object"));
            return;
        }
        // A run that threw before its Undim leaves aPline defined, so a failing Dim is ignored and
        // the assignment below overwrites the old object.
        try {
            HostDo("Dim aPLine as object ");
        } catch (const HostError &) {
        }
        HostDo("aPline = " + BareName(sel) + ".obj");
        Compute();
    });
}

namespace {
// The initialiser runs when the module is loaded and registers the opener by name; the comma
// expression only supplies a value for the constant.
const bool registered =
    (RegisterDialogOpener("CrossSectionFromSelection", &CrossSectionFromSelection), true);
} // namespace

} // namespace ovdesk

using namespace ovdesk;

extern "C" {

OVDESK_API void callCrossSection(void) {
    RunToolExport(kToolName, [] {
        Window();
        try {
            HostDo("Dim aPLine as object ");
        } catch (const HostError &) {
        }
        // Here commandInfo(1) is the object just drawn with the map tool, so no selection is
        // consulted.
        HostDo("aPline = commandInfo(1) ");
        Compute();
    });
}

} // extern "C"
