// Window placement in the registry store, and the common dialogs answered by the driver.
#include "ovforms/dialogs.h"
#include "ovforms/form.h"
#include "ovforms/modal_driver.h"
#include "ovforms/placement.h"

#include "ovwin/registry.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using forms::ModalDriver;

// Each test begins with the key deleted and the driver's queue empty, and it must use up every
// answer it queues. The driver is one shared instance, so anything left over would reach the next
// test.
class StoreTest : public testing::Test {
protected:
    void SetUp() override {
        // Values stored by an earlier run would defeat the cases that expect nothing to be stored
        // yet.
        win::RegDeleteKey(win::HKEY_LOCAL_MACHINE, "Software\\Brivane\\Ovrelle");
        driver.SetMode(ModalDriver::Mode::Scripted);
        driver.ClearSteps();
        // The result is dropped on purpose: taking the failures empties the list, and the tests
        // below compare exact counts.
        driver.TakeFailures();
    }
    // An answer still waiting here means that a dialog which should have asked for it never did.
    void TearDown() override { EXPECT_EQ(driver.Pending(), 0u); }
    ModalDriver &driver = ModalDriver::Instance();
    QSize screen = QGuiApplication::primaryScreen()->geometry().size();
};

TEST_F(StoreTest, PlacementDefaultsStoresAndRestores) {
    // "GF" is the prefix of the value names, so top is kept under "GFT" and width under "GFW". The
    // flag says that the size is kept as well, and 500 by 300 is the size used when none is
    // stored.
    forms::WindowPlacement gf{"GF", true, 500, 300};
    forms::TForm form(nullptr, QStringLiteral("GridFiles"));
    // Nothing stored: the centre point of the screen and the default size.
    forms::RestorePlacement(form, gf);
    // It is the top left corner that goes to the centre point, so the form is not centred on the
    // screen.
    EXPECT_EQ(form.pos(), QPoint(screen.width() / 2, screen.height() / 2));
    EXPECT_EQ(form.size(), QSize(500, 300));

    form.move(40, 30);
    form.resize(420, 250);
    ASSERT_TRUE(forms::SavePlacement(form, gf));
    uint32_t top = 0, width = 0;
    ASSERT_TRUE(win::RegReadDWord(forms::kProductKey, "GFT", &top));
    ASSERT_TRUE(win::RegReadDWord(forms::kProductKey, "GFW", &width));
    EXPECT_EQ(top, 30u);
    EXPECT_EQ(width, 420u);

    // A second form is used so that the position and size can only have come from the store.
    forms::TForm again(nullptr, QStringLiteral("GridFiles"));
    forms::RestorePlacement(again, gf);
    EXPECT_EQ(again.pos(), QPoint(40, 30));
    EXPECT_EQ(again.size(), QSize(420, 250));
}

TEST_F(StoreTest, PlacementOutsideTheScreenIsReplaced) {
    // The store holds unsigned values, so -10 goes in as 4294967286. A negative top, a left beyond
    // the screen width and a negative width must all be recognised as unusable when read back.
    win::RegWriteDWord(forms::kProductKey, "GFT", uint32_t(-10));
    win::RegWriteDWord(forms::kProductKey, "GFL", uint32_t(screen.width() + 1));
    win::RegWriteDWord(forms::kProductKey, "GFW", uint32_t(-5));
    win::RegWriteDWord(forms::kProductKey, "GFH", 222);
    QRect r = forms::ReadPlacement({"GF", true, 500, 300});
    // Each value is judged by itself: top and left fall back to half the screen, the width to 500,
    // while the stored height of 222 is kept.
    EXPECT_EQ(r, QRect(screen.width() / 2, screen.height() / 2, 500, 222));
    // Top and left only, as the Grid Manager keeps them.
    win::RegWriteDWord(forms::kProductKey, "GMT", 12);
    win::RegWriteDWord(forms::kProductKey, "GML", 34);
    // With the flag off the size comes from the rectangle passed in, here 90 by 80. QRect takes
    // left before top, hence 34, 12.
    EXPECT_EQ(forms::ReadPlacement({"GM", false}, QRect(0, 0, 90, 80)), QRect(34, 12, 90, 80));
}

