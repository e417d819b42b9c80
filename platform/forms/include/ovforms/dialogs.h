// The common dialogs as components: open and save dialogs, the folder dialog and the colour
// dialog. Execute runs them through the modal driver (a real dialog in a program, a scripted
// answer in tests and scripts). Titles and filters are given in English and shown through
// the active dictionary. Filters keep the "Name|*.a;*.b|Name|pattern" form.
#pragma once
#include "ovforms/vcl.h"

#include <QColor>
#include <QString>
#include <QStringList>

class QWidget;

namespace forms {

enum TOpenOption : unsigned {
    ofOverwritePrompt = 0x1,
    ofHideReadOnly = 0x2,
    ofAllowMultiSelect = 0x4,
    ofPathMustExist = 0x8,
    ofFileMustExist = 0x10,
};
using TOpenOptions = unsigned;

class OVFORMS_API TOpenDialog {
public:
    explicit TOpenDialog(QWidget *owner = nullptr) : owner_(owner) {}
    virtual ~TOpenDialog() = default;

    QString Title;  // English
    QString Filter; // English
    int FilterIndex = 1;
    QString InitialDir;
    QString FileName;   // proposed, then chosen (the first when several)
    QString DefaultExt; // without the dot
    TOpenOptions Options = ofHideReadOnly;
    QStringList Files; // every chosen file

    bool Execute();

protected:
    virtual bool IsSave() const { return false; }
    QWidget *owner_;
};

class OVFORMS_API TSaveDialog : public TOpenDialog {
public:
    using TOpenDialog::TOpenDialog;

protected:
    bool IsSave() const override { return true; }
};

// Chooses a folder.
class OVFORMS_API TFolderDialog {
public:
    explicit TFolderDialog(QWidget *owner = nullptr) : owner_(owner) {}
    QString Title; // English
    QString Directory;
    bool Execute();

private:
    QWidget *owner_;
};

// The colour dialog with its 16 custom colours. CustomColors keeps the framework's text
// form: "ColorA=<hex>" to "ColorP=<hex>", each colour 0x00BBGGRR in upper-case hexadecimal
// without leading zeros.
class OVFORMS_API TColorDialog {
public:
    explicit TColorDialog(QWidget *owner = nullptr) : owner_(owner) {}
    TColor Color = 0;
    QStringList CustomColors;
    QString Title; // the caption as shown; empty keeps the dialog's own
    bool Execute();

private:
    QWidget *owner_;
};

// The custom colours shared by every colour dialog: HKEY_LOCAL_MACHINE
// "Software\Brivane\Ovrelle\Colour Picker", binary value "Custom Colours", 64 bytes, sixteen
// little-endian 0x00BBGGRR colours.
// Load: when the value exists, appends its sixteen "ColorA=" .. "ColorP=" lines (the key is
// not created). Store (after a confirmed dialog): writes the first sixteen lines back, but
// only when the value exists already.
OVFORMS_API void LoadCustomColours(TColorDialog &dialog);
OVFORMS_API void StoreCustomColours(const TColorDialog &dialog);
extern OVFORMS_API const char *const kColourPickerKey;
extern OVFORMS_API const char *const kCustomColoursValue;

} // namespace forms
