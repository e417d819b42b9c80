// The coordinate-system chooser behind the wizards' projection buttons: categories and
// members of the host's projection file, and the CoordSys clause of the chosen member.
// Each calling dialog creates one instance with itself as owner and shows it as often as the
// user asks; the last choice stays.
#pragma once
#include <string>
#include <vector>

#include "ovforms/controls.h"
#include "ovforms/form.h"

namespace ovdesk {

class TProjection : public forms::TForm {
public:
    // Reads "<ProgramDirectory$()>mapinfow.prj" of the connected host; a projection file
    // that cannot be read throws std::runtime_error (the form is not usable then).
    explicit TProjection(QWidget *owner);
    // Reads the given projection file instead of asking the host.
    TProjection(QWidget *owner, const std::string &projectionFile);

    // The chosen member's name: "Longitude / Latitude" until a choice is made.
    std::string ProjectionName = "Longitude / Latitude";
    // The clause of the chosen member; empty until the dialog was once closed with OK.
    std::string CoordSysClause;

    forms::TLabel *Label1;
    forms::TComboBox *Category;
    forms::TLabel *Label2;
    forms::TListBox *Members;
    forms::TCheckBox *CheckBox1;
    forms::TButton *Button1;
    forms::TButton *Button2;

    // The clause of one member's parameter list (blanks already removed). Throws
    // std::invalid_argument when a field that must be a unit code is no number.
    static std::string ClauseFromParameters(const std::string &parameters);
    // The clause text of a unit code; empty for a code the host has no unit for.
    static std::string UnitText(int code);

    // Categories in file order, and per category its members' names and parameter lists.
    const std::vector<std::string> &Categories() const { return categories_; }
    const std::vector<std::vector<std::string>> &MemberNames() const { return names_; }
    const std::vector<std::vector<std::string>> &MemberParameters() const { return params_; }

protected:
    void FormShow() override;
    void FormClose(forms::TCloseAction &action) override;

private:
    void Build();
    void FormCreate(const std::string &projectionFile);
    void ReadProjectionFile(const std::string &path);
    void CategoryChange(forms::TObject *Sender);
    void MembersDblClick(forms::TObject *Sender);
    void FillMembers();

    std::vector<std::string> categories_;
    std::vector<std::vector<std::string>> names_;
    std::vector<std::vector<std::string>> params_;
};

} // namespace ovdesk
