/*
 * Lets the user pick a coordinate system from a projection file and hands it back as a name and a
 * CoordSys clause for the host. Construction builds the controls, reads the file and fills the
 * lists; closing with OK turns the chosen entry's parameters into the clause. The categories,
 * member names and parameters are kept in parallel lists, and the positions in the two list
 * controls serve directly as indexes into them, so neither control may be sorted or filtered on
 * its own. After Cancel the results keep the values set at the start.
 */
#include "projection_form.h"

#include <fstream>
#include <stdexcept>

#include "host_bridge.h"
#include "messages.h"

namespace ovdesk {

namespace {

std::string Trim(const std::string &text) {
    size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    size_t e = text.find_last_not_of(" \t");
    return text.substr(b, e - b + 1);
}

// The first comma-separated field of p, removed from p with its comma.
std::string TakeField(std::string &p) {
    // Without a comma the whole text is the field and p becomes empty. "7,-96,23" gives "7" and
    // leaves "-96,23".
    size_t comma = p.find(',');
    std::string field = p.substr(0, comma);
    p.erase(0, comma == std::string::npos ? p.size() : comma + 1);
    return field;
}

// Accepts a field that is a number from end to end: "7" gives 7, while "7m" uses one character of
// two and is refused. An empty or too large field makes stoi throw, which ends in the same
// invalid_argument.
int UnitCode(const std::string &field) {
    size_t used = 0;
    int code = 0;
    try {
        code = std::stoi(field, &used);
    } catch (const std::exception &) {
        used = 0;
    }
    if (used == 0 || used != field.size())
        throw std::invalid_argument("'" + field + "' is not a valid integer value");
    return code;
}

} // namespace

TProjection::TProjection(QWidget *owner) : TForm(owner, "Projection") {
    // Build comes first because FormCreate fills the controls it makes. An unreadable file throws
    // out of the constructor, so no dialog exists then.
    Build();
    FormCreate(HostEvalText("ProgramDirectory$()") + "mapinfow.prj");
}

TProjection::TProjection(QWidget *owner, const std::string &projectionFile)
    : TForm(owner, "Projection") {
    Build();
    FormCreate(projectionFile);
}

void TProjection::Build() {
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poScreenCenter);
    SetHelpContext(41000);
    SetClientSize(424, 330);
    Label1 = new forms::TLabel(this, "Label1", "&Category:");
    Label1->setGeometry(8, 8, 404, 16);
    Category = new forms::TComboBox(this, "Category");
    Category->setGeometry(8, 26, 408, 22);
    Category->OnChange = Bind(&TProjection::CategoryChange);
    Label1->SetFocusControl(Category);
    Label2 = new forms::TLabel(this, "Label2", "Category &members:");
    Label2->setGeometry(8, 56, 404, 16);
    Members = new forms::TListBox(this, "Members");
    Members->setGeometry(8, 74, 408, 190);
    Members->OnDblClick = Bind(&TProjection::MembersDblClick);
    Label2->SetFocusControl(Members);
    CheckBox1 = new forms::TCheckBox(this, "CheckBox1", "&Use for all imports of similar type");
    CheckBox1->setGeometry(8, 270, 408, 20);
    CheckBox1->setVisible(false);
    Button1 = new forms::TButton(this, "Button1", "OK");
    Button1->setGeometry(254, 296, 75, 25);
    Button1->ModalResult = forms::mrOk;
    Button1->SetDefault(true);
    Button2 = new forms::TButton(this, "Button2", "Cancel");
    Button2->setGeometry(341, 296, 75, 25);
    Button2->ModalResult = forms::mrCancel;
    Button2->SetCancel(true);
}

void TProjection::FormCreate(const std::string &projectionFile) {
    SetCaption("Choose Projection");
    // These are the results a caller finds when nothing is chosen.
    ProjectionName = "Longitude / Latitude";
    CoordSysClause.clear();
    Category->Clear();
    ReadProjectionFile(projectionFile);
    for (const std::string &name : categories_)
        Category->AddItem(QString::fromStdString(name));
    if (Category->Count() > 0)
        Category->SetItemIndex(0);
    FillMembers();
}

