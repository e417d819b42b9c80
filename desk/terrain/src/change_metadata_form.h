// "Alter Meta Data": for one open grid, the description and (numeric grids) the z units of
// the grid file's header, written on OK, and the key/value metadata of the grid's raster
// table in the host, changed at once through the host's Metadata statements. The Grid
// Manager's "&Alter Meta Data" opens it.
#pragma once
#include <string>
#include <vector>

#include "bvcells/grid_records.h"
#include "ovforms/controls.h"
#include "ovforms/form.h"

namespace ovdesk {

class TChangeMetaData : public forms::TForm {
public:
    explicit TChangeMetaData(QWidget *owner);

    // The grid being edited; null when the Grid Manager lists none.
    GridHeader *Grid() const { return grid_; }
    // The host's numbers of the raster tables that hold the grid.
    std::vector<int> GridTables() const;
    // The key an entry is stored under: one "\" in front, none at the end.
    static std::string NormalisedKey(std::string key);

    forms::TLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7;
    forms::TComboBox *ComboBox2;
    forms::TEdit *Edit1;
    forms::TComboBox *ComboBox1;
    forms::TEdit *Edit2;
    forms::TListBox *ListBox2;
    forms::TEdit *Edit3, *Edit4;
    forms::TButton *Button3, *Button4, *Button1, *Button2;

protected:
    void FormShow() override;

private:
    void LoadGrid();
    void ListMetaData();
    void LineSelection();
    void ComboBox1Change(forms::TObject *Sender);
    void ComboBox2Change(forms::TObject *Sender);
    void Button3Click(forms::TObject *Sender);
    void Button4Click(forms::TObject *Sender);
    void Button1Click(forms::TObject *Sender);
    // The key and value edits emptied and disabled, or enabled.
    void EnableEntryEdits(bool on);
    void EnableCustomUnits(bool on);

    GridHeader *grid_ = nullptr;
};

// The Grid Manager's opener: the dialog for one use, shown modally; its modal result is left
// in the Grid Manager's MetaDataResult.
void OpenChangeMetaData();

} // namespace ovdesk
