// The drape export: the host's front map window saved as a bitmap covering exactly a numeric
// grid's extent, with the drape file (".drp") that tells the 3-D viewer which bitmap lies over
// which extent. callMakeDrape asks for the grid and the picture width in "Drape File
// Resolution", then sizes, scales and saves the map window.
#pragma once
#include <string>

#include "bvcells/grid_records.h"
#include "ovforms/controls.h"
#include "ovforms/double_edit.h"
#include "ovforms/form.h"

namespace ovdesk {

class TdrapeResolution : public forms::TForm {
public:
    explicit TdrapeResolution(QWidget *owner);
    GridHeader *SelectedGrid() const { return grid_; }

    forms::TLabel *Label1, *Label2;
    forms::TComboBox *ComboBox2;
    forms::TDoubleEdit *DoubleEdit1;
    forms::TButton *Button1, *Button2;

protected:
    void FormShow() override;

private:
    void FormCreate();
    void ComboBox2Change(forms::TObject *Sender);
    void DoubleEdit1MinVoid(forms::TObject *Sender);
    GridHeader *grid_ = nullptr;
};

// The four lines of a drape file for a grid and the bitmap's file name, each ended by CR LF.
std::string DrapeFileText(const GridHeader &grid, const std::string &bitmapName);

} // namespace ovdesk