TEST_F(StoreTest, ScriptedFileChoice) {
    QTemporaryDir dir;
    QString existing = dir.filePath("points.tab");
    // Opening for writing creates the empty file, and the temporary object closes it at once. The
    // dialog below accepts only a file that exists.
    QFile(existing).open(QIODevice::WriteOnly);

    forms::TOpenDialog open;
    open.Title = QStringLiteral("Add OV Colour Profile to Defaults");
    open.Filter = QStringLiteral("OV Colour Profiles (*.ocp)|*.ocp");
    open.Options = forms::ofFileMustExist;
    // The answer is queued before Execute, which would otherwise find none and count as cancelled.
    driver.ChooseFile(existing);
    ASSERT_TRUE(open.Execute());
    EXPECT_EQ(open.FileName, existing);
    EXPECT_TRUE(driver.Log().contains("file dialog: Add OV Colour Profile to Defaults"));

    driver.ChooseFile(dir.filePath("missing.tab")); // the dialog would not let it through
    EXPECT_FALSE(open.Execute());
    // Taking the failures also clears them. The count of one after the save dialog below therefore
    // shows that the plain cancel which follows here adds no failure.
    EXPECT_EQ(driver.TakeFailures().size(), 1);
    driver.CancelFile();
    EXPECT_FALSE(open.Execute());

    forms::TSaveDialog save;
    save.DefaultExt = QStringLiteral("tab");
    save.Options = forms::ofPathMustExist | forms::ofOverwritePrompt;
    driver.ChooseFile(dir.filePath("result")); // the default extension is added
    ASSERT_TRUE(save.Execute());
    EXPECT_EQ(save.FileName, dir.filePath("result.tab"));
    // The folder does not exist, so ofPathMustExist refuses the choice and the driver notes a
    // failure.
    driver.ChooseFile(dir.filePath("no/such/folder/result.tab"));
    EXPECT_FALSE(save.Execute());
    EXPECT_EQ(driver.TakeFailures().size(), 1);
    // "=" takes the proposed name, a bare one in the initial folder.
    save.InitialDir = dir.path();
    save.FileName = QStringLiteral("proposed.tab");
    driver.ChooseFile(QStringLiteral("="));
    ASSERT_TRUE(save.Execute());
    EXPECT_EQ(save.FileName, dir.filePath("proposed.tab"));
    // A proposed name that is already a full path is taken as it stands, and the initial folder is
    // ignored.
    save.FileName = dir.filePath("whole.tab");
    save.InitialDir = QStringLiteral("/elsewhere");
    driver.ChooseFile(QStringLiteral("="));
    ASSERT_TRUE(save.Execute());
    EXPECT_EQ(save.FileName, dir.filePath("whole.tab"));

    forms::TOpenDialog many;
    many.Options = forms::ofAllowMultiSelect;
    // The second file does not exist, which is accepted because ofFileMustExist is not among the
    // options.
    driver.ChooseFiles({existing, dir.filePath("b.tab")});
    ASSERT_TRUE(many.Execute());
    EXPECT_EQ(many.Files.size(), 2);

    forms::TFolderDialog folder;
    // The folder dialog draws on the same kind of answer as the file dialogs but returns it in
    // Directory.
    driver.ChooseFile(dir.path());
    ASSERT_TRUE(folder.Execute());
    EXPECT_EQ(folder.Directory, dir.path());

    // Without an answer the dialog counts as cancelled.
    EXPECT_FALSE(open.Execute());
    // Unlike a queued cancel, a missing answer is noted as a failure, and it has to be taken here.
    EXPECT_EQ(driver.TakeFailures().size(), 1);
}

TEST_F(StoreTest, CustomColoursAreSharedThroughTheRegistry) {
    // Without the stored value nothing is loaded and nothing is stored.
    forms::TColorDialog first;
    forms::LoadCustomColours(first);
    EXPECT_TRUE(first.CustomColors.isEmpty());
    std::vector<QColor> custom(16, Qt::white);
    // The entries are written in hexadecimal with blue first: red 12, green 34 and blue 56 become
    // 563412.
    custom[1] = QColor(0x12, 0x34, 0x56);
    driver.ChooseColour(QColor(255, 0, 0), custom);
    ASSERT_TRUE(first.Execute());
    EXPECT_EQ(first.Color, forms::RGBColor(255, 0, 0));
    EXPECT_EQ(first.CustomColors.value(1), "ColorB=563412");
    forms::StoreCustomColours(first);
    // The chosen colours stay in the dialog only, since storing does not create the value when it
    // is absent.
    EXPECT_FALSE(win::RegReadBinary(forms::kColourPickerKey, forms::kCustomColoursValue, nullptr));

    // With it, the sixteen colours go in as "ColorA=".."ColorP=" and come back changed.
    std::vector<uint8_t> stored(64, 0);
    stored[0] = 0xFF; // colour A: red, 0x0000FF
    // The value has four bytes for each of the sixteen colours, 64 in all, and the lowest byte is
    // red.
    ASSERT_TRUE(win::RegWriteBinary(forms::kColourPickerKey, forms::kCustomColoursValue, stored));
    forms::TColorDialog second;
    forms::LoadCustomColours(second);
    ASSERT_EQ(second.CustomColors.size(), 16);
    // The numbers carry no leading zeros: red is FF and not 0000FF, and black is a single 0.
    EXPECT_EQ(second.CustomColors[0], "ColorA=FF");
    EXPECT_EQ(second.CustomColors[15], "ColorP=0");
    driver.ChooseColour(QColor(0, 0, 255), custom);
    ASSERT_TRUE(second.Execute());
    forms::StoreCustomColours(second);
    std::vector<uint8_t> back;
    ASSERT_TRUE(win::RegReadBinary(forms::kColourPickerKey, forms::kCustomColoursValue, &back));
    ASSERT_EQ(back.size(), 64u);
    // Colour B has index 1 and so starts at byte 1 * 4 = 4.
    EXPECT_EQ(back[4], 0x12); // colour B, 0x00563412 little-endian
    EXPECT_EQ(back[5], 0x34);
    EXPECT_EQ(back[6], 0x56);
    EXPECT_EQ(back[0], 0xFF); // colour A is white now
    EXPECT_EQ(back[3], 0x00);

    // A cancelled dialog changes nothing.
    driver.CancelColour();
    {
        forms::TColorDialog third;
        third.Color = 7;
        EXPECT_FALSE(third.Execute());
        EXPECT_EQ(third.Color, 7u);
    }
}

} // namespace
