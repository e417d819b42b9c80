// The contour dialog `TContour2`: a numeric grid into a host table of band regions or
// polylines through ovisoline, with one style per level, colours from the grid's ramp,
// contour profiles (".pfc") and a legend. In profile mode (callContourDialogMode1) it edits
// and saves one profile and contours nothing.
#pragma once
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "level_table.h"
#include "ovforms/brv_bit_btn.h"
#include "ovforms/dialogs.h"
#include "ovisoline/ovisoline.h"

namespace ovdesk {

// The nine style lists, by row (index 0 of each is its caption).
enum ContourStyle {
    csBrushPattern,
    csBrushFore,
    csBrushBack,
    csRegionPenWidth,
    csRegionPenPattern,
    csRegionPenColour,
    csPlinePenWidth,
    csPlinePenPattern,
    csPlinePenColour,
    kContourStyleCount
};

// Where the dialog's legend goes: the table, the number of levels, the labels (slots 0 to
// N + 1, slot 0 empty), the level records with slot i carrying level i's style (slot 0
// level 1's), and whether they are bands. Nothing is drawn until a drawer is set.
using ContourLegendDrawer = std::function<void(
    const std::string &table, int32_t levels, const std::vector<std::string> &labels,
    const std::vector<ContourLevel> &records, bool regions)>;
void SetContourLegendDrawer(ContourLegendDrawer drawer);

// Whether a style text is a value the host takes for that style: pen widths 0 to 7 and 11
// to 2047, pen patterns 1 to 118, brush patterns 1 to 71, colours 0 to 16777215 and, for
// the brush background, -1 (none).
bool ValidContourStyle(ContourStyle style, const QString &text);

class TContour2 : public TLevelForm {
public:
    explicit TContour2(QWidget *owner, bool profileMode = false);
    ~TContour2() override;

    forms::TPanel *Panel1, *Panel3;
    forms::TLabel *Label2, *Label12, *Label7, *NoteLabel;
    forms::TComboBox *ComboBox1;
    forms::TCheckBox *CheckBox12, *CheckBox11;
    forms::TBRVBitBtn *BRVBitBtnPolyline, *BRVBitBtnRegion;
    forms::TButton *Button1, *Button2, *Button10, *Button7, *Button3, *Button4, *Button8, *Button5,
        *Button13;
    forms::TEdit *Edit7;
    std::unique_ptr<forms::TOpenDialog> OpenDialog1;
    std::unique_ptr<forms::TSaveDialog> SaveDialog1, SaveDialog2;

    bool Regions() const { return regions_; }
    const QString &Style(ContourStyle style, int row) const { return styles_[style][row]; }
    void SetStyle(ContourStyle style, int row, const QString &text) { styles_[style][row] = text; }
    // The profile path the dialog edits (profile mode) and the path last saved.
    std::string ProfilePath;

    bool LoadContourProfile(const std::string &fileName);
    void SaveContourProfile();
    // The level records of the run (N + 1, the extra one as the kind asks) and the labels.
    std::vector<ContourLevel> LevelRecords(std::vector<std::string> *labels) const;

    void BRVBitBtnPolylineClick(forms::TObject *Sender);
    void BRVBitBtnRegionClick(forms::TObject *Sender);

protected:
    void FormShow() override;
    void FormHide() override;
    double IntervalsMaximum() const override;
    void ClearRowValues() override;
    void AddFilledRow(int row) override;
    void AddInsertedRow(int row) override;
    void RemoveRowValues(int row) override;

private:
    void FormCreate();
    void ProposeOutput();
    void ChooseGrid(GridHeader *grid);
    void SaveRamp();
    void RestoreRamp();
    void AppendStyles(int row, int32_t colour);
    int32_t ValueColour(double value) const;
    void ShowKind();
    void ComboBox1Change(forms::TObject *Sender);
    void Button1Click(forms::TObject *Sender);
    void Button2Click(forms::TObject *Sender);
    void Button10Click(forms::TObject *Sender);
    void Button7Click(forms::TObject *Sender);
    void Button3Click(forms::TObject *Sender);
    void Button4Click(forms::TObject *Sender);
    void Button5Click(forms::TObject *Sender);
    void Button6Click(forms::TObject *Sender);
    void Button8Click(forms::TObject *Sender);
    void vaSpread1DblClick(forms::TObject *Sender, int col, int row);
    void vaSpread1DrawItem(forms::TObject *Sender, int col, int row, QPainter &painter,
                           const QRect &rect);
    void EditRegionStyle(int row);
    void EditPolylineStyle(int row);

    bool regions_ = true;
    std::array<std::vector<QString>, kContourStyleCount> styles_;
    GridHeader *rampGrid_ = nullptr;
    uint16_t savedCount_ = 0;
    std::array<ColourInflection, OV_MAX_INFLECTIONS> savedRamp_{};
};

void OpenContour();

} // namespace ovdesk
