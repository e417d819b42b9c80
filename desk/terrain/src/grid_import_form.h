// The Grid Import dialog: files of foreign grid formats are added one at a time and
// identified by the importer library ovingest (loaded by file name from the program
// directory while the dialog lives); the user answers what a format cannot tell (coordinate
// system, null value, z units, a free output name), reviews each file, and OK imports every
// listed file and opens the new grids in the host. TGridImportInfo asks for a null value or
// z units, TGridImportFileName for another output name.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ovforms/controls.h"
#include "ovforms/dialogs.h"
#include "ovforms/double_edit.h"
#include "ovforms/form.h"
#include "ovforms/string_grid.h"
#include "ovingest/ovingest.h"
#include "ovwin/module.h"

namespace ovdesk {

class TProjection;

class TGridImportInfo : public forms::TForm {
public:
    explicit TGridImportInfo(QWidget *owner);

    // 1 asks for the null value, 0 for the z units.
    int Mode = 1;
    double NullValue = -9999.0;
    uint8_t UnitCode = 65;
    std::string UnitsName;

    forms::TComboBox *Combobox1;
    forms::TLabel *Label1;
    forms::TEdit *Edit2;
    forms::TDoubleEdit *DoubleEdit1;
    forms::TCheckBox *CheckBox1;
    forms::TButton *Button1;

    // The unit list's item names and the codes they stand for, in list order.
    static const std::vector<std::pair<std::string, uint8_t>> &Units();

protected:
    void FormShow() override;
    void FormHide() override;

private:
    void Combobox1Change(forms::TObject *Sender);
};

class TGridImportFileName : public forms::TForm {
public:
    explicit TGridImportFileName(QWidget *owner);

    std::string ProposedName; // the .tab
    std::string GridName;     // the same with ".grd"
    bool Accepted = false;

    forms::TLabel *Label1, *Label2;
    forms::TPanel *Panel1;
    forms::TEdit *Edit1;
    forms::TButton *Button2, *Button1;
    forms::TSaveDialog SaveDialog1;

protected:
    void FormShow() override;

private:
    void Edit1Change(forms::TObject *Sender);
    void Button2Click(forms::TObject *Sender);
    void Button1Click(forms::TObject *Sender);
    void CheckName();
};

class TImport : public forms::TForm {
public:
    explicit TImport(QWidget *owner);
    ~TImport() override;

    forms::TLabel *Label12;
    forms::TAdvStringGrid *AdvStringGrid1;
    forms::TButton *Button2, *Button3;
    forms::TPageControl *PageControl1;
    forms::TTabSheet *GeneralPage, *ProjectionPage, *ExtentsPage, *MetaDataPage;
    forms::TPanel *PathnamePanel, *CellSizePanel, *DimensionsPanel;
    forms::TLabel *ProjectionLabel;
    forms::TButton *Button6;
    forms::TPanel *XMinPanel, *XMaxPanel, *YMinPanel, *YMaxPanel;
    forms::TEdit *Edit2;
    forms::TPanel *ZUnitsPanel, *NullValuePanel;
    forms::TEdit *Edit1;
    forms::TCheckBox *CheckBox2;
    forms::TButton *Button1, *Button4;
    forms::TOpenDialog OpenDialog1;

    TProjection *Projection = nullptr;
    TGridImportInfo *ImportInfo = nullptr;
    TGridImportFileName *ImportFileName = nullptr;

    // The type name the file grid shows for an import type id; empty for others.
    static std::string TypeName(uint32_t typeId);

protected:
    void FormShow() override;
    void FormHide() override;

private:
    struct Entry {
        std::unique_ptr<IMPORTINFO> record;
        std::string inputPath;
        std::string outputName;
    };
    // The answers remembered for one import type.
    struct Slot {
        bool coordSys = false;
        std::string clause;
        bool nullValue = false;
        double nullNumber = 0;
        bool units = false;
        uint8_t unitCode = 0;
        std::string unitsName;
    };

    void Build();
    void LoadImporter();
    ovImportVarAFn BindImport();
    void Button2Click(forms::TObject *Sender);
    void Button3Click(forms::TObject *Sender);
    void Button1Click(forms::TObject *Sender);
    void Button6Click(forms::TObject *Sender);
    void Edit1Change(forms::TObject *Sender);
    void Edit2Change(forms::TObject *Sender);
    void GridSelectCell(forms::TObject *Sender, int col, int row, bool &canSelect);
    void AddFile(const std::string &path, ovImportVarAFn identify);
    bool AskValues(IMPORTINFO &record, Slot *slot, const std::string &fileName);
    void ShowEntry(int row);
    void EnableProperties(bool on);
    void ClearProperties();
    bool RowsFit() const;
    bool OutputNamesFree();
    void ShowImportResult(uint32_t word, const std::string &inputPath);

    win::Module ingest_ = nullptr;
    std::vector<uint32_t> typeIds_;
    std::vector<Slot> slots_;
    std::vector<Entry> entries_; // by grid row; entry 0 is the title row's
    bool scrollBar_ = false;
    bool showing_ = false; // filling the fields writes nothing back
    std::string previousHelpFile_;
};

} // namespace ovdesk
