// Result codes shown to the user, the output-name check and the small file helpers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "desk_state.h"
#include "library_binding.h"
#include "messages.h"
#include "ovforms/controls.h"
#include "ovforms/dialogs.h"
#include "ovforms/modal_driver.h"
#include "ovwin/files.h"
#include "ovwin/message_box.h"
#include "result_display.h"
#include "started_desk.h"

using namespace desktest;
using ovdesk::Desk;

namespace {

class ResultDisplay : public StartedDesk {};

TEST_F(ResultDisplay, CodesAreShownWithTheGridLibrarysTextsAndTheirExtendedValue) {
    // The low twelve bits of a code are the error number and the bits above them the extended
    // value: 0x20003105 is number 0x105 with value 3, and 9999 is 2 * 4096 + 1807. Number 0x100
    // shows nothing, with or without high bits. The high bits matter too, as 0x20000105 and
    // 0x34000105 share a number but not a text.
    struct Case {
        uint32_t code;
        bool shown;
        const char *text;
    } cases[] = {
        {0x28000100, false, nullptr},
        {0x100, false, nullptr},
        {0x20003105, true,
         "There is not enough memory for this operation.\nExtended Error Value: 3"},
        {0x20000105, true, "There is not enough memory for this operation."},
        {0x34000105, true, "Corrupt Error Message"},
        {0x28000102, true, "A file could not be opened or created."},
        // A failure inside ovdesk: number 1807 with the extended value 2.
        {9999, true,
         "The operation stopped because of an unexpected failure inside Ovrelle; nothing was "
         "written.\nExtended Error Value: 2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        // Emptied for each case, so that the count of one box below belongs to this code alone.
        messages.Clear();
        Desk().LastResultCode = c.code;
        EXPECT_EQ(ovdesk::ShowApiError(), c.shown);
        // The code is used up by the call even when nothing is shown; otherwise the next call
        // would report the same failure again.
        EXPECT_EQ(Desk().LastResultCode, 0u);
        if (c.shown) {
            ASSERT_EQ(messages.Texts().size(), 1u);
            EXPECT_EQ(messages.Texts()[0], c.text);
        } else {
            EXPECT_TRUE(messages.Texts().empty()) << messages.Joined();
        }
    }
}

// Stands in for the grid library's text lookup. It gives the same text for whatever number is
// asked, with the product's name at the start so that the replacement can be seen.
ApiErrorCode ProductText(int32_t, char *text) {
    std::strcpy(text, "Ovrelle could not read the file.");
    return 0;
}

TEST_F(ResultDisplay, TheQuillmereEditionNamesItselfInTheTexts) {
    auto real = ovdesk::lib::ovGetErrorText;
    ovdesk::lib::ovGetErrorText = &ProductText;
    Desk().QuillmereEdition = true;
    Desk().LastResultCode = 0x20000103;
    EXPECT_TRUE(ovdesk::ShowApiError());
    Desk().QuillmereEdition = false;
    // Set a second time because the first ShowApiError has reset the code to 0.
    Desk().LastResultCode = 0x20000103;
    EXPECT_TRUE(ovdesk::ShowApiError());
    ovdesk::lib::ovGetErrorText = real;
    ASSERT_EQ(messages.Texts().size(), 2u);
    // The name is replaced when the text is shown, not in the library. The comparison is exact,
    // down to the two blanks after the name.
    EXPECT_EQ(messages.Texts()[0], "Quillmere  could not read the file.");
    EXPECT_EQ(messages.Texts()[1], "Ovrelle could not read the file.");
}

// Failures come in the information box with the error icon, so that a script or a test that
// answers boxes can tell them from notices.
TEST_F(ResultDisplay, FailuresAreShownWithTheErrorIconAndNoticesWithout) {
    std::vector<unsigned> icons;
    // The hook writes to the local vector by reference, so the previous hook must be back in place
    // before the test ends.
    win::MessageBoxHook previous = win::SetMessageBoxHook(
        [&](void *, const std::string &, const std::string &, unsigned type) {
            // Only the button and icon bits are kept, so other flags of the box cannot upset the
            // comparison.
            icons.push_back(type & (win::MB_ICONMASK | win::MB_TYPEMASK));
            return win::IDOK;
        });
    Desk().LastResultCode = 0x28000102;
    ovdesk::ShowApiError();
    ovdesk::ShowToolFailure("Interpolate", "no points");
    ovdesk::ShowInfo("Please select a table");
    win::SetMessageBoxHook(std::move(previous));
    const unsigned error = win::MB_OK | win::MB_ICONERROR;
    // The order is that of the calls: the library error and the tool failure with the error icon,
    // then the notice with the information icon.
    EXPECT_EQ(icons, std::vector<unsigned>({error, error, win::MB_OK | win::MB_ICONINFORMATION}));
}

TEST_F(ResultDisplay, OutputNamesAreRefusedWithTheirReason) {
    TempDir dir;
    // Each refusal has its own number: 1 for no file name, 7 for a bad character, 5 for a missing
    // directory. dir.Path() ends in a slash and so holds no file name. A bare "out.tab" is refused
    // with 5 as well, because it names no directory.
    struct Case {
        std::string name;
        int32_t result;
        const char *message;
    } cases[] = {
        {"", 1, "No output filename"},
        {dir.Path(), 1, "No output filename"},
        {dir / "a*b.tab", 7, "Illegal character in filename"},
        {dir / "a?b.tab", 7, "Illegal character in filename"},
        {dir / "a\"b.tab", 7, "Illegal character in filename"},
        {dir / "a<b.tab", 7, "Illegal character in filename"},
        {dir / "a>b.tab", 7, "Illegal character in filename"},
        {dir / "a|b.tab", 7, "Illegal character in filename"},
        {dir / "a\\b.tab", 7, "Illegal character in filename"},
        {dir / "a\nb.tab", 7, "Illegal character in filename"},
        {dir / "missing/out.tab", 5, "Output directory does not exist"},
        {"out.tab", 5, "Output directory does not exist"},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.Clear();
        // CheckOutputFileName works on the string it is given, so each case passes a copy and
        // compares it with the table afterwards.
        std::string name = c.name;
        EXPECT_EQ(ovdesk::CheckOutputFileName(name, "tab"), c.result);
        EXPECT_EQ(messages.Joined(), c.message);
        // A refused name comes back unchanged, without an added extension.
        EXPECT_EQ(name, c.name);
    }
}

TEST_F(ResultDisplay, AnAcceptedNameTakesTheExtensionAndMovesTheLastDirectory) {
    TempDir dir;
    // The folder has to exist, or the third case would be refused with 5. Its dot shows that only
    // the file part is searched for an extension.
    std::filesystem::create_directory(dir / "sub.d");
    // The extension is accepted with or without its dot and replaces the one in the name, so
    // "surface.txt" with ".tab" becomes "surface.tab". An empty extension leaves "surface.v1.tab"
    // as it is.
    struct Case {
        std::string name, extension, expected;
    } cases[] = {
        {dir / "surface", "grd", dir / "surface.grd"},
        {dir / "surface.txt", ".tab", dir / "surface.tab"},
        {dir / "sub.d/surface", "tab", dir / "sub.d/surface.tab"},
        {dir / "surface.v1.tab", "", dir / "surface.v1.tab"},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string name = c.name;
        EXPECT_EQ(ovdesk::CheckOutputFileName(name, c.extension), 0) << messages.Joined();
        EXPECT_EQ(name, c.expected);
        // The last directory is moved only as far as the directory part, with its closing slash.
        EXPECT_EQ(Desk().LastDirectory, ovdesk::DirectoryPart(c.expected));
    }
    EXPECT_TRUE(messages.Texts().empty()) << messages.Joined();
}

TEST_F(ResultDisplay, ANameOfAnOpenTableInOtherLetterCaseIsRefused) {
    TempDir dir;
    Do("Create Table Spots (Name Char(10)) File \"" + dir / "Spots.tab" + "\"");
    // Where file names are case-sensitive, no file SPOTS.TAB exists on disk, so the refusal has to
    // come from the comparison with the open tables and not from the overwrite question.
    std::string name = dir / "SPOTS.TAB";
    EXPECT_EQ(ovdesk::CheckOutputFileName(name, "tab"), 2);
    EXPECT_EQ(messages.Joined(), "A table using that filename is already open");
    // Without an extension this name equals no table. It matches only once ".TAB" has been added,
    // so the comparison must be made on the completed name.
    name = dir / "spots";
    EXPECT_EQ(ovdesk::CheckOutputFileName(name, ".TAB"), 2);
}

TEST_F(ResultDisplay, AnExistingFileIsOverwrittenOnlyWhenTheUserSaysSo) {
    TempDir dir;
    WriteText(dir / "old.tab", "x");
    std::string name = dir / "old.tab";
    // The answer has to be set before the call, since the question is asked and answered inside
    // CheckOutputFileName. No gives 4, Yes gives 0.
    messages.Answer(win::IDNO);
    EXPECT_EQ(ovdesk::CheckOutputFileName(name, "tab"), 4);
    messages.Answer(win::IDYES);
    EXPECT_EQ(ovdesk::CheckOutputFileName(name, "tab"), 0);
    // Two texts for two calls: the question is asked afresh each time, and an earlier answer is
    // not remembered.
    ASSERT_EQ(messages.Texts().size(), 2u);
    EXPECT_EQ(messages.Texts()[0], "Do you want to overwrite the existing File? ");
}

TEST_F(ResultDisplay, TheSaveDialogStartsBesideTheEditsNameAndGivesATable) {
    TempDir dir;
    forms::TEdit edit(nullptr, "OutputEdit");
    edit.SetText(QString::fromStdString(dir / "surface_Density.tab"));
    forms::TSaveDialog dialog;
    // The choice is given in advance because BrowseOutputTable returns only after the dialog has
    // closed.
    forms::ModalDriver::Instance().ChooseFile(QString::fromStdString(dir / "chosen.grd"));
    ovdesk::BrowseOutputTable(dialog, edit);
    EXPECT_EQ(dialog.InitialDir.toStdString(), dir.Path());
    EXPECT_EQ(dialog.Filter, "MapInfo Tables (*.tab)|*.tab");
    // A table is wanted whatever file was picked, so chosen.grd arrives in the edit as chosen.tab.
    EXPECT_EQ(edit.Text().toStdString(), dir / "chosen.tab");
    EXPECT_EQ(Desk().LastDirectory, dir.Path());

    // A directory that is gone: the dialog starts in the last directory.
    edit.SetText("/no/such/dir/x.tab");
    Desk().LastDirectory = "/tmp/";
    forms::ModalDriver::Instance().CancelFile();
    ovdesk::BrowseOutputTable(dialog, edit);
    EXPECT_EQ(dialog.InitialDir, "/tmp/");
    // Only the directory falls back to the last one; the file name is still proposed from the
    // edit. After the cancel the edit keeps its old text, even though its directory does not
    // exist.
    EXPECT_EQ(dialog.FileName, "x.tab");
    EXPECT_EQ(edit.Text(), "/no/such/dir/x.tab");
    // The driver collects steps it could not carry out; an empty list shows that both dialogs
    // really took their answers.
    EXPECT_TRUE(forms::ModalDriver::Instance().TakeFailures().isEmpty());
}

TEST(FileHelpers, TemporaryNamesAreNewFilesInTheTemporaryFolder) {
    std::string a, b;
    // Each call creates its file at once, with length 0. The name is thereby taken, so the second
    // call cannot return it again.
    ASSERT_TRUE(ovdesk::MakeTempFileName(a));
    ASSERT_TRUE(ovdesk::MakeTempFileName(b));
    EXPECT_NE(a, b);
    EXPECT_EQ(ovdesk::DirectoryPart(a), win::GetTempPath());
    EXPECT_EQ(ovdesk::FilePart(a).rfind("~ov", 0), 0u);
    EXPECT_TRUE(win::FileExists(a));
    EXPECT_EQ(win::FileSize(a), 0);
    // The files belong to the caller, so the test deletes them itself.
    win::DeleteFile(a);
    win::DeleteFile(b);
}

TEST(FileHelpers, NameLengthsCountDoubleByteCharactersTwice) {
    // The length is neither that of the UTF-8 bytes nor that of the characters. "Höhe" has 5 bytes
    // and counts 4; the kanji name has 8 bytes and 4 characters and counts 2 * 2 + 2 = 6.
    EXPECT_EQ(ovdesk::AnsiNameLength("Spot_Heights"), 12);
    EXPECT_EQ(ovdesk::AnsiNameLength("H\xC3\xB6he"), 4);                // "Höhe"
    EXPECT_EQ(ovdesk::AnsiNameLength("\xE6\xA8\x99\xE9\xAB\x98_1"), 6); // two kanji, "_1"
    EXPECT_EQ(ovdesk::AnsiNameLength(""), 0);
}

TEST(FileHelpers, PartsAndExtensionsOfNames) {
    // The directory part keeps its closing slash, so directory and file part put together give the
    // name again. The dot in "b.c" must not be taken for an extension: "d" gains ".tab" and the
    // folder stays as it is.
    EXPECT_EQ(ovdesk::DirectoryPart("/a/b.c/d"), "/a/b.c/");
    EXPECT_EQ(ovdesk::FilePart("/a/b.c/d"), "d");
    EXPECT_EQ(ovdesk::ChangeFileExt("/a/b.c/d", ".tab"), "/a/b.c/d.tab");
    EXPECT_EQ(ovdesk::ChangeFileExt("/a/b.c/d.grd", ".tab"), "/a/b.c/d.tab");
    EXPECT_EQ(ovdesk::DirectoryPart("d.grd"), "");
}

} // namespace
