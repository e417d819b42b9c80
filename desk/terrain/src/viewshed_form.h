// "Viewshed": which cells of a numeric terrain grid can be seen from one or more view points
// (or how much higher each would have to be), through the spatial library's ovViewShed, the
// result opened and mapped in the host. Two ways in: the export callViewshed right after a
// click of the viewshed map tool (1115), and the Grid Manager's "&Viewshed Analysis", which
// takes the view points from the point objects selected in the host. One dialog at a time
// lives in Desk().ViewShed; the Grid Manager frees it on 12054, posted when it closes.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "bvcells/grid_records.h"
#include "ovforms/controls.h"
#include "ovforms/dialogs.h"
#include "ovforms/double_edit.h"
#include "ovforms/form.h"

namespace ovdesk {

class TViewShed : public forms::TForm {
public:
    explicit TViewShed(QWidget *owner);
    ~TViewShed() override;

    GridHeader *SelectedGrid() const;
    // One point typed into X and Y.
    void UseSinglePoint(double x, double y);
    // The kept points of a selection, as the host wrote them ('.' as decimal separator).
    void UsePointList(const std::vector<std::string> &xs, const std::vector<std::string> &ys);

    forms::TLabel *Label1;
    forms::TComboBox *ComboBox3;
    forms::TRadioGroup *RadioGroup1;
    forms::TLabel *Label3, *Label4, *Label5;
    forms::TDoubleEdit *DoubleEdit4, *DoubleEdit5;
    forms::TComboBox *ComboBox1;
    forms::TLabel *Label6, *Label8;
    forms::TDoubleEdit *DoubleEdit6;
    forms::TLabel *Label7, *Label9;
    forms::TDoubleEdit *DoubleEdit7;
    forms::TLabel *Label10, *Label11;
    forms::TDoubleEdit *DoubleEdit8;
    forms::TComboBox *ComboBox7;
    forms::TLabel *Label12;
    forms::TComboBox *ComboBox2;
    forms::TLabel *Label13;
    forms::TEdit *Edit2;
    forms::TLabel *Label14;
    forms::TEdit *Edit1;
    forms::TButton *Button3, *Button1, *Button2;
    std::unique_ptr<forms::TSaveDialog> SaveDialog1;

protected:
    void FormShow() override;
    void FormClose(forms::TCloseAction &action) override;

private:
    void ComboBox3Change(forms::TObject *Sender);
    void Button1Click(forms::TObject *Sender);
    void Button3Click(forms::TObject *Sender);
    // Name, units, curvature choices and radius proposed for the chosen grid.
    void UpdateGrid();

    std::vector<std::string> xTexts_, yTexts_;
    bool latLong_ = false;
};

// The Grid Manager's "&Viewshed Analysis": the view points from the host's selection.
void ViewshedFromSelection();

} // namespace ovdesk
