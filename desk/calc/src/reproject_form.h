// "Reproject Grid": a copy of an open grid in another coordinate system through the spatial
// library's ovCheckReprojectParameters and ovReprojectGrid, the new system chosen in the
// shared projection chooser and the cell size suggested from the estimate. The Grid
// Manager's "Re&project" opens it for the grid selected in its list.
#pragma once
#include <memory>
#include <string>

#include "bvcells/grid_records.h"
#include "bvterra/bvterra.h"
#include "ovforms/controls.h"
#include "ovforms/dialogs.h"
#include "ovforms/double_edit.h"
#include "ovforms/form.h"

namespace ovdesk {

class TProjection;

class TReproject : public forms::TForm {
public:
    // projection: the chooser the dialog owns from now on.
    TReproject(QWidget *owner, std::unique_ptr<TProjection> projection);
    ~TReproject() override;

    GridHeader *SelectedGrid() const;
    TProjection &Projection() { return *projection_; }
    // The clause chosen last, empty until a choice was made for this grid.
    const std::string &NewClause() const { return clause_; }

    forms::TLabel *Label1;
    forms::TComboBox *ComboBox1;
    forms::TLabel *Label2;
    forms::TPanel *Panel1; // old projection
    forms::TLabel *Label3;
    forms::TPanel *Panel2; // old cell size
    forms::TLabel *Label9; // its units
    forms::TLabel *Label4;
    forms::TPanel *Panel3; // new projection
    forms::TButton *Button5;
    forms::TLabel *Label5;
    forms::TDoubleEdit *DoubleEdit1;
    forms::TLabel *Label10; // new units
    forms::TLabel *Label6;
    forms::TPanel *Panel4; // suggested range
    forms::TLabel *Label7;
    forms::TPanel *Panel5; // file size
    forms::TLabel *Label8;
    forms::TPanel *Panel6; // dimensions
    forms::TLabel *Label11;
    forms::TEdit *Edit1;
    forms::TButton *Button1, *Button2, *Button3;
    std::unique_ptr<forms::TSaveDialog> SaveDialog1;

protected:
    void FormShow() override;

private:
    void ComboBox1Change(forms::TObject *Sender);
    void Button1Click(forms::TObject *Sender);
    void Button2Click(forms::TObject *Sender);
    void Button5Click(forms::TObject *Sender);
    void DoubleEdit1ValueChanged(forms::TObject *Sender);
    std::unique_ptr<TProjection> projection_;
    std::string clause_;
    ReprojectEstimate estimate_{};
};

// The name shown for a units abbreviation ("survey ft" "U.S. Survey Feet"); "Unavailable"
// for one outside the list. Translated.
std::string UnitsDisplayName(const std::string &abbreviation);

// Shows a result of the reprojection calls: the plain numbers of the reprojection (4300 to
// 4327) as a message of ours naming the number with its text, every other code through
// ShowApiError. The same answer as ShowApiError: false for a cancel.
bool ShowReprojectionResult();

void OpenReproject();

} // namespace ovdesk
