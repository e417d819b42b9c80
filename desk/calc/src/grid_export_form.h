// "Export Grid": an open grid written in one of ten foreign formats through the spatial
// library's ovExportGrid; nothing is opened in the host. The Grid Manager's "&Export" opens
// it for the grid selected in its list.
#pragma once
#include <memory>
#include <string>

#include "bvcells/grid_records.h"
#include "ovforms/controls.h"
#include "ovforms/dialogs.h"
#include "ovforms/double_edit.h"
#include "ovforms/form.h"

namespace ovdesk {

class TGridExport : public forms::TForm {
public:
    explicit TGridExport(QWidget *owner);
    ~TGridExport() override;

    GridHeader *SelectedGrid() const;
    // The extension of the chosen export type (".txt", ".DEM").
    const std::string &Extension() const { return extension_; }

    forms::TLabel *Label1;
    forms::TComboBox *ComboBox1;
    forms::TRadioGroup *RadioGroup1;
    forms::TLabel *Label2;
    forms::TDoubleEdit *DoubleEdit1;
    forms::TLabel *Label3;
    forms::TEdit *Edit1;
    forms::TButton *Button1, *Button2, *Button3;
    std::unique_ptr<forms::TSaveDialog> SaveDialog1;

protected:
    void FormShow() override;

private:
    void ComboBox1Change(forms::TObject *Sender);
    void RadioGroup1Click(forms::TObject *Sender);
    void Button1Click(forms::TObject *Sender);
    void Button2Click(forms::TObject *Sender);
    std::string extension_;
};

void OpenGridExport();

} // namespace ovdesk
