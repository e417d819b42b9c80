/*
 * Checks how a translation dictionary is filled, queried and applied to form captions. Entries
 * arrive from a file, from text in memory or one at a time, each under a language number, and the
 * English text is the lookup key. SetLanguage then decides which entries Translate answers from.
 * The free functions in forms go through a shared active dictionary instead, so a test that
 * installs a local one sets it back to nullptr before that object is destroyed.
 */
#include "ovforms/controls.h"
#include "ovforms/dictionary.h"
#include "ovforms/form.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <vector>

namespace {

using forms::TTranslationDictionary;

// Binary mode keeps the line endings exactly as the caller wrote them. The unnamed stream is
// destroyed at the end of its statement, so the text is flushed and closed before the path is
// handed to a loader.
std::string WriteFile(const QTemporaryDir &dir, const char *name, const std::string &text) {
    std::string path = dir.filePath(QString::fromLatin1(name)).toStdString();
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

TEST(Dictionary, EnglishIsTheIdentityAndTheFileGivesTheRest) {
    QTemporaryDir dir;
    // The first tab ends the key, so " Power= " keeps its trailing blank and the value keeps its
    // leading one. The carriage return of each line must not end up in the value. In the last line
    // the escapes are still two characters each in the file.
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
    // Japanese was current until here, so a failed SetLanguage does change the state.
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
    // An entry with no language line before it is refused.
    EXPECT_FALSE(dictionary.LoadFile(WriteFile(dir, "a.dic", "Cancel\tX\n"), &error));
    EXPECT_FALSE(
        dictionary.LoadFile(WriteFile(dir, "b.dic", "language 17 J\nno tab here\n"), &error));
    EXPECT_NE(error.find(":2:"), std::string::npos);
    // The header for 17 was valid, yet the error after it must leave no trace of that language.
    EXPECT_FALSE(dictionary.HasLanguage(17));
}

TEST(Dictionary, ACarriedTextLoadsLikeAFileAndLookupsCanBeRecorded) {
    TTranslationDictionary dictionary;
    std::string error;
    // The second argument takes the place of a file path in error messages.
    EXPECT_FALSE(dictionary.LoadText("Print\tP\n", "carried", &error));
    EXPECT_NE(error.find("carried"), std::string::npos);
    ASSERT_TRUE(dictionary.LoadText("language 17 Japanese\nPrint\tP-ja\nExport\tE-ja\n",
                                    "carried", &error))
        << error;
    // The vectors are compared in order, so the entries must come back sorted although Print was
    // loaded first.
    EXPECT_EQ(dictionary.Entries(forms::LANG_JAPANESE),
              (std::vector<std::string>{"Export", "Print"}));
    EXPECT_TRUE(dictionary.Entries(forms::LANG_KOREAN).empty());
    // Recording keeps every text asked for, held or not, in English as in Japanese.
    dictionary.RecordLookups(true);
    dictionary.Translate(std::string("Print"));
    ASSERT_TRUE(dictionary.SetLanguage(forms::LANG_JAPANESE));
    EXPECT_EQ(dictionary.Translate(std::string("Print")), "P-ja");
    dictionary.Translate(std::string("Maximize"));
    dictionary.Translate(std::string());
    // Print was asked for in both languages but appears once, and the empty text is not recorded.
    EXPECT_EQ(dictionary.LookedUp(), (std::set<std::string>{"Maximize", "Print"}));
    // Switching it off or on again starts afresh.
    dictionary.RecordLookups(false);
    dictionary.Translate(std::string("Export"));
    EXPECT_TRUE(dictionary.LookedUp().empty());
    // Active inside a scope only; the dictionary before it comes back.
    TTranslationDictionary outer;
    // A known dictionary is installed first so that the address check after the scope can tell
    // what was restored.
    forms::SetActiveDictionary(&outer);
    {
        forms::ActiveDictionaryScope scope(dictionary);
        EXPECT_EQ(forms::Translate(std::string("Export")), "E-ja");
    }
    EXPECT_EQ(&forms::ActiveDictionary(), &outer);
    forms::SetActiveDictionary(nullptr);
    EXPECT_EQ(forms::Translate(std::string("Export")), "Export");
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
    // The title is still English here, as no language has been chosen yet.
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
