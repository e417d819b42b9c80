// The legend generator `TLegends`: the colour scheme of the grid selected in the Grid
// Manager as a legend the host draws in a table and map window of their own (legend_canvas.h
// sends the statements). Pages "Range" (the legend entries of a numeric grid or the class
// list, orientation), "Text" (titles, label fonts and positions) and "Format" (tick lines,
// frames, scale, units, box size); below them the output table and the settings files.
//
// The nine style clauses (three tick pens, six fonts) are the host's texts of "CurrentPen()"
// and "CurrentFont()" and are sent back as they are; clauses read from a settings file are
// taken only when they parse as such a clause.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "bvcells/grid_records.h"
#include "legend_canvas.h"
#include "ovforms/brv_bit_btn.h"
#include "ovforms/check_n_list_box.h"
#include "ovforms/controls.h"
#include "ovforms/dialogs.h"
#include "ovforms/double_edit.h"
#include "ovforms/form.h"
#include "ovforms/string_grid.h"

struct ContourLevel;

namespace ovdesk {

// The legend table's output name: blanks among the file name's first 31 characters become
// "_".
std::string TableNameFromFile(const std::string &fileName);
// The host table name of an output file: a leading digit gets "_" in front, the name is cut
// to 31 host bytes, and only letters, digits and "_" stay (letters of any script under a
// double-byte language, ASCII ones otherwise); every other character becomes "_".
std::string LegendTableName(const std::string &path);
// Whether a host table of that name is open (letter case aside).
bool IsTableOpen(const std::string &name);

// A Pen or Font clause of a settings file in its canonical form, or "" when the text is no
// such clause with whole numbers in range.
std::string CanonicalPen(const std::string &text);
std::string CanonicalFont(const std::string &text);

// The share of the grid's non-null cells up to v from its 65536-bin histogram, 0 to 100; -1
// outside the histogram's range. Throws when there is no such histogram.
double PercentileOfValue(const GridHeader &grid, double v);

class TLegends : public forms::TForm {
public:
    explicit TLegends(QWidget *owner);
    ~TLegends() override;

    // The legend of a contour table on this dialog, never shown: always 0.
    int32_t OvDrawLegendContour(const std::string &path, int32_t count, bool regions,
                                const ContourLevel *levels, const std::vector<std::string> &labels);

    // Settings file ("&Save...", "&Load...") by name; the buttons ask for it first.
    void SaveSettings(const std::string &fileName);
    void LoadSettings(const std::string &fileName);

    // The layout OK draws, from the controls.
    LegendLayout Layout() const;

    // Style clauses: 0 value, 1 percentile, 2 scale tick pens; fonts 0 value, 1 percentile,
    // 2 scale labels, 3 title, 4 subtitle, 5 other.
    const std::string &Pen(int kind) const { return pens_[kind]; }
    const std::string &Font(int kind) const { return fonts_[kind]; }

    GridHeader *LegendGrid() const { return grid_; }

    // Column 2 and 3 cells: a click or the space key toggles the row's flag.
    void ToggleFlagCell(int col, int row);
    // The flags of row i (check columns 3 and 4 of CheckNListBox1).
    bool ValueFlag(int row) const;
    bool PercentileFlag(int row) const;

