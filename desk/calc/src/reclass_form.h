// The numeric reclassification dialog `Treclass2`: the value ranges of a numeric grid into a
// new numeric grid (a value per range) or classified grid (a named, coloured class per
// range) through ovisoline's ovReclass, with reclass profiles (".pfr"). In profile mode
// (callReclassDialogMode1) it edits and saves one profile.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "level_table.h"
#include "ovforms/brv_bit_btn.h"
#include "ovforms/dialogs.h"
#include "ovisoline/ovisoline.h"

namespace ovdesk {

class Treclass2 : public TLevelForm {
public:
    explicit Treclass2(QWidget *owner, bool profileMode = false);
    ~Treclass2() override;

    forms::TPanel *Panel1, *Panel3;
    forms::TLabel *Label2, *Label1, *Label7;
    forms::TComboBox *ComboBox1;
    forms::TBRVBitBtn *BRVBitBtn1, *BRVBitBtn2;
    forms::TButton *Button1, *Button2, *Button7, *Button3, *Button4, *Button8, *Button5, *Button6;
    forms::TEdit *Edit7;
    std::unique_ptr<forms::TOpenDialog> OpenDialog1;
    std::unique_ptr<forms::TSaveDialog> SaveDialog1, SaveDialog2;

    bool Classified() const { return classified_; }
    // The row's colour as the decimal text of a Windows colour (row from 1).
    const QString &RowColour(int row) const { return colours_[size_t(row)]; }
    void SetRowColour(int row, const QString &colour) { colours_[size_t(row)] = colour; }
    std::string ProfilePath;

    bool LoadReclassProfile(const std::string &fileName);
    void SaveReclassProfile(const std::string &fileName);
    // The records of the run (N + 1) with the class names they point to.
    std::vector<ReclassRange> RangeRecords(std::vector<std::string> &names) const;

    void BRVBitBtn1Click(forms::TObject *Sender);
    void BRVBitBtn2Click(forms::TObject *Sender);

protected:
    void FormShow() override;
    std::string TooManyLevelsText() const override;
    void ClearRowValues() override;
    void AddFilledRow(int row) override;
    void AddInsertedRow(int row) override;
    void RemoveRowValues(int row) override;

private:
    QString ValueColour(double value) const;
    void ProposeOutput();
    void ComboBox1Change(forms::TObject *Sender);
    void Button3Click(forms::TObject *Sender);
    void Button4Click(forms::TObject *Sender);
    void Button5Click(forms::TObject *Sender);
    void vaSpread1DblClick(forms::TObject *Sender, int col, int row);
    void vaSpread1DrawItem(forms::TObject *Sender, int col, int row, QPainter &painter,
                           const QRect &rect);

    bool classified_ = true;
    std::vector<QString> colours_;
};

void OpenReclass();

} // namespace ovdesk
