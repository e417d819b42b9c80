// "Graph Customization": the look of one graph (titles, font size, grid lines, each Y axis,
// each data series and the graph's colours), applied to the graph at once; there is no
// Cancel. It also holds the graph's popup menu, its save and colour dialogs and its own
// dictionary, "Dictionary2" (English and Japanese, in ovdesk's language): the dialog's
// captions, the menu and every text the graph shows pass through it. Each page family keeps
// its handlers in a source of its own.
#pragma once
#include <QMenu>

#include <memory>

#include "ovforms/controls.h"
#include "ovforms/dialogs.h"
#include "ovforms/dictionary.h"
#include "ovforms/double_edit.h"
#include "ovforms/form.h"

namespace ovdesk {

class TBvGraph;

// A colour panel that reports clicks.
class TColourPanel : public forms::TPanel {
public:
    TColourPanel(QWidget *parent, const QString &name) : TPanel(parent, name) {}
    forms::TNotifyEvent OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

class TfrmDlgPages : public forms::TForm {
public:
    explicit TfrmDlgPages(TBvGraph *graph);
    ~TfrmDlgPages() override;

    forms::TPageControl *PageControl1;
    forms::TTabSheet *GeneralSheet, *AxesSheet, *SetsSheet, *ColoursSheet;
    // "General"
    forms::TLabel *Label1, *Label2, *Label3;
    forms::TEdit *eMainTitle, *eSubTitle, *Edit2;
    forms::TRadioGroup *rgFontSize, *rgGridLines;
    // "Y-axes"
    forms::TLabel *Label4, *Label5, *Label6, *Label9, *Label10;
    forms::TListBox *ListBox1;
    forms::TEdit *Edit1;
    forms::TComboBox *cmbYAxes;
    forms::TCheckBox *CheckBox1;
    forms::TDoubleEdit *DoubleEdit1, *DoubleEdit2;
    // "Data Sets"
    forms::TLabel *Label7, *Label8, *Label11, *Label12, *Label13;
    forms::TListBox *ListBox2;
    forms::TComboBox *ComboBox1, *ComboBox2, *ComboBox3;
    TColourPanel *Panel1;
    // "Colours"
    forms::TRadioGroup *rgViewStyle, *rgGraphColors;
    TColourPanel *pnlColor;
    forms::TButton *btnOK;

    QMenu *PopupMenu1;
    std::unique_ptr<forms::TSaveDialog> SaveDialog1;
    std::unique_ptr<forms::TColorDialog> ColorDialog1;
    forms::TTranslationDictionary Dictionary2;
    // An English text in ovdesk's language through Dictionary2.
    QString Tr(const QString &english);
    // The captions, the lists of choices and the menu again, in ovdesk's language now.
    void Retranslate() override;

    void FormShow() override;
    // Handlers, public so that the graph and tests can reach them as the controls do.
    void rgGraphColorsClick(forms::TObject *Sender);
    void pnlColorClick(forms::TObject *Sender);
    void rgViewStyleClick(forms::TObject *Sender);
    void redopointcolor(int subset, const QColor &colour);
    void CustomizeGraph1Click(QAction *entry);
    void CheckBox1Click(forms::TObject *Sender);
    void ComboBox1Change(forms::TObject *Sender);
    void ComboBox2Change(forms::TObject *Sender);
    void ComboBox3Change(forms::TObject *Sender);
    void ListBox1Click(forms::TObject *Sender);
    void ListBox2Click(forms::TObject *Sender);
    void eMainTitleChange(forms::TObject *Sender);
    void eSubTitleChange(forms::TObject *Sender);
    void Edit1Change(forms::TObject *Sender);
    void Edit2Change(forms::TObject *Sender);
    void rgFontSizeClick(forms::TObject *Sender);
    void rgGridLinesClick(forms::TObject *Sender);
    void DoubleEdit1ValueChanged(forms::TObject *Sender);
    void DoubleEdit2ValueChanged(forms::TObject *Sender);
    void cmbYAxesChange(forms::TObject *Sender);
    void Panel1Click(forms::TObject *Sender);
    void btnHelpClick(forms::TObject *) {}

private:
    void BuildGeneralPage();
    void BuildAxesPage();
    void BuildSetsPage();
    void BuildColoursPage();
    void BuildMenu();
    // The lists of choices in ovdesk's language, each keeping its choice: the units of the
    // "Y-axes" page, the graph types, line and point styles of the "Data Sets" page.
    void FillUnitList();
    void FillStyleLists();
    QColor GraphColour(int item) const;
    void SetGraphColour(int item, const QColor &colour);
    // The colour dialog with the shared custom colours; false when cancelled.
    bool ChooseColour(QColor *colour);
    void EnableScaleEdits(bool on);

    TBvGraph *graph_;
    // Set while the dialog fills its own controls, so that their change handlers keep still.
    bool filling_ = false;
};

} // namespace ovdesk
