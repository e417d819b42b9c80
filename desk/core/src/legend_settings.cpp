// Legend settings files (".ovl"): every setting of the legend generator in an INI file of
// the sections Range, Text, Format and Value, saved over a file (keys it does not write stay)
// and loaded back. Versions "2.0" (placements as words) and "2.1" (indices swapped) load too.
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "desk_state.h"
#include "host_bridge.h"
#include "legend_form.h"
#include "messages.h"
#include "ovforms/float_format.h"
#include "ovforms/ini_file.h"
#include "result_display.h"

namespace ovdesk {

namespace {

constexpr int kMaxRows = 129;
const QString kRange = QStringLiteral("Range"), kText = QStringLiteral("Text"),
              kFormat = QStringLiteral("Format"), kValue = QStringLiteral("Value");
const char kVersion[] = "2.6";

QString Q(const std::string &text) {
    return QString::fromStdString(text);
}

// Text that is no whole number, or is too long for 64 bits, fails like one out of range. The
// output is overwritten even then, so callers use it only after a true result.
bool InRange(const QString &text, long long low, long long high, long long *value) {
    bool ok = false;
    *value = text.trimmed().toLongLong(&ok);
    return ok && *value >= low && *value <= high;
}

// The widths 8, 9 and 10 are refused although they lie inside the overall range of 0 to 2047.
bool PenWidth(long long w) {
    return (w >= 0 && w <= 7) || (w >= 11 && w <= 2047);
}

void WriteBool(forms::TIniFile &ini, const QString &section, const QString &key, bool on) {
    ini.WriteString(section, key, on ? QStringLiteral("1") : QStringLiteral("0"));
}

bool ReadBool(const forms::TIniFile &ini, const QString &section, const QString &key, bool def) {
    return ini.ReadInteger(section, key, def ? 1 : 0) != 0;
}

// Without a default, a missing key falls back to the box's own text and so leaves the setting as
// it is. A text that is not a number changes nothing.
void ReadNumber(const forms::TIniFile &ini, const QString &section, const QString &key,
                forms::TDoubleEdit &edit, const QString &def = {}) {
    const QString text = ini.ReadString(section, key, def.isEmpty() ? edit.Text() : def);
    double v = 0;
    if (forms::TextToFloat(text, &v))
        edit.ForceValue(v);
}

// Takes off the pair of quotes that SaveSettings puts around titles. Only the first character is
// checked and the last goes with it: six characters that spell Soil in quotes give the middle
// four.
QString Unquoted(QString text) {
    if (text.startsWith(QLatin1Char('"')))
        text = text.mid(1, text.size() - 2);
    return text;
}

} // namespace

// Returns the clause in one fixed spelling, or an empty string if its form or a number is wrong.
// For example, "pen( 1 , 2 ,255 )" becomes "Pen (1,2,255)". The result is built from the parsed
// numbers alone, so stray text cannot reach a host command through it.
std::string CanonicalPen(const std::string &text) {
    static const QRegularExpression pen(
        QStringLiteral("^\\s*Pen\\s*\\(\\s*(-?\\d+)\\s*,\\s*(-?\\d+)\\s*,\\s*(-?\\d+)\\s*\\)\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pen.match(Q(text));
    long long w = 0, p = 0, c = 0;
    if (!m.hasMatch() || !InRange(m.captured(1), 0, 2047, &w) || !PenWidth(w) ||
        !InRange(m.captured(2), 1, 118, &p) || !InRange(m.captured(3), 0, 16777215, &c))
        return {};
    return "Pen (" + std::to_string(w) + "," + std::to_string(p) + "," + std::to_string(c) + ")";
}

// Works like CanonicalPen, with a quoted name and three or four numbers. The name may hold neither
// quotes nor control characters, since either could break the clause it is put back into; it is
// otherwise kept as written.
std::string CanonicalFont(const std::string &text) {
    static const QRegularExpression font(
        QStringLiteral("^\\s*Font\\s*\\(\\s*\"([^\"\\x00-\\x1f]*)\"\\s*,\\s*(-?\\d+)\\s*,\\s*(-?\\d+)"
                       "\\s*,\\s*(-?\\d+)\\s*(?:,\\s*(-?\\d+)\\s*)?\\)\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = font.match(Q(text));
    long long style = 0, size = 0, fore = 0, back = 0;
    if (!m.hasMatch() || !InRange(m.captured(2), 0, 65535, &style) ||
        !InRange(m.captured(3), 0, 240, &size) || !InRange(m.captured(4), 0, 16777215, &fore))
        return {};
    // The fourth number is optional, and its group is empty when absent. It is then left out of
    // the result instead of being written as 0; when present it may also be -1.
    const bool withBack = !m.captured(5).isEmpty();
    if (withBack && !InRange(m.captured(5), -1, 16777215, &back))
        return {};
    std::string clause = "Font (" + Quote(m.captured(1).toStdString()) + "," +
                         std::to_string(style) + "," + std::to_string(size) + "," +
                         std::to_string(fore);
    if (withBack)
        clause += "," + std::to_string(back);
    return clause + ")";
}

// Both dialogs open in the folder of the path in Edit1 if that folder exists, and otherwise in the
// last one used.
std::string TLegends::SettingsDirectory() const {
    const std::string directory = DirectoryPart(Edit1->Text().toStdString());
    if (!directory.empty() && QDir(Q(directory)).exists())
        return directory;
    return Desk().LastDirectory;
}

void TLegends::ButtonSaveClick(forms::TObject *) {
    SaveDialog2->Filter = "Legend (*.ovl)|*.ovl";
    SaveDialog2->FileName = "*.ovl";
    SaveDialog2->InitialDir = Q(SettingsDirectory());
    if (!SaveDialog2->Execute())
        return;
    try {
        // The extension is forced to .ovl whatever was typed. SaveSettings reports a failed write
        // by throwing, and the message is shown here.
        SaveSettings(ChangeFileExt(SaveDialog2->FileName.toStdString(), ".ovl"));
    } catch (const std::exception &error) {
        ShowError(error.what());
    }
}

void TLegends::ButtonLoadClick(forms::TObject *) {
    OpenDialog1->Filter = "Legend (*.ovl)|*.ovl";
    OpenDialog1->FileName = "*.ovl";
    OpenDialog1->InitialDir = Q(SettingsDirectory());
    if (!OpenDialog1->Execute())
        return;
    LoadSettings(OpenDialog1->FileName.toStdString());
}

// Every key here must match the one in LoadSettings letter for letter, including "Additionnal", or
// the setting silently keeps its present value on loading.
void TLegends::SaveSettings(const std::string &fileName) {
    forms::TIniFile ini(Q(fileName));
    WriteBool(ini, kRange, "Orientation vertical", BRVBitBtn1->Down());
    WriteBool(ini, kRange, "Orientation horizontal", BRVBitBtn2->Down());
    WriteBool(ini, kRange, "Box value", CheckBoxValue->Checked());
    WriteBool(ini, kRange, "Box Percentile", CheckBoxPercent->Checked());
    // The quotes are part of the stored text, and Unquoted removes them on loading.
    ini.WriteString(kText, "Title", "\"" + Title->Text() + "\"");
    ini.WriteString(kText, "SubTitle", "\"" + SubTitle->Text() + "\"");
    ini.WriteString(kText, "Additionnal", "\"" + Aditionnal->Text() + "\"");
    // In fonts_, 0 to 2 belong to the value, percentile and scale labels and 3 to 5 to the title,
    // subtitle and additional line. pens_ follows the order of the first three.
    ini.WriteString(kText, "Title Format", Q(fonts_[3]));
    ini.WriteString(kText, "SubTitle Format", Q(fonts_[4]));
    ini.WriteString(kText, "Additionnal Format", Q(fonts_[5]));
    ini.WriteString(kText, "range colour", Q(fonts_[0]));
    ini.WriteString(kText, "Percentile", Q(fonts_[1]));
    ini.WriteString(kText, "Scale", Q(fonts_[2]));
    ini.WriteString(kText, "Version", kVersion);
    ini.WriteInteger(kText, "Position range colour index", ComboBoxvalue->ItemIndex());
    ini.WriteInteger(kText, "Position Percentile index", ComboBoxPercentile->ItemIndex());
    ini.WriteInteger(kText, "Position Scale index", ComboBoxScale->ItemIndex());
    ini.WriteString(kText, "Width range colour", DoubleEdit3->Text());
    ini.WriteString(kText, "Width Percentile", DoubleEdit4->Text());
    ini.WriteString(kText, "Width Scale", DoubleEdit5->Text());
    ini.WriteString(kText, "Rotation range colour", DoubleEdit6->Text());
    ini.WriteString(kText, "Rotation Percentile", DoubleEdit7->Text());
    ini.WriteString(kText, "Rotation Scale", DoubleEdit8->Text());
    ini.WriteString(kFormat, "Style range Tick", Q(pens_[0]));
    ini.WriteString(kFormat, "Style Percentile Tick", Q(pens_[1]));
    ini.WriteString(kFormat, "Style Scale Tick", Q(pens_[2]));
    ini.WriteString(kFormat, "Length range Tick", DoubleEdit9->Text());
    ini.WriteString(kFormat, "Length Percentile Tick", DoubleEdit10->Text());
    ini.WriteString(kFormat, "Length Scale Tick", DoubleEdit11->Text());
    WriteBool(ini, kFormat, "Legend Border", CheckBoxBorder->Checked());
    WriteBool(ini, kFormat, "Colour Gradient Border", CheckBoxColourGradient->Checked());
    WriteBool(ini, kFormat, "Unit", RadioButton1->Checked());
    ini.WriteString(kFormat, "Box Size Height", DoubleEdit14->Text());
    ini.WriteString(kFormat, "Box Size Width", DoubleEdit15->Text());
    WriteBool(ini, kFormat, "Scale CheckBox", ScaleCheckBox->Checked());
    ini.WriteString(kFormat, "Start Scale", DoubleEdit12->Text());
    ini.WriteString(kFormat, "scale step", DoubleEdit13->Text());
    const int rows = AdvStringGrid1->RowCount();
    ini.WriteInteger(kValue, "Max Val", rows);
    // Keys count from 1 and grid rows from 0, so val1 is row 0. Percentiles are not saved, because
    // LoadSettings works them out from the grid that is open then.
    for (int i = 1; i <= rows; ++i) {
        ini.WriteString(kValue, QStringLiteral("val%1").arg(i), AdvStringGrid1->Cells(0, i - 1));
        WriteBool(ini, kValue, QStringLiteral("ValueSHVal%1").arg(i), ValueFlag(i - 1));
        WriteBool(ini, kValue, QStringLiteral("ValueSHPer%1").arg(i), PercentileFlag(i - 1));
    }
    // A failed write becomes an exception, since the function has no result to report it with.
    if (!ini.UpdateFile())
        throw std::runtime_error("The legend settings cannot be written to " + fileName);
}

// A missing file changes nothing. Most missing keys keep what the form shows, so a file with few
// keys alters only those; the scale settings have fixed defaults instead.
void TLegends::LoadSettings(const std::string &fileName) {
    if (!QFileInfo::exists(Q(fileName)))
        return;
    Desk().LastDirectory = DirectoryPart(fileName);
    const forms::TIniFile ini(Q(fileName));
    BRVBitBtn1->SetDown(ReadBool(ini, kRange, "Orientation vertical", BRVBitBtn1->Down()));
    BRVBitBtn2->SetDown(ReadBool(ini, kRange, "Orientation horizontal", BRVBitBtn2->Down()));
    CheckBoxValue->SetChecked(ReadBool(ini, kRange, "Box value", CheckBoxValue->Checked()));
    // The handler sets the value flags of all rows and enables the controls. It has to run before
    // the rows are read further down, or it would overwrite their own flags.
    CheckBoxValueClick(nullptr);
    CheckBoxPercent->SetChecked(
        ReadBool(ini, kRange, "Box Percentile", CheckBoxPercent->Checked()));
    CheckBoxPercentClick(nullptr);
    Title->SetText(Unquoted(ini.ReadString(kText, "Title", Title->Text())));
    SubTitle->SetText(Unquoted(ini.ReadString(kText, "SubTitle", SubTitle->Text())));
    Aditionnal->SetText(Unquoted(ini.ReadString(kText, "Additionnal", Aditionnal->Text())));
    // The present clause serves as the default, and a clause that CanonicalFont rejects leaves it
    // in place, so one bad entry does not spoil the rest of the load.
    auto font = [&](const char *key, std::string *clause) {
        std::string read = CanonicalFont(ini.ReadString(kText, key, Q(*clause)).toStdString());
        if (!read.empty())
            *clause = read;
    };
    font("Title Format", &fonts_[3]);
    font("SubTitle Format", &fonts_[4]);
    font("Additionnal Format", &fonts_[5]);
    font("range colour", &fonts_[0]);
    font("Percentile", &fonts_[1]);
    font("Scale", &fonts_[2]);
    // A file without a version is taken as the oldest form, the one that stores placements as
    // words.
    const QString version = ini.ReadString(kText, "Version", "2.0");
    forms::TComboBox *lists[] = {ComboBoxvalue, ComboBoxPercentile, ComboBoxScale};
    if (version == "2.0") {
        const char *keys[] = {"Position range colour", "Position Percentile", "Position Scale"};
        for (int i = 0; i < 3; ++i) {
            const QString word = ini.ReadString(kText, keys[i], lists[i]->Text());
            // Only these two words are known; with any other the list keeps its selection.
            if (word == "Right")
                lists[i]->SetItemIndex(1);
            else if (word == "Left")
                lists[i]->SetItemIndex(0);
        }
    } else {
        const char *keys[] = {"Position range colour index", "Position Percentile index",
                              "Position Scale index"};
        for (int i = 0; i < 3; ++i) {
            int index = ini.ReadInteger(kText, keys[i], 0);
            // In a 2.1 file 0 stands for today's 1 and everything else becomes 0. The swap also
            // applies to the default, so a missing key selects 1 there and 0 in later versions.
            if (version == "2.1")
                index = index == 0 ? 1 : 0;
            if (index == 0 || index == 1)
                lists[i]->SetItemIndex(index);
        }
    }
    ReadNumber(ini, kText, "Width range colour", *DoubleEdit3);
    ReadNumber(ini, kText, "Width Percentile", *DoubleEdit4);
    ReadNumber(ini, kText, "Width Scale", *DoubleEdit5);
    ReadNumber(ini, kText, "Rotation range colour", *DoubleEdit6);
    ReadNumber(ini, kText, "Rotation Percentile", *DoubleEdit7);
    ReadNumber(ini, kText, "Rotation Scale", *DoubleEdit8);
    auto pen = [&](const char *key, std::string *clause) {
        std::string read = CanonicalPen(ini.ReadString(kFormat, key, Q(*clause)).toStdString());
        if (!read.empty())
            *clause = read;
    };
    pen("Style range Tick", &pens_[0]);
    pen("Style Percentile Tick", &pens_[1]);
    pen("Style Scale Tick", &pens_[2]);
    ReadNumber(ini, kFormat, "Length range Tick", *DoubleEdit9);
    ReadNumber(ini, kFormat, "Length Percentile Tick", *DoubleEdit10);
    ReadNumber(ini, kFormat, "Length Scale Tick", *DoubleEdit11);
    CheckBoxBorder->SetChecked(ReadBool(ini, kFormat, "Legend Border", CheckBoxBorder->Checked()));
    CheckBoxColourGradient->SetChecked(
        ReadBool(ini, kFormat, "Colour Gradient Border", CheckBoxColourGradient->Checked()));
    const bool centimetres = ReadBool(ini, kFormat, "Unit", RadioButton1->Checked());
    ReadNumber(ini, kFormat, "Box Size Height", *DoubleEdit14);
    ReadNumber(ini, kFormat, "Box Size Width", *DoubleEdit15);
    // A file without this key switches the scale off, whatever the form showed before.
    ScaleCheckBox->SetChecked(ReadBool(ini, kFormat, "Scale CheckBox", false));
    ScaleCheckBoxClick(nullptr);
    // Here a missing key does not keep the box's number: the start becomes 1 and the step 10.
    ReadNumber(ini, kFormat, "Start Scale", *DoubleEdit12, "1");
    ReadNumber(ini, kFormat, "scale step", *DoubleEdit13, "10");
    // The count is capped at what the flag store holds. A count of 0 or less, or none, leaves the
    // present rows alone.
    const int maxVal = std::min(ini.ReadInteger(kValue, "Max Val", 0), kMaxRows);
    if (maxVal > 0) {
        AdvStringGrid1->ClearAll();
        AdvStringGrid1->SetRowCount(maxVal);
        int next = 0;
        for (int i = 1; i <= maxVal; ++i) {
            // 3 and 4 are the check columns for value and percentile. A file without these keys
            // shows both.
            SetFlag(i - 1, 3, ReadBool(ini, kValue, QStringLiteral("ValueSHVal%1").arg(i), true));
            SetFlag(i - 1, 4, ReadBool(ini, kValue, QStringLiteral("ValueSHPer%1").arg(i), true));
            double v = 0;
            if (!forms::TextToFloat(ini.ReadString(kValue, QStringLiteral("val%1").arg(i), ""),
                                    &v))
                continue;
            AdvStringGrid1->SetCells(0, next, Q(ShownNumber(v)));
            QString percentile = QStringLiteral("N/A");
            try {
                // Settings can be loaded with no grid open; the percentiles are then N/A. A grid
                // without a usable histogram makes PercentileOfValue throw, which is noted in
                // LastResultCode and also leaves N/A.
                if (grid_) {
                    const double p = PercentileOfValue(*grid_, v);
                    if (p != -1)
                        percentile = Q(ShownNumber(p));
                }
            } catch (const std::exception &) {
                Desk().LastResultCode = kFailureInsideDesk;
            }
            AdvStringGrid1->SetCells(1, next, percentile);
            ++next;
        }
        AdvStringGrid1->viewport()->update();
    }
    // The unit goes last and converts nothing: a file holds its values in its own unit.
    ShowUnitCaptions(centimetres);
    RadioButton1->SetChecked(centimetres);
    RadioButton2->SetChecked(!centimetres);
}

} // namespace ovdesk
