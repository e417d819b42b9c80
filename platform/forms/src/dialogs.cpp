/*
 * Fills a request from each dialog's fields, runs it through ModalDriver and copies the answer
 * back only on acceptance, so a cancelled dialog keeps its old fields. Custom colours live in two
 * forms: text lines such as "ColorA=FF" in the dialog, and 64 bytes, four for each colour, in the
 * registry. LoadCustomColours belongs before Execute and StoreCustomColours after it.
 */
#include "ovforms/dialogs.h"

#include "ovforms/dictionary.h"
#include "ovforms/modal_driver.h"

#include "ovwin/registry.h"

#include <QFileInfo>

#include <vector>

namespace forms {

const char *const kColourPickerKey = "Software\\Brivane\\Ovrelle\\Colour Picker";
const char *const kCustomColoursValue = "Custom Colours";

bool TOpenDialog::Execute() {
    FileDialogRequest request;
    request.kind = IsSave() ? FileDialogRequest::Save : FileDialogRequest::Open;
    request.title = Translate(Title);
    request.filter = Translate(Filter);
    request.filterIndex = FilterIndex;
    request.initialDir = InitialDir;
    request.fileName = FileName;
    request.defaultExt = DefaultExt;
    request.allowMultiSelect = (Options & ofAllowMultiSelect) != 0;
    request.fileMustExist = (Options & ofFileMustExist) != 0;
    // ofFileMustExist implies the path check as well, even when ofPathMustExist is not set.
    request.pathMustExist = (Options & (ofPathMustExist | ofFileMustExist)) != 0;
    request.overwritePrompt = (Options & ofOverwritePrompt) != 0;
    request.owner = owner_;
    QStringList chosen;
    int index = FilterIndex;
    if (!ModalDriver::Instance().FileDialog(request, &chosen, &index))
        return false;
    Files = chosen;
    // value(0) gives an empty name if the list is empty, where an index would be out of range.
    FileName = chosen.value(0);
    FilterIndex = index;
    return true;
}

bool TFolderDialog::Execute() {
    FileDialogRequest request;
    request.kind = FileDialogRequest::Folder;
    request.title = Translate(Title);
    request.initialDir = Directory;
    request.owner = owner_;
    QStringList chosen;
    if (!ModalDriver::Instance().FileDialog(request, &chosen, nullptr))
        return false;
    Directory = chosen.value(0);
    return true;
}

namespace {

// Skips the seven characters of "ColorA=" and reads the rest as hexadecimal, so "ColorB=FF00"
// gives 0xFF00. The name itself is not checked here.
TColor ParseCustomLine(const QString &line) {
    bool ok = false;
    uint value = line.mid(7).toUInt(&ok, 16);
    return ok ? TColor(value) : TColor(0xFFFFFF);
}

// The dialog takes custom colour i from the first line named "Color<A+i>"; a missing or
// unreadable one is white.
TColor CustomColourNamed(const QStringList &lines, int i) {
    QString name = QStringLiteral("Color") + QChar(u'A' + i) + QLatin1Char('=');
    for (const QString &line : lines) {
        if (line.startsWith(name, Qt::CaseInsensitive))
            return ParseCustomLine(line);
    }
    return 0xFFFFFF;
}

QString CustomColourLine(int i, TColor colour) {
    return QStringLiteral("Color") + QChar(u'A' + i) + QLatin1Char('=') +
           QString::number(colour, 16).toUpper();
}

} // namespace

bool TColorDialog::Execute() {
    ColourDialogRequest request;
    request.colour = ToQColor(Color);
    for (int i = 0; i < 16; ++i)
        request.customColours[i] = ToQColor(CustomColourNamed(CustomColors, i));
    request.owner = owner_;
    request.title = Title;
    if (!ModalDriver::Instance().ColourDialog(request))
        return false;
    Color = FromQColor(request.colour);
    QStringList lines;
    for (int i = 0; i < 16; ++i)
        lines << CustomColourLine(i, FromQColor(request.customColours[i]));
    // The new lines stand in order A to P, which StoreCustomColours relies on because it goes by
    // position and not by name.
    CustomColors = lines;
    return true;
}

OVFORMS_API void LoadCustomColours(TColorDialog &dialog) {
    std::vector<uint8_t> bytes;
    if (!win::RegReadBinary(kColourPickerKey, kCustomColoursValue, &bytes))
        return;
    // Pads a short value with zeros and cuts a long one, so the reads below stay inside the 64
    // bytes.
    bytes.resize(64, 0);
    for (int i = 0; i < 16; ++i) {
        const uint8_t *b = bytes.data() + 4 * i;
        // The lowest byte comes first: 10 20 30 00 in hexadecimal becomes 0x302010.
        TColor colour = TColor(b[0]) | TColor(b[1]) << 8 | TColor(b[2]) << 16 | TColor(b[3]) << 24;
        dialog.CustomColors << CustomColourLine(i, colour);
    }
}

OVFORMS_API void StoreCustomColours(const TColorDialog &dialog) {
    std::vector<uint8_t> bytes;
    // The stored value is read first, so colours without a line keep their bytes: with three
    // lines, bytes 12 to 63 stay as they were. If the read fails, nothing is written.
    if (!win::RegReadBinary(kColourPickerKey, kCustomColoursValue, &bytes))
        return;
    bytes.resize(64, 0);
    // Colour i of the stored value becomes the dialog's custom colour i.
    for (int i = 0; i < 16 && i < dialog.CustomColors.size(); ++i) {
        TColor colour = ParseCustomLine(dialog.CustomColors[i]);
        for (int k = 0; k < 4; ++k)
            bytes[size_t(4 * i + k)] = uint8_t(colour >> (8 * k));
    }
    win::RegWriteBinary(kColourPickerKey, kCustomColoursValue, bytes);
}

} // namespace forms
