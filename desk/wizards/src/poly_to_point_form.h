// Poly-to-point: the map objects of a host table (the nodes of its lines, polylines and
// regions, densified on request, and its points) written as a new table of points, opened and
// mapped.
#pragma once
#include <string>

#include "ovforms/controls.h"
#include "ovforms/dialogs.h"
#include "ovforms/double_edit.h"
#include "ovforms/form.h"

namespace ovdesk {

class Tpoly2point : public forms::TForm {
public:
    explicit Tpoly2point(QWidget *owner);
    ~Tpoly2point() override;

    forms::TListBox *TableList;
    forms::TCheckBox *PointsCheck, *LinesCheck, *PolylinesCheck, *RegionsCheck;
    forms::TRadioButton *NodesButton, *MaximumButton;
    forms::TLabel *DistanceLabel;
    forms::TDoubleEdit *DoubleEdit1;
    forms::TPanel *UnitsPanel;
    forms::TEdit *FileEdit;
    forms::TButton *BrowseButton, *OkButton, *CancelButton;
    forms::TSaveDialog *SaveDialog1;

    // The tables offered; false when there is none.
    bool ListTables();
    // The first table chosen, its output name and its units proposed (shown by name).
    void ChooseFirstTable();

protected:
    void FormShow() override;

private:
    void TableClick(bool byName);
    void SpacingClick();
    void OkClick();
};

// The units abbreviation of a coordinate system shown by its name ("m" as "Meters");
// "Unavailable" for one of no distance unit.
std::string UnitsName(const std::string &abbreviation);

} // namespace ovdesk
