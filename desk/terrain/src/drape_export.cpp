/*
 * Writes a drape: a bitmap of the front map window fitted to one grid, and a small text file
 * naming that bitmap with its coordinate system and extent. MakeDrape asks for grid and width in
 * TdrapeResolution, checks that the grid is a layer of the map, asks for a file name, and then
 * sets the map's system, window shape and zoom before saving the picture. The text file comes
 * last, from DrapeFileText. The bitmap and the text use the same outer edges, which is what makes
 * them match.
 */
#include "drape_export.h"

#include <QString>

#include <cctype>
#include <fstream>

#include "desk_state.h"
#include "host_bridge.h"
#include "map_capture.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"
#include "ovforms/dialogs.h"
#include "ovforms/float_format.h"
#include "preferences_form.h"
#include "result_display.h"
#include "tool_helpers.h"
#include "tool_run.h"

namespace ovdesk {
namespace {

constexpr int kHelpContext = 6000;
constexpr const char *kToolName = "Drape";

// A number for a host statement, in the user's format, read back by the host in its own.
std::string HostNumber(double v) {
    return DeformatNumber(forms::FloatToStrF(v, forms::ffGeneral, 15, 0).toStdString());
}

std::string Upper(std::string text) {
    // The cast matters: toupper is undefined for negative values, which accented characters can
    // have where char is signed.
    for (char &c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// All but the last three characters, then the new ones.
std::string WithEnding(const std::string &path, const char *ending) {
    // Expects a three-letter extension: dem.tab with "bmp" gives dem.bmp. A path shorter than
    // three characters, such as that of a grid without a tabPath, gives the ending alone.
    return (path.size() >= 3 ? path.substr(0, path.size() - 3) : std::string()) + ending;
}

} // namespace

// Builds four CRLF lines: the format mark, the bitmap's name without its folder, the coordinate
// system, and the extent as xmin, xmax, ymin, ymax. A grid without a coordinate system gets an
// empty third line.
std::string DrapeFileText(const GridHeader &grid, const std::string &bitmapName) {
    std::string clause = grid.coordSys ? grid.coordSys : "";
    // The clause is cut where "Bounds" begins, so only the part in front of it reaches the file.
    const size_t bounds = clause.find("Bounds");
    if (bounds != std::string::npos)
        clause.resize(bounds);
    // The extent is widened by half a cell on each side: with xmin 100 and a cell size of 10 the
    // file says 95.
    const double c = grid.cellSize / 2;
    // '.' whatever the user's locale.
    auto number = [](double v) { return QString::number(v, 'f', 15).toStdString(); };
    return "BVQT_DRP_AA_1_10\r\n" + bitmapName + "\r\n" + clause + "\r\n" +
           number(grid.xmin - c) + " " + number(grid.xmax + c) + " " + number(grid.ymin - c) +
           " " + number(grid.ymax + c) + "\r\n";
}

TdrapeResolution::TdrapeResolution(QWidget *owner) : TForm(owner, "drapeResolution") {
    SetCaption("Drape File Resolution");
    SetHelpContext(kHelpContext);
    SetBorderStyle(forms::bsDialog);
    SetClientSize(360, 130);
    ComboBox2 = new forms::TComboBox(this, "ComboBox2");
    ComboBox2->setGeometry(60, 10, 290, 22);
    Label1 = new forms::TLabel(this, "Label1", "&Grid:");
    Label1->setGeometry(8, 13, 50, 16);
    Label1->SetFocusControl(ComboBox2);
    DoubleEdit1 = new forms::TDoubleEdit(this, "DoubleEdit1");
    DoubleEdit1->setGeometry(270, 50, 80, 22);
    DoubleEdit1->SetIntegerMode(true);
    DoubleEdit1->AllowNegative = false;
    DoubleEdit1->SetValue(1000);
    DoubleEdit1->SetMinValue(0);
    DoubleEdit1->SetMinCompare(forms::dMinLessThanEqualTo);
    DoubleEdit1->OnMinVoid = Bind(&TdrapeResolution::DoubleEdit1MinVoid);
    Label2 = new forms::TLabel(this, "Label2", "Enter desired &width of drape file in pixels:");
    Label2->setGeometry(8, 53, 258, 16);
    Label2->SetFocusControl(DoubleEdit1);
    Button1 = new forms::TButton(this, "Button1", "OK");
    Button1->setGeometry(194, 96, 75, 25);
    Button1->SetDefault(true);
    Button1->ModalResult = forms::mrOk;
    Button2 = new forms::TButton(this, "Button2", "Cancel");
    Button2->setGeometry(276, 96, 75, 25);
    Button2->SetCancel(true);
    Button2->ModalResult = forms::mrCancel;
    ComboBox2->OnChange = Bind(&TdrapeResolution::ComboBox2Change);
    // Has to come last, as it fills and reads the controls created above.
    FormCreate();
}

void TdrapeResolution::FormCreate() {
    FillGridCombo(*ComboBox2, 1);
    SelectCurrentGrid(*ComboBox2);
    // When the current grid is not in the list, the first entry is taken, so a list with entries
    // opens with a choice made.
    if (ComboBox2->ItemIndex() < 0 && ComboBox2->Count() > 0)
        ComboBox2->SetItemIndex(0);
    // Called directly so that grid_ matches the index just set in code, whether or not that raises
    // the change event.
    ComboBox2Change(ComboBox2);
}

void TdrapeResolution::FormShow() {
    SetCaption("Drape File Resolution");
    ComboBox2->setFocus();
}

void TdrapeResolution::ComboBox2Change(forms::TObject *) {
    const int i = ComboBox2->ItemIndex();
    // The item data carries the GridHeader's address as a number. With nothing selected grid_ is
    // null, and MakeDrape then ends without a message.
    grid_ = i < 0 ? nullptr : reinterpret_cast<GridHeader *>(ComboBox2->ItemData(i));
}

void TdrapeResolution::DoubleEdit1MinVoid(forms::TObject *) {
    ShowInfo(Tr("Resolution must be greater than 0"));
}

namespace {

void MakeDrape() {
    GridHeader *grid = nullptr;
    double width = 0;
    {
        // The inner block destroys the dialog before the host is addressed, so width and grid are
        // copied out first. The cast to an integer drops any fraction of a pixel.
        TdrapeResolution dialog(nullptr);
        if (dialog.ShowModal() != forms::mrOk)
            return;
        width = double(int64_t(dialog.DoubleEdit1->Value()));
        grid = dialog.SelectedGrid();
    }
    if (!grid)
        return;
    if (HostEvalText("windowInfo (FrontWindow(), 3)") != "1") {
        ShowInfo(Tr("The window you selected is not a Map Window"));
        return;
    }
    // The layer is recognised by its table file's path, and both sides are put in upper case
    // because Windows paths ignore case.
    const std::string table = Upper(WithEnding(grid->tabPath ? grid->tabPath : "", "tab"));
    const int32_t layers = HostEvalInt("mapperInfo (frontWindow(), 9)");
    bool found = false;
    for (int32_t i = 1; i <= layers && !found; ++i) {
        const std::string layer = std::to_string(i);
        if (HostEvalText("LayerInfo (FrontWindow(), " + layer + ",24)") == "3")
            continue;
        if (Upper(HostEvalText("LayerInfo (Frontwindow(), " + layer + ",8)")) == table) {
            HostEvalText("LayerInfo (FrontWindow(), " + layer + ", 1)");
            found = true;
        }
    }
    if (!found) {
        ShowInfo(Tr("The selected grid is not a Layer in this Map Window."));
        return;
    }
    HostDo("run menu command 1701");

    forms::TSaveDialog save(nullptr);
    save.Filter = "Drape Files (*.drp)|*.drp";
    save.Title = "Save Drape File As";
    const std::string proposed = WithEnding(grid->tabPath ? grid->tabPath : "", "drp");
    save.InitialDir = QString::fromStdString(DirectoryPart(proposed));
    save.FileName = QString::fromStdString(proposed);
    save.DefaultExt = "drp";
    save.Options = forms::ofHideReadOnly | forms::ofOverwritePrompt;
    if (!save.Execute())
        return;
    const std::string drape = save.FileName.toStdString();
    // The bitmap lies beside the drape file under the same base name: dem.drp goes with dem.bmp.
    const std::string bitmap = WithEnding(drape, "bmp");

    // These are the same half-cell edges that DrapeFileText writes; changing one without the other
    // would shift the picture against its stated extent.
    const double c = grid->cellSize / 2;
    const double left = grid->xmin - c, right = grid->xmax + c;
    const double bottom = grid->ymin - c, top = grid->ymax + c;
    const double w = right - left, h = top - bottom;
    const double cx = left + w / 2, cy = bottom + h / 2;
    // Only a clause the spatial library writes back enters a statement.
    const std::string clause = GridCoordClause(*grid);
    if (clause.empty()) {
        ShowInfo(Tr("The grid's coordinate system cannot be given to the map window."));
        return;
    }
    HostDo("Set map " + clause);
    // The first statement changes the map's own system, this one the system in which the host
    // reads coordinates. Without it the Distance and Center values below would not be taken as
    // grid coordinates.
    HostDo("Set " + clause);
    auto distance = [](double x1, double y1, double x2, double y2) {
        return HostEvalReal("Distance (" + HostNumber(x1) + ", " + HostNumber(y1) + ", " +
                            HostNumber(x2) + ", " + HostNumber(y2) + ",\"m\")");
    };
    // Both distances are measured through the middle of the grid, since in degrees the ground
    // width can differ between the top and bottom edges.
    const double heightMetres = distance(cx, bottom, cx, top);
    const double widthMetres = distance(left, cy, right, cy);
    const std::string centre =
        " Set map Center (" + HostNumber(cx) + ", " + HostNumber(cy) + ")";
    // The longer side becomes 5 inches and the other follows in proportion: w = 200 and h = 100
    // give 5 by 2.5. The scale then spreads the longer side's metres over those 5 inches.
    if (w >= h)
        HostDo("Set Window frontwindow() Width 5 Height " + HostNumber(h / w * 5) +
               " Set map Scale 5 Units \"in\" for " + HostNumber(widthMetres) + " Units \"m\"" +
               centre);
    else
        HostDo("Set Window frontwindow() Width " + HostNumber(w / h * 5) +
               " Height 5 Set map Scale 5 Units \"in\" for " + HostNumber(heightMetres) +
               " Units \"m\"" + centre);
    HostDo("Set map zoom " + HostNumber(widthMetres) + " Units \"m\"  ");
    // The host takes the picture's size in inches, so pixels are divided by the screen's
    // resolution. At 96 per inch, 1000 pixels are about 10.42 inches, and a grid half as high as
    // wide gets about 5.21 inches of height.
    double pixelsPerInch = 96;
    if (TPreferences *preferences = Desk().Preferences.Get())
        pixelsPerInch = preferences->logicalDpiX();
    HostDo("Save Window Frontwindow() as " + Quote(bitmap) + " Type \"BMP\" Width " +
           HostNumber(width / pixelsPerInch) + " Units \"in\" Height " +
           HostNumber(width / pixelsPerInch * h / w) + "  units \"in\"");

    const std::string text = DrapeFileText(*grid, FilePart(bitmap));
    {
        // Binary mode keeps the CRLF pairs as written; text mode on Windows would add a second
        // carriage return to each.
        std::ofstream out(drape, std::ios::binary | std::ios::trunc);
        out << text;
        // Closing before the test flushes the buffer, so a write that fails only at that point, as
        // on a full disk, is noticed too.
        out.close();
        if (!out.good()) {
            std::remove(drape.c_str());
            ShowInfo(Tr("The drape file could not be written: ") + drape);
            return;
        }
    }
    ShowInfo(Tr("Drape File Created"));
}

} // namespace

} // namespace ovdesk

using namespace ovdesk;

extern "C" {

OVDESK_API void callMakeDrape(void) {
    // Host failures from any step end up here as a message, so that these exceptions do not cross
    // the C interface into the caller.
    try {
        MakeDrape();
    } catch (const std::exception &e) {
        ShowInfo(e.what());
    }
}

} // extern "C"
