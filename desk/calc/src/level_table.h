// The level table shared by the contour and the numeric reclassification dialogs: contiguous
// ranges, row i from its lower bound (column 1) to its upper bound (column 2), the upper bound
// of a row being the lower bound of the next. `TLevelForm` fills the table by interval or by
// number, inserts and deletes rows, checks edited bounds and colours values; the dialog
// derived from it keeps its per-row values in step through the row hooks. `TIntervals` asks
// for the fill parameters.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "bvcells/grid_records.h"
#include "ovforms/controls.h"
#include "ovforms/double_edit.h"
#include "ovforms/form.h"
#include "ovforms/spread.h"

namespace ovdesk {

inline constexpr int kMaxLevels = 2048;
inline constexpr int kMaxColourStops = 64;

// A colour stop of a profile: the value and its red, green and blue.
struct ColourStop {
    float value = 0;
    uint8_t red = 0, green = 0, blue = 0;
};

class TIntervals : public forms::TForm {
public:
    explicit TIntervals(QWidget *owner);

    // Set by the owner before the form is shown.
    bool ProfileMode = false;
    uint32_t Rows = 0;
    double Interval = 0;

    forms::TPanel *Panel1, *Panel3, *Panel4;
    forms::TLabel *Label2, *Label3, *Label1, *Label4, *Label5;
    forms::TDoubleEdit *DoubleEdit1, *DoubleEdit2, *DoubleEdit3;
    forms::TGroupBox *GroupBox1;
    forms::TRadioButton *RadioButton1 = nullptr, *RadioButton2 = nullptr;
    forms::TButton *Button1, *Button2;

protected:
    void FormShow() override;

private:
    void ShowValueKind();
    void RadioButton1Click(forms::TObject *Sender);
    void RadioButton2Click(forms::TObject *Sender);
    void DoubleEdit1VerifyValue(forms::TObject *Sender, double oldValue, double newValue,
                                bool &accept);
    void DoubleEdit2VerifyValue(forms::TObject *Sender, double oldValue, double newValue,
                                bool &accept);
    void DoubleEdit3MinVoid(forms::TObject *Sender);
    int fullHeight_ = 0;
};

class TLevelForm : public forms::TForm {
public:
    TLevelForm(QWidget *owner, const QString &name);
    ~TLevelForm() override;

    int Rows() const { return vaSpread1->MaxRows(); }
    double Lower(int row) const { return Cell(1, row); }
    double Upper(int row) const { return Cell(2, row); }
    void SetLower(int row, double value) { SetCell(1, row, value); }
    void SetUpper(int row, double value) { SetCell(2, row, value); }
    double Cell(int col, int row) const;
    void SetCell(int col, int row, double value);
    // A value as the table shows it: fixed with the Decimal places preference.
    static QString Shown(double value);

    // count is taken as unsigned; more than 2048 rows leave the table as it was.
    void FillLevelTable(double step, uint32_t count, bool byNumber, double maximum, double minimum);
    // Splits the active row at its middle; the new row takes the lower half.
    void InsertLevel();
    // Removes the active row; the previous row takes over its range.
    void DeleteLevel();
    // The sheet's edit event for columns 1 and 2.
    void LevelEditMode(forms::TObject *Sender, int col, int row, int mode, bool changeMade);
    // Asks for the fill parameters and fills the table.
    void RunIntervals();
    // Grid mode: the chosen grid's ramp (white when that fails); profile mode: the stops.
    void LevelColour(double value, uint8_t &red, uint8_t &green, uint8_t &blue) const;

    forms::TvaSpread *vaSpread1;
    TIntervals *Intervals = nullptr;
    GridHeader *Grid = nullptr;
    bool ProfileMode = false;
    std::vector<ColourStop> Stops;

protected:
    void FreeIntervals();
    virtual std::string TooManyLevelsText() const {
        return "Cannot have more than 2048 contour levels";
    }
    // The upper value the Intervals form starts with.
    virtual double IntervalsMaximum() const { return Upper(Rows()); }
    virtual void ClearRowValues() = 0;
    virtual void AddFilledRow(int row) = 0;
    // Row `row` was inserted before the old one (now row + 1).
    virtual void AddInsertedRow(int row) = 0;
    virtual void RemoveRowValues(int row) = 0;

private:
    double editValue_ = 0;
};

// The host colour (red * 65536 + green * 256 + blue) and the Windows colour (0x00BBGGRR).
inline int32_t HostColour(uint8_t r, uint8_t g, uint8_t b) {
    return int32_t(r) * 65536 + int32_t(g) * 256 + b;
}
inline int32_t WindowsColour(uint8_t r, uint8_t g, uint8_t b) {
    return int32_t(b) * 65536 + int32_t(g) * 256 + r;
}

} // namespace ovdesk