void TProjection::ReadProjectionFile(const std::string &path) {
    // Opened in binary mode, so line ends arrive as they are and a carriage return is cut off
    // below.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("Cannot open file \"" + path + "\".");
    categories_.clear();
    names_.clear();
    params_.clear();
    // Members met before the first category line belong to the first category.
    bool categoryMet = false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (Trim(line).empty())
            continue;
        size_t open = line.find("\"---");
        // The search starts after the four opening characters, so their dashes cannot be taken for
        // the closing ones. The line "--- Abc ---", quotation marks included, gives the name Abc.
        size_t close = open == std::string::npos ? open : line.find("---\"", open + 4);
        if (open != std::string::npos && close != std::string::npos) {
            std::string name = Trim(line.substr(open + 4, close - open - 4));
            if (!categoryMet && !names_.empty()) {
                // The members already read have lists at index 0, so the first category takes
                // those over; adding new ones would shift every later category by one.
                categories_.push_back(name);
            } else {
                categories_.push_back(name);
                names_.emplace_back();
                params_.emplace_back();
            }
            categoryMet = true;
            continue;
        }
        if (names_.empty()) {
            names_.emplace_back();
            params_.emplace_back();
        }
        // The first character is skipped as the opening quotation mark. From "Abc", 1, 62 with its
        // marks come the name Abc and the parameters 1,62. If the closing mark is absent, the name
        // ends at the first comma.
        std::string rest = line.substr(1);
        size_t quote = rest.find('"');
        size_t end = quote != std::string::npos ? quote : rest.find(',');
        std::string name = rest.substr(0, end);
        rest.erase(0, end == std::string::npos ? rest.size() : end + 1);
        if (quote != std::string::npos && !rest.empty())
            rest.erase(0, 1); // the comma after the closing quotation mark
        std::string parameters;
        // Blanks are removed so that the type and datum can later be compared as bare text.
        for (char c : rest)
            if (c != ' ' && c != '\t')
                parameters += c;
        names_.back().push_back(name);
        params_.back().push_back(parameters);
    }
    // The loop also ends on a read error; reaching the end of the file tells the two apart.
    if (!in.eof())
        throw std::runtime_error("Read error on file \"" + path + "\".");
    // A file of members only: their category has no name of its own.
    if (categories_.size() < names_.size())
        categories_.insert(categories_.begin(), std::string());
}

// The quotation marks belong to the clause. A code not listed gives an empty text and no error.
std::string TProjection::UnitText(int code) {
    switch (code) {
    case 0:
        return "\"mi\"";
    case 1:
        return "\"km\"";
    case 2:
        return "\"in\"";
    case 3:
        return "\"ft\"";
    case 4:
        return "\"yd\"";
    case 5:
        return "\"mm\"";
    case 6:
        return "\"cm\"";
    case 7:
        return "\"m\"";
    case 8:
        return "\"survey ft\"";
    case 9:
        return "\"nmi\"";
    case 30:
        return "\"li\"";
    case 31:
        return "\"ch\"";
    case 32:
        return "\"rd\"";
    default:
        return {};
    }
}

// The first field selects the form. Type 0 uses just the units, so "0,7" gives Nonearth Units "m";
// type 1 is passed on unchanged. For the others the unit code becomes text: "8,33,7,-87,0" gives
// 8, 33,"m", -87,0.
std::string TProjection::ClauseFromParameters(const std::string &parameters) {
    std::string p = parameters;
    std::string type = TakeField(p);
    if (type == "0") {
        std::string units = p.substr(0, 255);
        return "CoordSys Nonearth Units " + UnitText(UnitCode(TakeField(units)));
    }
    if (type == "1")
        return "CoordSys Earth Projection " + parameters;
    std::string clause = "CoordSys Earth Projection " + type + ", ";
    size_t comma = p.find(',');
    std::string datum = p.substr(0, comma);
    // The number of fields before the unit code, the datum itself included. With "999,0,1,2,3,7"
    // five are copied and 7 becomes "m"; a wrong count would translate the wrong field.
    int datumFields = datum == "999" ? 5 : datum == "9999" ? 10 : 1;
    for (int i = 0; i < datumFields; ++i)
        clause += TakeField(p) + ",";
    clause += UnitText(UnitCode(TakeField(p))) + ", ";
    return clause + p;
}

void TProjection::FillMembers() {
    Members->Clear();
    int c = Category->ItemIndex();
    // Without a category the index is -1 and the list stays empty.
    if (c < 0 || c >= int(names_.size()))
        return;
    for (const std::string &name : names_[size_t(c)])
        Members->AddItem(QString::fromStdString(name));
    // The member lists share one row count: trailing empty entries are not members.
    while (Members->Count() > 0 && Members->Item(Members->Count() - 1).isEmpty())
        Members->Delete(Members->Count() - 1);
    if (Members->Count() > 0)
        Members->SetItemIndex(0);
}

void TProjection::CategoryChange(forms::TObject *) {
    FillMembers();
}

void TProjection::MembersDblClick(forms::TObject *) {
    // Ends the dialog as OK does; FormClose then reads the choice.
    SetModalResult(forms::mrOk);
}

void TProjection::FormShow() {
    Category->setFocus();
}

void TProjection::FormClose(forms::TCloseAction &) {
    if (ModalResult() != forms::mrOk)
        return;
    int c = Category->ItemIndex();
    int m = Members->ItemIndex();
    if (c < 0 || c >= int(names_.size()) || m < 0 || m >= int(names_[size_t(c)].size()))
        return;
    try {
        // Built before either result is assigned, since a bad unit code throws here.
        std::string clause = ClauseFromParameters(params_[size_t(c)][size_t(m)]);
        ProjectionName = names_[size_t(c)][size_t(m)];
        CoordSysClause = clause;
    } catch (const std::exception &failure) {
        // The choice is not taken: both results keep their earlier values.
        ShowInfo(failure.what());
    }
}

} // namespace ovdesk
