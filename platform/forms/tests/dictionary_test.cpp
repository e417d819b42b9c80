#include "ovforms/controls.h"
#include "ovforms/dictionary.h"
#include "ovforms/form.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using forms::TTranslationDictionary;

std::string WriteFile(const QTemporaryDir &dir, const char *name, const std::string &text) {
    std::string path = dir.filePath(QString::fromLatin1(name)).toStdString();
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

TEST(Dictionary, EnglishIsTheIdentityAndTheFileGivesTheRest) {
    QTemporaryDir dir;
    std::string path =
        WriteFile(dir, "ovdesk.17.dic",
                  "# Japanese texts\r\n"
                  "language 17 Japanese\r\n"
                  "Cancel\t\xE3\x82\xAD\xE3\x83\xA3\xE3\x83\xB3\xE3\x82\xBB\xE3\x83\xAB\r\n"
                  " Power= \t \xE3\x81\xB9\xE3\x81\x8D= \r\n"
                  "Line one\\nLine two\tA\\tB\\\\C\r\n");
    TTranslationDictionary dictionary;
    std::string error;
    ASSERT_TRUE(dictionary.LoadFile(path, &error)) << error;
    // English until another language is chosen.
    EXPECT_EQ(dictionary.Language(), forms::LANG_ENGLISH);
    EXPECT_EQ(dictionary.Translate(std::string("Cancel")), "Cancel");
    ASSERT_TRUE(dictionary.SetLanguage(forms::LANG_JAPANESE));
    EXPECT_TRUE(dictionary.IsFarEast());
    EXPECT_EQ(dictionary.Translate(std::string("Cancel")),
              "\xE3\x82\xAD\xE3\x83\xA3\xE3\x83\xB3\xE3\x82\xBB\xE3\x83\xAB");
    EXPECT_TRUE(dictionary.Holds("Cancel"));
    // A text it does not hold comes back unchanged.
    EXPECT_EQ(dictionary.Translate(std::string("Please select a table")), "Please select a table");
    EXPECT_FALSE(dictionary.Holds("Please select a table"));
    // Blanks at the ends stay; escapes stand for tabs, line feeds and backslashes.
    EXPECT_EQ(dictionary.Translate(std::string(" Power= ")), " \xE3\x81\xB9\xE3\x81\x8D= ");
    EXPECT_EQ(dictionary.Translate(std::string("Line one\nLine two")), "A\tB\\C");
    // A language that was never loaded falls back to English.
    EXPECT_FALSE(dictionary.SetLanguage(forms::LANG_KOREAN));
    EXPECT_EQ(dictionary.Language(), forms::LANG_ENGLISH);
    EXPECT_FALSE(dictionary.IsFarEast());
    EXPECT_EQ(dictionary.Translate(std::string("Cancel")), "Cancel");
}

TEST(Dictionary, BadFilesAreRefusedWhole) {
    QTemporaryDir dir;
    TTranslationDictionary dictionary;
    std::string error;
    EXPECT_FALSE(dictionary.LoadFile(dir.filePath("missing.dic").toStdString(), &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);
    EXPECT_FALSE(dictionary.LoadFile(WriteFile(dir, "a.dic", "Cancel\tX\n"), &error));
    EXPECT_FALSE(
        dictionary.LoadFile(WriteFile(dir, "b.dic", "language 17 J\nno tab here\n"), &error));
    EXPECT_NE(error.find(":2:"), std::string::npos);
    EXPECT_FALSE(dictionary.HasLanguage(17));
}

TEST(Dictionary, FormsShowTheirCaptionsThroughTheActiveDictionary) {
    TTranslationDictionary dictionary;
    dictionary.AddEntry(forms::LANG_JAPANESE, "Preferences", "P-ja");
    dictionary.AddEntry(forms::LANG_JAPANESE, "Cancel", "C-ja");
    forms::SetActiveDictionary(&dictionary);
    forms::TForm form(nullptr, QStringLiteral("Preferences"));
    form.SetCaption(QStringLiteral("Preferences"));
    auto *cancel = new forms::TButton(&form, QStringLiteral("Button2"), QStringLiteral("Cancel"));
    auto *pages = new forms::TPageControl(&form, QStringLiteral("PageControl1"));
    auto *sheet =
        new forms::TTabSheet(pages, QStringLiteral("TabSheet1"), QStringLiteral("Cancel"));
    EXPECT_EQ(form.windowTitle(), "Preferences");
    dictionary.SetLanguage(forms::LANG_JAPANESE);
    form.Retranslate();
    EXPECT_EQ(form.windowTitle(), "P-ja");
    EXPECT_EQ(cancel->text(), "C-ja");
    EXPECT_EQ(cancel->Caption(), "Cancel"); // the English text stays the key
    EXPECT_EQ(sheet->Caption(), "Cancel");
    EXPECT_EQ(forms::Translate(QStringLiteral("Cancel")), "C-ja");
    forms::SetActiveDictionary(nullptr);
    EXPECT_EQ(forms::Translate(QStringLiteral("Cancel")), "Cancel");
}

} // namespace
