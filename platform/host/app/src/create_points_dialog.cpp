/*
 * Builds a modal form for choosing a table, two of its columns and a projection, plus a path for a
 * copy where the table needs one. Two lists depend on others: a change of table refills both
 * column lists and the path, and a change of category refills the projections. The constructor
 * fills the parent lists, sets the handlers and then runs both refills itself. Selections lead
 * back to tables_ and systems_ by index, so the two vectors must stay unchanged while the form
 * lives.
 */
#include "create_points_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>

#include <algorithm>

namespace ovhostapp {
namespace {

// The column a user most likely means for one axis: a name of the usual ones, else the first
// (x) or second (y) numeric column.
int LikelyColumn(const std::vector<std::string> &columns, bool y) {
    static const char *const kX[] = {"x", "lon", "long", "longitude", "easting", "east"};
    static const char *const kY[] = {"y", "lat", "latitude", "northing", "north"};
    // The order of the columns decides, not the order of the wanted names: for "id", "East", "x"
    // the x axis gets "East", index 1. A name must match as a whole, ignoring case.
    for (size_t i = 0; i < columns.size(); ++i) {
        const QString name = QString::fromStdString(columns[i]).toLower();
        for (const char *wanted : y ? std::vector<const char *>(std::begin(kY), std::end(kY))
                                    : std::vector<const char *>(std::begin(kX), std::end(kX))) {
            if (name == wanted)
                return static_cast<int>(i);
        }
    }
    // With a single column both axes get index 0; an empty list gives 0 as well.
    const int fallback = y ? 1 : 0;
    return fallback < static_cast<int>(columns.size()) ? fallback : 0;
}

} // namespace

TCreatePoints::TCreatePoints(QWidget *owner, std::vector<PointSource> tables,
                             std::vector<ovhost::ProjectionChoice> systems)
    : TForm(owner, "CreatePoints"), tables_(std::move(tables)), systems_(std::move(systems)) {
    SetCaption("Create Points");
    SetBorderStyle(forms::bsDialog);
    SetPosition(forms::poOwnerFormCenter);
    auto *grid = new QGridLayout(this);
    int row = 0;
    // row is captured by reference and moves on with each call, so the order of calls is the order
    // on screen and the buttons land below the last control.
    auto addRow = [&](const QString &name, const QString &caption, QWidget *control) {
        auto *label = new forms::TLabel(this, name + "Label", caption);
        label->SetFocusControl(control);
        grid->addWidget(label, row, 0);
        grid->addWidget(control, row, 1);
        ++row;
    };
    TableCombo = new forms::TComboBox(this, "TableCombo");
    addRow("Table", "Create points for &table:", TableCombo);
    XCombo = new forms::TComboBox(this, "XCombo");
    addRow("X", "Get &X coordinates from column:", XCombo);
    YCombo = new forms::TComboBox(this, "YCombo");
    addRow("Y", "Get &Y coordinates from column:", YCombo);
    CategoryCombo = new forms::TComboBox(this, "CategoryCombo");
    addRow("Category", "Projection &category:", CategoryCombo);
    ProjectionCombo = new forms::TComboBox(this, "ProjectionCombo");
    ProjectionCombo->SetSorted(false);
    addRow("Projection", "&Projection:", ProjectionCombo);
    CopyEdit = new forms::TEdit(this, "CopyEdit");
    CopyEdit->setMinimumWidth(320);
    addRow("Copy", "Save text table &as:", CopyEdit);

    auto *buttons = new QHBoxLayout;
    OKButton = new forms::TButton(this, "OKButton", "OK");
    OKButton->ModalResult = forms::mrOk;
    OKButton->SetDefault(true);
    CancelButton = new forms::TButton(this, "CancelButton", "Cancel");
    CancelButton->ModalResult = forms::mrCancel;
    CancelButton->SetCancel(true);
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    grid->addLayout(buttons, row, 0, 1, 2);

    for (const PointSource &t : tables_)
        TableCombo->AddItem(QString::fromStdString(t.name));
    QStringList categories;
    for (const ovhost::ProjectionChoice &c : systems_) {
        if (!categories.contains(QString::fromStdString(c.category)))
            categories << QString::fromStdString(c.category);
    }
    for (const QString &c : categories)
        CategoryCombo->AddItem(c);
    // Longitude and latitude until the user chooses otherwise, as points most often come.
    auto lonLat = std::find_if(systems_.begin(), systems_.end(), [](const auto &c) {
        // Searching backwards from position 0 can only match at the start of the clause.
        return c.clause.rfind("CoordSys Earth Projection 1, 104", 0) == 0;
    });
    CategoryCombo->OnChange = [this](forms::TObject *) { CategoryChanged(); };
    TableCombo->OnChange = [this](forms::TObject *) { TableChanged(); };
    if (lonLat != systems_.end())
        CategoryCombo->SetItemIndex(CategoryCombo->IndexOf(QString::fromStdString(lonLat->category)));
    else if (CategoryCombo->Count() > 0)
        CategoryCombo->SetItemIndex(0);
    // Must run before a projection is chosen below: the refill selects its own first entry and
    // would undo an earlier choice.
    CategoryChanged();
    if (lonLat != systems_.end())
        ProjectionCombo->SetItemIndex(ProjectionCombo->IndexOf(QString::fromStdString(lonLat->name)));
    if (TableCombo->Count() > 0)
        TableCombo->SetItemIndex(0);
    TableChanged();
}

const PointSource *TCreatePoints::Source() const {
    // The list position serves as the index into tables_, which holds only while the combo keeps
    // the order in which the names were added.
    const int i = TableCombo->ItemIndex();
    return i >= 0 && i < static_cast<int>(tables_.size()) ? &tables_[static_cast<size_t>(i)]
                                                          : nullptr;
}

void TCreatePoints::TableChanged() {
    XCombo->Clear();
    YCombo->Clear();
    const PointSource *t = Source();
    if (!t)
        return;
    for (const std::string &c : t->columns) {
        XCombo->AddItem(QString::fromStdString(c));
        YCombo->AddItem(QString::fromStdString(c));
    }
    XCombo->SetItemIndex(LikelyColumn(t->columns, false));
    YCombo->SetItemIndex(LikelyColumn(t->columns, true));
    CopyEdit->SetText(QString::fromStdString(t->copyPath));
    CopyEdit->setEnabled(!t->copyPath.empty());
}

void TCreatePoints::CategoryChanged() {
    ProjectionCombo->Clear();
    const std::string category = CategoryCombo->Text().toStdString();
    // The list shows one category, so its positions differ from those in systems_ and each item
    // carries its index there. With categories A, B, B, choosing B gives items 0 and 1 the data 1
    // and 2.
    for (size_t i = 0; i < systems_.size(); ++i) {
        if (systems_[i].category == category)
            ProjectionCombo->AddItem(QString::fromStdString(systems_[i].name),
                                     static_cast<intptr_t>(i));
    }
    if (ProjectionCombo->Count() > 0)
        ProjectionCombo->SetItemIndex(0);
}

std::string TCreatePoints::Table() const {
    const PointSource *t = Source();
    return t ? t->name : std::string();
}

// Goes by the path proposed for the table, not by the edited text, so clearing the edit does not
// change the answer.
bool TCreatePoints::NeedsCopy() const {
    const PointSource *t = Source();
    return t && !t->copyPath.empty();
}

std::string TCreatePoints::Clause() const {
    const int i = ProjectionCombo->ItemIndex();
    if (i < 0)
        return {};
    // Reads the index that CategoryChanged stored, so two systems of the same name still give
    // their own clauses.
    const intptr_t k = ProjectionCombo->ItemData(i);
    return k >= 0 && k < static_cast<intptr_t>(systems_.size())
               ? systems_[static_cast<size_t>(k)].clause
               : std::string();
}

} // namespace ovhostapp
