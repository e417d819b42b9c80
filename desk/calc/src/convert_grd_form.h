// "Convert Grid to Version 2.0": numeric grid files of the older format (".grd") converted
// into grids of the current format, one file under a name of the user's or a selection of a
// folder into another folder, through the spatial library's ovUpdateGrid (looked up in the
// loaded library for each run). The host's macro program opens it with callConvertGrid.
#pragma once
#include <memory>
#include <string>

#include "ovforms/controls.h"
#include "ovforms/dialogs.h"
#include "ovforms/form.h"
#include "ovforms/shell_controls.h"

namespace ovdesk {

class TConvertGRD : public forms::TForm {
public:
    explicit TConvertGRD(QWidget *owner);
    ~TConvertGRD() override;

    forms::TPTShellTree *PTShellTree1;
    forms::TPTShellList *PTShellList1;
    forms::TLabel *Label1;
    forms::TComboBox *ComboBox1; // grid type, its index passed as one byte
    forms::TLabel *Label2;
    forms::TEdit *Edit1;
    forms::TButton *Button1, *Button2, *Button3; // browse, OK, cancel
    std::unique_ptr<forms::TSaveDialog> SaveDialog1;
    std::unique_ptr<forms::TFolderDialog> FolderDialog1;

protected:
    void FormShow() override;

private:
    void PTShellList1Click(forms::TObject *Sender);
    void Button1Click(forms::TObject *Sender);
    void Button2Click(forms::TObject *Sender);
    void ConvertOne(const std::string &folder, const std::string &file);
    void ConvertSelection(const std::string &folder, const QStringList &files);
};

// The output proposed for a selected file: the file's name without a three-letter extension
// (its last four characters, when the fourth from the end is "."), then "_ov2.Tab".
std::string ConvertedName(const std::string &fileName);

// A folder and a name joined with "/" unless the folder ends with one.
std::string InFolder(const std::string &folder, const std::string &name);

} // namespace ovdesk
