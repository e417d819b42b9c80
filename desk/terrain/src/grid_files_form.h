// "Open Grid": a folder browser that lists, for the chosen folder, only the .tab files of
// grids (those whose text holds the grid marker of their metadata), and opens and maps the
// chosen ones in the host. The Grid Manager's "Open" tool button shows it.
#pragma once
#include <memory>

#include "file_scan.h"
#include "ovforms/controls.h"
#include "ovforms/form.h"
#include "ovforms/shell_controls.h"

class QSplitter;

namespace ovdesk {

class TGridFiles : public forms::TForm {
public:
    explicit TGridFiles(QWidget *owner);
    ~TGridFiles() override;

    QWidget *TopPanel;
    forms::TPanel *BottomPanel;
    forms::TLabel *Label1;
    forms::TPTShellCombo *PTShellCombo1;
    forms::TButton *UpOneLevelBtn, *ShowDesktopBtn, *CreateNewFolderBtn, *ShowTreeBtn;
    QSplitter *Splitter1;
    forms::TPTShellTree *PTShellTree1;
    forms::TListBox *ListBox1;
    forms::TLabel *Label2, *Label3, *InfoLabel;
    forms::TEdit *Edit1;
    forms::TComboBox *FileTypesCbx;
    forms::TButton *Button1, *Button2;
    std::unique_ptr<TFileScan> FileScan1;

    // The lines a .tab of a numeric and of a classified grid carries.
    static const char *const kNumericMarker;
    static const char *const kCharacterMarker;

protected:
    void FormShow() override;
    void FormClose(forms::TCloseAction &action) override;
    void FormResize() override;

private:
    void FolderChange(forms::TObject *Sender);
    void ListSelectionChange();
    void Button1Click(forms::TObject *Sender);
    void PlaceBottomPanel();
};

// The Grid Manager's opener: the dialog for one use, shown modally.
void OpenGridFiles();

} // namespace ovdesk
