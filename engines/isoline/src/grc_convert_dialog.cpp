/*
 * Converts a classified grid to a numeric one through a dialog, asking the host to open and map
 * the result. The main dialog lists the open classified grids and fills a sheet with one row per
 * class, where values can be typed or read from a host table through the second dialog. On OK the
 * output name is checked, the sheet is turned into a value array and a colour ramp, and the
 * reclassing call writes the file. Host queries and statements go through one HostDispatch that
 * both dialogs hold by reference, so it must outlive them. Table rows themselves are read through
 * the table library, not through the host.
 */
#include "grc_convert_dialog.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>

#include "bvcells/bvcells.h"
#include "bvtables32.h"
#include "bvterra/bvterra.h"
#include "ovforms/dialogs.h"
#include "ovforms/help.h"
#include "ovhost/quote.h"
#include "ovisoline/ovisoline.h"
#include "ovwin/files.h"
#include "ovwin/message_box.h"
#include "ovwin/module.h"
#include "ovwin/registry.h"

namespace isoline {

namespace {

constexpr int32_t kDispidDo = 0x6001000B;
constexpr int32_t kDispidEval = 0x6001000C;
// The registry key under which HELP, HELPDIR and GM2 are looked up.
const char *const kProductKey = "software\\brivane\\ovrelle";

// Decodes bytes in the local 8-bit encoding. Collect encodes sheet labels back with toLocal8Bit,
// and the two must stay a pair or the label lookup there stops matching.
QString Q(const std::string &text) {
    return QString::fromLocal8Bit(text.c_str());
}

void Info(QWidget *owner, const std::string &text) {
    win::MessageBox(owner, text, "Information", win::MB_OK | win::MB_ICONINFORMATION);
}

std::string Trim(const std::string &text) {
    return QString::fromStdString(text).trimmed().toStdString();
}

} // namespace

// Zero is success and shows nothing. A failure without a description still gets a message, so an
// error from the host does not pass silently.
void HostDispatch::Report(int32_t result, const std::string &description) {
    if (result == 0)
        return;
    win::MessageBox(nullptr, description.empty() ? "Fatal OLE Exception!" : description, "",
                    win::MB_OK);
}

// Gives false both without a host object and when the call fails; the second case has already been
// shown to the user by Report.
bool HostDispatch::Run(const std::string &statement) {
    if (!host_)
        return false;
    ovhost::Variant arg(statement);
    std::string description;
    int32_t result =
        host_->Invoke(kDispidDo, std::span<const ovhost::Variant>(&arg, 1), nullptr, &description);
    Report(result, description);
    return result == 0;
}

// A missing host and a failed call both give an empty text. Callers that need a count pass the
// text to atoi, which turns it into 0, so their loops over tables or columns simply do not run.
std::string HostDispatch::Eval(const std::string &expression) {
    if (!host_)
        return {};
    ovhost::Variant arg(expression), value;
    std::string description;
    int32_t result =
        host_->Invoke(kDispidEval, std::span<const ovhost::Variant>(&arg, 1), &value, &description);
    Report(result, description);
    return result == 0 ? value.Text() : std::string();
}

// ---- dialog 4000 -------------------------------------------------------------------------

CTableValuesDlg::CTableValuesDlg(QWidget *owner, HostDispatch &host,
                                 const std::vector<std::string> &tables)
    : CDialog(owner, "TableValues"), host_(host), tables_(tables) {
    SetCaption("Table Values for Classes");
    SetClientSize(310, 155);
    auto *l1 = new forms::TLabel(this, "TableLabel", "&Table:");
    l1->setGeometry(8, 8, 140, 16);
    m_Tables = new forms::TListBox(this, "m_Tables");
    m_Tables->setGeometry(8, 26, 140, 120);
    auto *l2 = new forms::TLabel(this, "ClassLabel", "&Class Column:");
    l2->setGeometry(160, 8, 140, 16);
    m_ClassCol = new forms::TComboBox(this, "m_ClassCol");
    m_ClassCol->setGeometry(160, 26, 140, 22);
    // Sorting means that a position in this list is not the column's position in the table. OnOK
    // therefore hands back column names, and SetFromTable asks the host for their numbers.
    m_ClassCol->SetSorted(true);
    auto *l3 = new forms::TLabel(this, "ValueLabel", "&Value Column:");
    l3->setGeometry(160, 54, 140, 16);
    m_ValueCol = new forms::TComboBox(this, "m_ValueCol");
    m_ValueCol->setGeometry(160, 72, 140, 22);
    m_ValueCol->SetSorted(true);
    m_OK = new forms::TButton(this, "m_OK", "OK");
    m_OK->setGeometry(160, 120, 68, 25);
    m_OK->SetDefault(true);
    m_Cancel = new forms::TButton(this, "m_Cancel", "Cancel");
    m_Cancel->setGeometry(232, 120, 68, 25);
    BindOkCancel(m_OK, m_Cancel);
    m_Tables->OnClick = [this](forms::TObject *) { TableChanged(); };
}

// Rows are added in the order of tables_, so a list index is also an index into that vector.
// TableChanged and OnOK rely on this; sorting the list box would break it.
void CTableValuesDlg::OnInitDialog() {
    m_Tables->Clear();
    for (const std::string &t : tables_)
        m_Tables->AddItem(Q(t));
    if (!tables_.empty()) {
        m_Tables->SetItemIndex(0);
        TableChanged();
    }
}

// Rebuilds both column lists for the selected table: columns of type 1 are offered for the class,
// types 2, 3, 4 and 8 for the value. SetFromTable uses the same split to pick its candidates, so
// the two must change together.
void CTableValuesDlg::TableChanged() {
    int i = m_Tables->ItemIndex();
    if (i < 0)
        return;
    std::string table = tables_[size_t(i)];
    m_ClassCol->Clear();
    m_ValueCol->Clear();
    int columns = atoi(host_.Eval("TableInfo (" + table + ",4)").c_str());
    for (int j = 1; j <= columns; ++j) {
        // Left without its closing part so that one prefix serves two queries. For table Soils and
        // j = 2 it is "ColumnInfo (Soils,col2", completed with ",1)" for the name and ",3)" for
        // the type.
        std::string col = "ColumnInfo (" + table + ",col" + std::to_string(j);
        std::string name = host_.Eval(col + ",1)");
        std::string type = Trim(host_.Eval(col + ",3)"));
        if (type == "1")
            m_ClassCol->AddItem(Q(name));
        else if (type == "2" || type == "3" || type == "4" || type == "8")
            m_ValueCol->AddItem(Q(name));
    }
    // With no suitable column the index is -1, which OnOK refuses.
    m_ClassCol->SetItemIndex(m_ClassCol->Count() > 0 ? 0 : -1);
    m_ValueCol->SetItemIndex(m_ValueCol->Count() > 0 ? 0 : -1);
}

// An incomplete choice returns before the base class is called, so the dialog stays open. The
// three public strings are set before closing because the caller reads them once DoModal has
// returned.
void CTableValuesDlg::OnOK() {
    int i = m_Tables->ItemIndex();
    if (i < 0 || m_ClassCol->ItemIndex() < 0 || m_ValueCol->ItemIndex() < 0)
        return;
    Table = tables_[size_t(i)];
    ClassColumn = m_ClassCol->Text().toStdString();
    ValueColumn = m_ValueCol->Text().toStdString();
    CDialog::OnOK();
}

// ---- dialog 102 --------------------------------------------------------------------------

CGrcToGrdDlg::CGrcToGrdDlg(QWidget *owner, HostDispatch &host)
    : CDialog(owner, "GrcToGrd"), host_(host) {
    SetCaption("Classified to Numeric Grid Converter");
    SetHelpContext(38003);
    SetClientSize(560, 300);
    auto *l1 = new forms::TLabel(this, "GridLabel", "&Grid:");
    l1->setGeometry(8, 12, 60, 16);
    m_Grids = new forms::TComboBox(this, "m_Grids");
    m_Grids->setGeometry(72, 10, 330, 22);
    m_Grids->SetSorted(true);
    // Choosing another grid refills the sheet and the suggested file name, so values typed for the
    // previous grid are replaced.
    m_Grids->OnChange = [this](forms::TObject *) {
        if (GridHeader *grid = Chosen())
            FillSheet(grid);
    };
    m_SetFromTable = new forms::TButton(this, "m_SetFromTable", "&Set From Table...");
    m_SetFromTable->setGeometry(410, 8, 140, 25);
    m_SetFromTable->OnClick = [this](forms::TObject *) { SetFromTable(); };
    auto *l2 = new forms::TLabel(this, "ClassesLabel", "&Classes:");
    l2->setGeometry(8, 42, 60, 16);
    m_Sheet = new forms::TvaSpread(this, "m_Sheet");
    m_Sheet->setGeometry(8, 60, 542, 160);
    m_Sheet->SetMaxCols(3);
    m_Sheet->SetColHeader(1, "Class Name");
    m_Sheet->SetColHeader(2, "Class Value");
    m_Sheet->SetColHeader(3, "Colour");
    // The colour is held as the cell's background, not as text, so typing is locked and a double
    // click opens the colour dialog instead.
    m_Sheet->SetColLocked(3, true);
    m_Sheet->OnDblClick = [this](forms::TObject *, int c, int r) { CellEvent(c, r); };
    auto *l3 = new forms::TLabel(this, "FileLabel", "&File name:");
    l3->setGeometry(8, 232, 60, 16);
    m_FileName = new forms::TEdit(this, "m_FileName");
    m_FileName->setGeometry(72, 230, 390, 21);
    m_FileName->setMaxLength(260);
    m_Browse = new forms::TButton(this, "m_Browse", "&Browse");
    m_Browse->setGeometry(470, 228, 80, 25);
    m_Browse->OnClick = [this](forms::TObject *) { Browse(); };
    m_OK = new forms::TButton(this, "m_OK", "OK");
    m_OK->setGeometry(386, 266, 80, 25);
    m_OK->SetDefault(true);
    m_Cancel = new forms::TButton(this, "m_Cancel", "Cancel");
    m_Cancel->setGeometry(470, 266, 80, 25);
    BindOkCancel(m_OK, m_Cancel);

    // Help: <folder of ovisoline> + HELPDIR + "/" + HELP.
    std::string help, helpDir;
    // Both values must be present, otherwise no help file is set. With the module at
    // /opt/app/ovisoline.dll, HELPDIR "help" and HELP "iso.chm" the result is
    // /opt/app/help/iso.chm.
    if (win::RegReadString(kProductKey, "HELP", &help) &&
        win::RegReadString(kProductKey, "HELPDIR", &helpDir)) {
        std::string module = win::ModuleFileName(win::GetModuleHandle("ovisoline.dll"));
        forms::SetHelpFile(module.substr(0, module.rfind('/') + 1) + helpDir + "/" + help);
    }
}

// The combo box carries the grid pointer as item data, so its sorting does not matter here. The
// pointer is borrowed: the dialog does not free the grid. Null means nothing is selected.
GridHeader *CGrcToGrdDlg::Chosen() const {
    int i = m_Grids->ItemIndex();
    return i >= 0 ? reinterpret_cast<GridHeader *>(m_Grids->ItemData(i)) : nullptr;
}

void CGrcToGrdDlg::OnInitDialog() {
    m_Grids->Clear();
    // Stays 0 when GM2 cannot be read, and the list then shows file names without folders.
    uint32_t fullPath = 0;
    win::RegReadDWord(kProductKey, "GM2", &fullPath);
    int32_t count = ovGetNumGridsOpen();
    // A negative count is clamped to 0, since converting it to size_t would ask for a huge vector.
    std::vector<GridHeader *> grids(size_t(std::max(count, 0)));
    if (count > 0 && ovGetOpenGridStructs(grids.data()) == 0)
        for (GridHeader *grid : grids)
            if (grid && grid->gridType == OV_GRID_CLASSIFIED && grid->path) {
                std::string path = grid->path;
                // For /data/soil.grc the short form is soil.grc. A path without a slash is shown
                // whole, because npos + 1 wraps to 0.
                m_Grids->AddItem(Q(fullPath ? path : path.substr(path.rfind('/') + 1)),
                                 reinterpret_cast<intptr_t>(grid));
            }
    // The grid manager's current grid when it is listed, else the first classified grid.
    GridHeader *current = ovGetCurrentGrid();
    int chosen = m_Grids->Count() > 0 ? 0 : -1;
    for (int i = 0; i < m_Grids->Count(); ++i)
        if (reinterpret_cast<GridHeader *>(m_Grids->ItemData(i)) == current)
            chosen = i;
    m_Grids->SetItemIndex(chosen);
    if (GridHeader *grid = Chosen())
        FillSheet(grid);
}

// Builds one row per dictionary entry and remembers which class index each label stands for. The
// three checks come first because the loop below dereferences the dictionary and its entries
// array.
bool CGrcToGrdDlg::FillSheet(GridHeader *grid) {
    const ClassDictionary *dictionary = grid->classDictionary;
    if (!dictionary) {
        Info(this, "No Dictionary info in input grid");
        return false;
    }
    if (dictionary->classCount == 0) {
        Info(this, "No Dictionary items in input grid");
        return false;
    }
    if (!dictionary->entries) {
        Info(this, "No Dictionary descriptions in input grid");
        return false;
    }
    classes_.clear();
    m_Sheet->SetMaxRows(0);
    int row = 0;
    // highestIndex is itself a valid index, hence the inclusive bound. Unused indices hold null
    // and take no row: entries at 0, 2 and 5 become rows 1, 2 and 3.
    for (uint32_t i = 0; i <= dictionary->highestIndex; ++i) {
        const ClassEntry *entry = dictionary->entries[i];
        if (!entry)
            continue;
        ++row;
        m_Sheet->SetMaxRows(row);
        std::string label = entry->label ? entry->label : "";
        m_Sheet->SetText(1, row, Q(label));
        // The row number is the starting value, so the class at index 5 in that example begins
        // with value 3, while classes_ keeps index 5 for its label.
        m_Sheet->SetText(2, row, QString::number(row));
        m_Sheet->SetCellBackColor(3, row, QColor(entry->red, entry->green, entry->blue));
        classes_.emplace(label, uint16_t(i));
    }
    std::string path = grid->path ? grid->path : "";
    size_t dot = path.rfind('.');
    // The dot must lie in the file name and not be its first character. /d/soil.grc gives
    // /d/soil_Numeric.tab, while the dot in /a.b/soil belongs to the folder and is left alone.
    if (dot != std::string::npos && dot > path.rfind('/') + 1)
        path.resize(dot);
    m_FileName->SetText(Q(path + "_Numeric.tab"));
    return true;
}

void CGrcToGrdDlg::CellEvent(int col, int row) {
    // Rows and columns of the sheet count from 1; anything lower is not a data cell.
    if (row < 1 || col < 1)
        return;
    forms::TColorDialog dialog(this);
    dialog.Color = forms::FromQColor(m_Sheet->CellBackColor(col, row));
    if (dialog.Execute())
        m_Sheet->SetCellBackColor(col, row, forms::ToQColor(dialog.Color));
}

// Changes nothing but the text of the file name box. A name can also be typed there directly, so
// OnOK makes its own checks, overwriting included.
void CGrcToGrdDlg::Browse() {
    forms::TSaveDialog dialog(this);
    dialog.Title = "Save Table As";
    dialog.DefaultExt = "TAB";
    dialog.Filter = "MapInfo Tables (*.tab)|*.tab";
    dialog.Options = forms::TOpenOptions(forms::ofOverwritePrompt | forms::ofPathMustExist |
                                         forms::ofHideReadOnly);
    QFileInfo current(m_FileName->Text());
    dialog.InitialDir = current.path();
    dialog.FileName = current.fileName();
    if (dialog.Execute())
        m_FileName->SetText(dialog.FileName);
}

// Turns the sheet into the two arrays the reclassing call takes. values is indexed by class index,
// not by row: with 5 as the highest index it has 6 elements, and indices without a class stay 0.
void CGrcToGrdDlg::Collect(std::vector<float> &values, std::vector<ColourInflection> &ramp) const {
    uint16_t highest = 0;
    for (const auto &[label, index] : classes_)
        highest = std::max(highest, index);
    values.assign(size_t(highest) + 1, 0.0f);
    ramp.clear();
    for (int row = 1; row <= m_Sheet->MaxRows(); ++row) {
        auto found = classes_.find(m_Sheet->GetText(1, row).toLocal8Bit().toStdString());
        // Text that is not a number reads as 0, because toFloat returns 0 when it fails.
        float value = m_Sheet->GetText(2, row).trimmed().toFloat();
        if (found != classes_.end())
            values[found->second] = value;
        // The ramp is limited to OV_MAX_INFLECTIONS entries. Rows beyond that have already set
        // their class value above and merely add no colour.
        if (row > OV_MAX_INFLECTIONS)
            continue;
        bool seen = false;
        // A value enters the ramp once, with the colour of the first row that has it: rows valued
        // 1, 2 and 2 give two entries. The comparison is exact, on the same float that is stored.
        for (const ColourInflection &c : ramp)
            seen = seen || c.value == value;
        if (!seen) {
            QColor colour = m_Sheet->CellBackColor(3, row);
            ramp.push_back(
                {value, uint8_t(colour.red()), uint8_t(colour.green()), uint8_t(colour.blue())});
        }
    }
}

// Checks run from the cheapest to those that ask the user or the host, and the grid is written
// only after they pass. A refusal returns without calling the base class, which leaves the dialog
// open for correction.
void CGrcToGrdDlg::OnOK() {
    GridHeader *grid = Chosen();
    if (!grid) {
        Info(this, "No classified grid chosen");
        return;
    }
    QString text = m_FileName->Text().trimmed();
    QFileInfo info(text);
    // Drops the last suffix alone, and .tab is put in its place below: soil.v2.grd becomes
    // soil.v2.tab.
    QString name = info.completeBaseName();
    if (text.isEmpty() || name.isEmpty()) {
        Info(this, "No output filename");
        return;
    }
    // QFileInfo reports "." as the path of a bare name. That prefix is left out unless it was
    // typed, so soil.grd becomes soil.tab and ./soil becomes ./soil.tab.
    std::string path =
        (info.path() == "." && !text.startsWith("./") ? QString() : info.path() + "/")
            .toStdString() +
        (name + ".tab").toStdString();
    path = Trim(path);
    // Refused anywhere in the name, its first character included; "/" separates folders.
    if (path.find_first_of("*?\"<>|") != std::string::npos) {
        Info(this, "Illegal character in filename");
        return;
    }
    // Empty for a bare name, in which case there is no folder to look for.
    std::string folder = path.substr(0, path.rfind('/') + 1);
    if (!folder.empty() && !QDir(Q(folder)).exists()) {
        Info(this, "Output directory does not exist");
        return;
    }
    // The second button, No, is the default, so pressing Enter does not overwrite the file.
    if (win::FileExists(path) &&
        win::MessageBox(this, "Do you want to overwrite the existing File?", "Warning",
                        win::MB_YESNO | win::MB_ICONWARNING | win::MB_DEFBUTTON2) != win::IDYES)
        return;
    // Host tables are numbered from 1. The file name of each is compared without regard to case,
    // so Soil.TAB and soil.tab count as the same file.
    int tables = atoi(host_.Eval("numTables()").c_str());
    for (int i = 1; i <= tables; ++i)
        if (QString::compare(Q(host_.Eval("TableInfo (" + std::to_string(i) + ",19)")), Q(path),
                             Qt::CaseInsensitive) == 0) {
            Info(this, "A table using that filename is already open");
            return;
        }
    std::vector<float> values;
    std::vector<ColourInflection> ramp;
    // The value array is sized by the highest class index, and running out of memory is reported
    // here rather than thrown out of the button handler.
    try {
        Collect(values, ramp);
    } catch (const std::bad_alloc &) {
        char message[512] = {};
        ovGetErrorText(261, message);
        Info(this, message);
        return;
    }
    ovInitProgress("Reclassing Grid", 0);
    ApiErrorCode result =
        ovReclassGRCtoGRD(grid, path.c_str(), values.data(), uint32_t(ramp.size()), ramp.data(),
                          ovGetProgressCallback());
    // Must come before the result is tested, so that the progress display is removed on failure as
    // well.
    ovDestroyProgress();
    if (result != 0) {
        // Code 256 ends the attempt without a message; other nonzero codes are shown with their
        // text. Either way the dialog stays open.
        if (result != 256) {
            char message[512] = {};
            ovGetErrorText(int32_t(result), message);
            Info(this, message);
        }
        return;
    }
    // The path goes into a statement the host parses, so it has to be a quoted literal; no value
    // means it could not be quoted.
    std::optional<std::string> quoted = ovhost::QuoteMB(path);
    if (!quoted) {
        Info(this, "Illegal character in filename");
        return;
    }
    host_.Run("Open Table " + *quoted);
    // Refers to table 0 rather than to a name, so it has to follow the open statement directly.
    host_.Run("Map from TableInfo(0,1)");
    CDialog::OnOK();
}

// Offers the tables that have both a text and a number column, then copies values into the sheet
// by matching class names. Classes without a matching table row keep their value, and colours are
// not touched.
void CGrcToGrdDlg::SetFromTable() {
    std::vector<std::string> candidates;
    int tables = atoi(host_.Eval("numTables()").c_str());
    for (int i = 1; i <= tables; ++i) {
        std::string t = std::to_string(i);
        int columns = atoi(host_.Eval("TableInfo (" + t + ",4)").c_str());
        std::string name = host_.Eval("TableInfo (" + t + ",1)");
        bool text = false, number = false;
        for (int j = 1; j <= columns; ++j) {
            std::string type =
                Trim(host_.Eval("ColumnInfo (" + t + ",col" + std::to_string(j) + ",3)"));
            text = text || type == "1";
            number = number || type == "2" || type == "3" || type == "4" || type == "8";
        }
        if (text && number)
            candidates.push_back(name);
    }
    if (candidates.empty()) {
        Info(this, "No valid tables.");
        return;
    }
    CTableValuesDlg choose(this, host_, candidates);
    if (choose.DoModal() != forms::IDOK_RESULT)
        return;
    std::string file = host_.Eval("TableInfo (" + choose.Table + ",19)");
    // The field readers below take column numbers, while the dialog returns names, so the host
    // translates them.
    int classCol =
        atoi(host_.Eval("ColumnInfo (" + choose.Table + "," + choose.ClassColumn + ",2)").c_str());
    int valueCol =
        atoi(host_.Eval("ColumnInfo (" + choose.Table + "," + choose.ValueColumn + ",2)").c_str());
    // From here on the handle is owned by this function and must be closed on each way out, the
    // read error included.
    TableHandle table = TableOpen(file.c_str(), kTableModeRead);
    if (table == 0) {
        Info(this, "Unable to open table.");
        return;
    }
    int32_t rows = 0;
    TableRowCount(table, &rows);
    std::vector<char> buffer(4000);
    for (int32_t r = 1; r <= rows; ++r) {
        // Cleared before each read so that nothing of a longer previous row remains behind a
        // shorter one.
        std::memset(buffer.data(), 0, buffer.size());
        if (TableReadRowSized(table, r, buffer.data(), int32_t(buffer.size()), nullptr) == 0) {
            TableClose(table);
            Info(this, "Error reading table.");
            return;
        }
        std::vector<char> field(4000);
        ovGetFieldFromMIAttrStr(buffer.data(), classCol, field.data());
        double value = 0;
        ovGetValueFromMIAttrStr(buffer.data(), valueCol, &value);
        for (int row = 1; row <= m_Sheet->MaxRows(); ++row)
            if (m_Sheet->GetText(1, row).compare(Q(field.data()), Qt::CaseInsensitive) == 0) {
                // Fifteen significant digits keep ordinary decimals readable: 0.1 is shown as 0.1.
                // Collect later parses this text as a float.
                m_Sheet->SetText(2, row, QString::number(value, 'g', 15));
                break;
            }
    }
    TableClose(table);
}

} // namespace isoline

// The pointer must really be an AutomationObject, as the cast does not check it. The dispatcher is
// declared before the dialog and so outlives it. The return value is 0 whether the user converted
// a grid or cancelled.
extern "C" OVISOLINE_API int32_t callGRCtoGRD(void *host) {
    isoline::HostDispatch dispatch(static_cast<ovhost::AutomationObject *>(host));
    isoline::CGrcToGrdDlg dialog(nullptr, dispatch);
    dialog.DoModal();
    return 0;
}