    forms::TPageControl *PageControl1;
    forms::TTabSheet *TabSheet1, *TabSheet2, *TabSheet3;
    // Range
    forms::TAdvStringGrid *AdvStringGrid1;
    forms::TListBox *ListBoxGrc;
    forms::TCheckNListBox *CheckNListBox1;
    forms::TGroupBox *GroupBoxEdit;
    forms::TLabel *LabelValueEdit, *LabelPercentileEdit, *LabelHeading;
    forms::TDoubleEdit *DoubleEdit1, *DoubleEdit2;
    forms::TButton *ButtonInsert, *ButtonDelete;
    forms::TBRVBitBtn *BRVBitBtn1, *BRVBitBtn2;
    forms::TCheckBox *CheckBoxValue, *CheckBoxPercent;
    // Text
    forms::TGroupBox *GroupBoxTitles, *GroupBoxFont, *GroupBoxPosition;
    forms::TLabel *LabelTitle, *LabelSubTitle, *LabelOther;
    forms::TEdit *Title, *SubTitle, *Aditionnal;
    forms::TBRVBitBtn *BRVBitBtn3, *BRVBitBtn4, *BRVBitBtn5, *BRVBitBtn6, *BRVBitBtn7, *BRVBitBtn8;
    forms::TLabel *LabelFontValue, *LabelFontPercentile, *LabelFontScale;
    forms::TLabel *LabelPosValue, *LabelPosPercentile, *LabelPosScale, *LabelPlacement,
        *LabelOffset, *LabelRotation;
    forms::TComboBox *ComboBoxvalue, *ComboBoxPercentile, *ComboBoxScale;
    forms::TDoubleEdit *DoubleEdit3, *DoubleEdit4, *DoubleEdit5, *DoubleEdit6, *DoubleEdit7,
        *DoubleEdit8;
    // Format
    forms::TGroupBox *GroupBoxTick, *GroupBoxFrames, *GroupBoxScale, *GroupBoxUnits,
        *GroupBoxBox;
    forms::TButton *Button6, *Button7, *Button8;
    forms::TLabel *LabelLength, *LabelStart, *LabelStep, *LabelHeight, *LabelWidth;
    forms::TDoubleEdit *DoubleEdit9, *DoubleEdit10, *DoubleEdit11, *DoubleEdit12, *DoubleEdit13,
        *DoubleEdit14, *DoubleEdit15;
    forms::TCheckBox *CheckBoxBorder, *CheckBoxColourGradient, *ScaleCheckBox;
    forms::TRadioButton *RadioButton1, *RadioButton2;
    // Below the pages
    forms::TLabel *LabelFile;
    forms::TEdit *Edit1;
    forms::TButton *ButtonBrowse, *ButtonLoad, *ButtonSave, *Buttonok, *ButtonCancel;
    std::unique_ptr<forms::TOpenDialog> OpenDialog1;
    std::unique_ptr<forms::TSaveDialog> SaveDialog1, SaveDialog2;

    // Handlers, public so that the tests press them as the user does.
    void BRVBitBtn1Click(forms::TObject *Sender);
    void BRVBitBtn2Click(forms::TObject *Sender);
    void RadioButton1Click(forms::TObject *Sender);
    void RadioButton2Click(forms::TObject *Sender);
    void ButtonokClick(forms::TObject *Sender);

protected:
    void FormShow() override;

private:
    void FormCreate();
    void CreateRangePage();
    void CreateTextPage();
    void CreateFormatPage();
    void CreateBottom();

    // Range page
    void FillLegendEntries();
    void SelectRow(int row);
    void AdvStringGrid1SelectCell(forms::TObject *Sender, int col, int row, bool &canSelect);
    void DoubleEdit1Change(forms::TObject *Sender);
    void DoubleEdit2Change(forms::TObject *Sender);
    void ButtonInsertClick(forms::TObject *Sender);
    void ButtonDeleteClick(forms::TObject *Sender);
    void CheckBoxValueClick(forms::TObject *Sender);
    void CheckBoxPercentClick(forms::TObject *Sender);
    void ScaleCheckBoxClick(forms::TObject *Sender);
    void SetFlag(int row, int column, bool on);
    void InstallCheckCells();

    // Format page
    void FillPlacementLists(bool vertical);
    void PenButtonClick(forms::TObject *Sender);
    void FontButtonClick(forms::TObject *Sender);
    void ConvertUnits(double factor);
    void ShowUnitCaptions(bool centimetres);

    // Bottom
    void ButtonBrowseClick(forms::TObject *Sender);
    void ButtonLoadClick(forms::TObject *Sender);
    void ButtonSaveClick(forms::TObject *Sender);
    std::string SettingsDirectory() const;
    // OK's steps; host failures throw.
    void DrawOnOk();
    bool Classified() const { return grid_ && grid_->gridType == OV_GRID_CLASSIFIED; }

    void ApplyNumberFormat();
    std::string ShownNumber(double v) const;

    GridHeader *grid_ = nullptr;
    std::string pens_[3];
    std::string fonts_[6];
    int decimals_ = 4;
};

} // namespace ovdesk
