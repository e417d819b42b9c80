// The Grid Colour Tool driven headless: profile files, registry profiles, the relief controls
// and the legend.
#include "colour_control.h"
#include "display_palette.h"
#include "grid_colour_tool.h"
#include "hue_form.h"
#include "language.h"
#include "my_edit_data.h"
#include "registry_profiles.h"

#include "module_doubles.h"

#include "ovforms/modal_driver.h"

#include "ovwin/message_box.h"
#include "ovwin/registry.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using forms::ModalDriver;
using hue::GridColourToolDialog;

// Fixture for driving the dialog without a user. A test queues steps on the shared modal driver,
// and nothing happens until ShowModal runs its loop and plays them in order. The driver outlives
// each test, so SetUp and TearDown empty it on both sides, and the starting state is rebuilt for
// every test.
class ColourTool : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/ovhue-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        // One count in each of the 65536 bins makes percentiles linear in value: with the range 0
        // to 1000, 40 percent falls at about 400. The state holds a bare pointer into this vector,
        // so it must not be resized while a dialog uses it.
        bins_.assign(65536, 1);
        state_.histogram = bins_.data();
        state_.zMin = 0;
        state_.zMax = 1000;
        state_.gridPath = "/grids/ramp.grd";
        // Colours are packed with red in the low byte and blue in the third. 0x00FF0000 is
        // therefore pure blue and 0x0000FFFF is yellow, which is how the save test finds them
        // written as "0 0 255" and "255 255 0".
        state_.gradient = {{10.f, 0x00FF0000}, {250.5f, 0x0000FFFF}};
        state_.reliefAvailable = 1;
        state_.azimuth = 45;
        state_.valid = true;
        // The registry key is shared by the tests, so profiles added by an earlier one would
        // otherwise show up in the list and shift the numbers that Key expects.
        win::RegDeleteKey(win::HKEY_LOCAL_MACHINE, hue::kProfilesKey);
        Driver().TakeFailures();
        Driver().TakeLog();
    }
    void TearDown() override {
        // Problems met while playing steps are collected by the driver rather than thrown, so this
        // check is what turns them into a failed test. Steps left over are then dropped, or the
        // next test would play them.
        EXPECT_TRUE(Driver().TakeFailures().isEmpty());
        Driver().ClearSteps();
        std::filesystem::remove_all(folder_);
    }
    static ModalDriver& Driver() { return ModalDriver::Instance(); }
    std::string File(const std::string& name) const { return folder_ + "/" + name; }
    // Reads in binary so that the carriage returns in saved profiles stay visible to the
    // comparisons. A file that cannot be opened gives an empty string, which then fails the
    // caller's comparison.
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void Write(const std::string& path, const std::string& text) {
        // The temporary stream closes at the end of the statement, so the content is complete on
        // disk before the dialog opens the file.
        std::ofstream(path, std::ios::binary) << text;
    }
    // Runs the dialog on the queued steps; check runs at its end, before it closes.
    int Run(const std::function<void(GridColourToolDialog&)>& check = {}) {
        // Each call builds a new dialog from state_, and TakeResults is not called here, so edits
        // made in one run do not reach the next. Only files and registry profiles carry over.
        GridColourToolDialog dialog(nullptr, state_, 65535);
        if (check)
            Driver().Run([&](forms::TForm&) { check(dialog); });
        // Queued last, so it closes the main dialog after the caller's steps and the check. It
        // cancels, hence the mrCancel result. Any nested dialog must be closed by the caller's own
        // steps, or this click would land there instead.
        Driver().Click(QStringLiteral("Ctl2"));
        return dialog.ShowModal();
    }
    // Reads the stops back through the control's own message: Count sizes the buffer, and the
    // range asks for that many entries from index 0 to be written into it. With no stops the
    // message is not sent, since an empty vector has no storage to offer.
    static std::vector<ColourGradientEntry> Stops(GridColourToolDialog& dialog) {
        std::vector<ColourGradientEntry> out(size_t(dialog.ColourTool1->Count()));
        KcmRange range{0, int32_t(out.size()), out.data()};
        if (!out.empty())
            dialog.ColourTool1->MessageReceived(KCM_GETGRADIENT, 0, reinterpret_cast<intptr_t>(&range));
        return out;
    }

    std::string folder_;
    std::vector<uint32_t> bins_;
    hue::EditState state_;
};

TEST_F(ColourTool, SaveByValueAndByPercentile) {
    const std::string byValue = File("ramp_val.ocp");
    // The steps cross three windows in order: the save button, the type dialog that it opens, then
    // the file chooser. Swapping them would send a click to the wrong window.
    Driver().Click(QStringLiteral("Ctl1141"));
    Driver().Click(QStringLiteral("Ctl1"));  // Colour Profile Type: by value
    Driver().ChooseFile(QString::fromStdString(byValue));
    Run([&](GridColourToolDialog& dialog) { EXPECT_EQ(dialog.ProposedName(), "ramp_val.ocp"); });
    EXPECT_EQ(Read(byValue),
              "BVQT_OVCP_AA_QxTeLo\r\n2\r\n10.000000 0 0 255\r\n250.500000 255 255 0\r\n");

    // The stops are moved to the ends of the range so that their percentiles are exact: 0 becomes
    // 0 and 1000 becomes 100. The file's first line differs from the by-value one too, which is
    // how a reader can tell percentages from values.
    state_.gradient = {{0.f, 0x000000}, {1000.f, 0xFFFFFF}};
    const std::string byPercentile = File("ramp_pct.ocp");
    Driver().Click(QStringLiteral("Ctl1141"));
    Driver().Set(QStringLiteral("Ctl1019"), QStringLiteral("1"));
    Driver().Click(QStringLiteral("Ctl1"));
    Driver().ChooseFile(QString::fromStdString(byPercentile));
    Run();
    EXPECT_EQ(Read(byPercentile),
              "BVQT_OVCP_AB_QXTELO\r\n2\r\n0.000000 0 0 0\r\n100.000000 255 255 255\r\n");
}

TEST_F(ColourTool, LoadRefusesBadFilesAndTakesGoodOnes) {
    const std::string bad = File("bad.ocp");
    // 256 is one above the largest colour component, so the first line and the count are accepted
    // and the stop itself is refused. The two original stops must survive the failed load.
    Write(bad, "BVQT_OVCP_AA_QxTeLo\n1\n5.0 256 0 0\n");
    Driver().Click(QStringLiteral("Ctl1140"));
    Driver().ChooseFile(QString::fromStdString(bad));
    Driver().Answer(win::IDOK, QString::fromStdString("Error reading or decoding file " + bad + "."));
    Run([&](GridColourToolDialog& dialog) { EXPECT_EQ(Stops(dialog).size(), 2u); });

    // A wrong magic ends without a word (an unanswered message would be a failure).
    const std::string foreign = File("foreign.ocp");
    Write(foreign, "NOT_A_PROFILE\r\n1\r\n5.0 1 2 3\r\n");
    Driver().Click(QStringLiteral("Ctl1140"));
    Driver().ChooseFile(QString::fromStdString(foreign));
    Run([&](GridColourToolDialog& dialog) { EXPECT_EQ(Stops(dialog).size(), 2u); });

    const std::string percent = File("percent.ocp");
    // The numbers here are percentages without decimals, and the lines end in a bare newline. On
    // loading, 0 and 100 are turned into the ends of the data range, 0 and 1000, and the
    // components 1 2 3 pack into 0x030201.
    Write(percent, "BVQT_OVCP_AB_QXTELO\n2\n0 1 2 3\n100 4 5 6\n");
    Driver().Click(QStringLiteral("Ctl1140"));
    Driver().ChooseFile(QString::fromStdString(percent));
    Run([&](GridColourToolDialog& dialog) {
        const auto stops = Stops(dialog);
        ASSERT_EQ(stops.size(), 2u);
        EXPECT_FLOAT_EQ(stops[0].value, 0);
        EXPECT_EQ(stops[0].colour, 0x030201u);
        EXPECT_FLOAT_EQ(stops[1].value, 1000);
    });
}

TEST_F(ColourTool, AnEmptyProfileClearsAndOkRefusesIt) {
    const std::string empty = File("empty.ocp");
    // A count of zero is a valid file, unlike the malformed ones above, so it loads without a
    // message and removes both stops. The refusal comes only when the dialog is accepted.
    Write(empty, "BVQT_OVCP_AA_QxTeLo\r\n0\r\n");
    Driver().Click(QStringLiteral("Ctl1140"));
    Driver().ChooseFile(QString::fromStdString(empty));
    Driver().Click(QStringLiteral("Ctl1"));
    Driver().Answer(win::IDOK, QStringLiteral("Please enter at least one colour inflection point."));
    // The check runs after the message has been answered, so seeing the dialog visible proves that
    // the refused OK did not close it. The mrCancel result comes from the cancelling click that
    // Run adds.
    EXPECT_EQ(Run([](GridColourToolDialog& dialog) { EXPECT_TRUE(dialog.isVisible()); }),
              forms::mrCancel);
}

// Path of the numbered key that holds one profile. Numbers start at 1 and belong to the key, not
// to the position in the list.
std::string Key(unsigned n) {
    return std::string(hue::kProfilesKey) + "\\profile" + std::to_string(n);
}

TEST_F(ColourTool, AddWritesAProfileAndRemoveDeletesIt) {
    Driver().Click(QStringLiteral("Ctl1021"));
    Driver().Set(QStringLiteral("Ctl1025"), QStringLiteral("A"));
    Driver().Click(QStringLiteral("Ctl1"));
    Run();
    std::string text;
    ASSERT_TRUE(win::RegReadString(Key(1), "name", &text));
    EXPECT_EQ(text, "A");
    ASSERT_TRUE(win::RegReadString(Key(1), "type", &text));
    EXPECT_EQ(text, "value");
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(win::RegReadBinary(Key(1), "entries", &bytes));
    // The count is stored as four bytes, lowest first, so two stops give 2, 0, 0, 0. The values
    // and colours that follow are numbered from 1, not from 0.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{2, 0, 0, 0}));
    for (const char* name : {"value1", "colour1", "value2", "colour2"}) {
        ASSERT_TRUE(win::RegReadBinary(Key(1), name, &bytes)) << name;
        EXPECT_EQ(bytes.size(), 4u);
    }
    ASSERT_TRUE(win::RegReadBinary(Key(1), "value2", &bytes));
    float value = 0;
    // The stored bytes are the raw float, copied out rather than read through a cast pointer
    // because a byte buffer promises no float alignment.
    std::memcpy(&value, bytes.data(), 4);
    EXPECT_FLOAT_EQ(value, 250.5f);

    // "a" is another profile; "A" again with No keeps the Add Profile dialog open.
    Driver().Click(QStringLiteral("Ctl1021"));
    Driver().Set(QStringLiteral("Ctl1025"), QStringLiteral("a"));
    Driver().Click(QStringLiteral("Ctl1"));
    Driver().Click(QStringLiteral("Ctl1021"));
    Driver().Set(QStringLiteral("Ctl1025"), QStringLiteral("A"));
    Driver().Click(QStringLiteral("Ctl1"));
    Driver().Answer(win::IDNO, QStringLiteral("Overwrite profile A?"));
    Driver().Run([](forms::TForm& form) {
        EXPECT_EQ(form.objectName(), QStringLiteral("AddProfileDialog"));
    });
    // Closes the Add Profile dialog that the answer No left open. The check and the second such
    // click, both queued by Run, then reach the main dialog.
    Driver().Click(QStringLiteral("Ctl2"));
    Run([](GridColourToolDialog& dialog) {
        EXPECT_EQ(dialog.Ctl1023->Items(), (QStringList{"A", "a"}));
    });
    win::HKEY key = nullptr;
    // Names are compared with case, so "a" took number 2. The declined overwrite must write
    // nothing, and a third key would show that it had been added as a new profile.
    EXPECT_NE(win::RegOpenKeyEx(win::HKEY_LOCAL_MACHINE, Key(3), &key), 0);

    Driver().Set(QStringLiteral("Ctl1023"), QStringLiteral("A"));
    // Removal works on the profile chosen in the list, so the selection has to come first.
    // Afterwards the proposed name is empty again.
    Driver().Click(QStringLiteral("Ctl1022"));
    Run([](GridColourToolDialog& dialog) {
        EXPECT_EQ(dialog.Ctl1023->Count(), 1);
        EXPECT_EQ(dialog.ProposedName(), "");
    });
    EXPECT_NE(win::RegOpenKeyEx(win::HKEY_LOCAL_MACHINE, Key(1), &key), 0);
    // Removing number 1 does not renumber the rest: "a" keeps key 2. A result of 0 means the key
    // was opened, so the handle closed below is the one from this call.
    EXPECT_EQ(win::RegOpenKeyEx(win::HKEY_LOCAL_MACHINE, Key(2), &key), 0);
    win::RegCloseKey(key);
}

// Writes a one-stop percentage profile straight into the registry, bypassing the dialog, so that
// tests can shape the subkey name and leave out the type. Without the type the listing must treat
// the profile as unreadable.
void WriteProfile(const std::string& subkey, const char* name, bool withType) {
    const std::string path = std::string(hue::kProfilesKey) + "\\" + subkey;
    win::RegWriteString(path, "name", name);
    if (withType)
        win::RegWriteString(path, "type", "percent");
    win::RegWriteBinary(path, "entries", {1, 0, 0, 0});
    win::RegWriteBinary(path, "value1", {0, 0, 0x20, 0x42});  // 40.0f
    // The same packing as in the dialog's colours, lowest byte first: 0xFF, 0, 0, 0 is 0x000000FF,
    // pure red.
    win::RegWriteBinary(path, "colour1", {0xFF, 0, 0, 0});
}

TEST_F(ColourTool, ListingSkipsUnreadableProfilesAndTakesEitherCase) {
    WriteProfile("profile1", "First", true);
    WriteProfile("profile2", "Broken", false);
    // Differs in two ways at once: a capital P, and a number that leaves 3 to 6 unused. Listing
    // must neither insist on lower case nor stop at the first gap. The key "other" has a complete
    // profile but no matching name, so it is left out.
    WriteProfile("Profile7", "Seventh", true);
    WriteProfile("other", "Other", true);
    // Choosing a name applies the profile at once. Its single stop replaces the two from the
    // fixture, and its 40 percent is converted to a value through the histogram.
    Driver().Set(QStringLiteral("Ctl1023"), QStringLiteral("Seventh"));
    Run([](GridColourToolDialog& dialog) {
        EXPECT_EQ(dialog.Ctl1023->Items(), (QStringList{"First", "Seventh"}));
        EXPECT_EQ(dialog.ProposedName(), "Seventh");
        const auto stops = Stops(dialog);
        ASSERT_EQ(stops.size(), 1u);
        EXPECT_NEAR(stops[0].value, 400, 0.1);  // 40th percentile of an even histogram
        EXPECT_EQ(stops[0].colour, 0xFFu);
    });
}

TEST_F(ColourTool, ReliefControlsFollowAvailabilityAndTheBox) {
    state_.reliefAvailable = 0;
    state_.reliefOn = 0;
    Run([](GridColourToolDialog& dialog) {
        EXPECT_FALSE(dialog.Ctl1000->isEnabled());
        EXPECT_FALSE(dialog.Ctl1005->isEnabled());
    });
    state_.reliefAvailable = 1;
    // Built here rather than by Run because the checks sit between the Set steps and need the
    // dialog while those are being queued.
    GridColourToolDialog dialog(nullptr, state_, 65535);
    // With relief available, Ctl1005 is enabled on opening even though reliefOn is still 0. It
    // follows the box only once the box is changed, as the next two checks show.
    Driver().Run([&](forms::TForm&) { EXPECT_TRUE(dialog.Ctl1005->isEnabled()); });
    Driver().Set(QStringLiteral("Ctl1000"), QStringLiteral("1"));
    Driver().Run([&](forms::TForm&) { EXPECT_TRUE(dialog.Ctl1005->isEnabled()); });
    Driver().Set(QStringLiteral("Ctl1000"), QStringLiteral("0"));
    Driver().Run([&](forms::TForm&) { EXPECT_FALSE(dialog.Ctl1005->isEnabled()); });
    Driver().Click(QStringLiteral("Ctl2"));
    dialog.ShowModal();
}

TEST_F(ColourTool, ReliefPropertiesCheckTheirRanges) {
    Driver().Click(QStringLiteral("Ctl1005"));
    Driver().Set(QStringLiteral("Ctl1006"), QStringLiteral("360"));
    Driver().Click(QStringLiteral("Ctl1"));
    // 360 is one past the largest azimuth. After each refusal the properties dialog stays open, so
    // the following Set steps correct the field in the same window.
    Driver().Answer(win::IDOK, QStringLiteral("Please enter a number between 0 and 359."));
    Driver().Set(QStringLiteral("Ctl1006"), QStringLiteral("90"));
    // 2.5 lies within 0 to 255 but is not whole, so it tests the integer rule and not the range.
    Driver().Set(QStringLiteral("Ctl1008"), QStringLiteral("2.5"));
    Driver().Click(QStringLiteral("Ctl1"));
    Driver().Answer(win::IDOK, QStringLiteral("Please enter an integer between 0 and 255."));
    Driver().Set(QStringLiteral("Ctl1008"), QStringLiteral("40"));
    Driver().Click(QStringLiteral("Ctl1"));
    Driver().Set(QStringLiteral("Ctl1000"), QStringLiteral("1"));
    // The Ctl1 click two steps earlier closed the properties dialog; this one accepts the main
    // dialog.
    Driver().Click(QStringLiteral("Ctl1"));
    GridColourToolDialog dialog(nullptr, state_, 65535);
    ASSERT_EQ(dialog.ShowModal(), forms::mrOk);
    // A copy of the starting state, where the azimuth is 45, so the 90 found below can only have
    // come from TakeResults.
    hue::EditState after = state_;
    dialog.TakeResults(after);
    EXPECT_EQ(after.reliefOn, 1);
    EXPECT_EQ(after.azimuth, 90);
    EXPECT_EQ(after.contrast, 40);
}

TEST_F(ColourTool, LegendCallsTheDeskLibraryWhenItIsLoaded) {
    Driver().Click(QStringLiteral("Ctl1015"));
    Run();  // without ovdesk: nothing
    // The double stands in for the library as long as it is in scope. The dialog must look the
    // library up when the button is pressed, and exactly one call is expected, from the second
    // run.
    ModuleDouble desk("ovdesk.dll");
    Driver().Click(QStringLiteral("Ctl1015"));
    Run();
    EXPECT_EQ(desk.Count("OvDrawLegend"), 1);
}

TEST_F(ColourTool, JapaneseLayoutLacksTheProfileListAndRevert) {
    forms::TTranslationDictionary& dictionary = hue::HueDictionary();
    ASSERT_TRUE(dictionary.LoadFile(OV_SOURCE_DIR "/hue/data/ovhue.ja.dict"));
    // The dictionary is shared by the whole process, so the language is set back to English at the
    // end, or later tests would meet Japanese texts.
    dictionary.SetLanguage(forms::LANG_JAPANESE);
    {
        // Has to exist before the dialog is built, and so encloses the whole run.
        hue::DictionaryScope texts;
        Run([](GridColourToolDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("ｸﾞﾘｯﾄﾞｶﾗｰﾂｰﾙ"));
            EXPECT_EQ(dialog.Ctl1020->text(), QStringLiteral("色反転"));
            for (QWidget* lacking : std::initializer_list<QWidget*>{
                     dialog.Ctl1021, dialog.Ctl1022, dialog.Ctl1023, dialog.Ctl1026, dialog.Ctl1030})
                EXPECT_TRUE(lacking->isHidden()) << lacking->objectName().toStdString();
            EXPECT_FALSE(dialog.Ctl1140->isHidden());
        });
    }
    dictionary.SetLanguage(forms::LANG_ENGLISH);
}

TEST_F(ColourTool, AltCAndTabReachTheStopList) {
    Run([](GridColourToolDialog& dialog) {
        QWidget* list = dialog.ColourTool1->StopList();
        auto press = [](QWidget* to, int key, Qt::KeyboardModifiers modifiers) {
            // Events go straight to the named widget and are handled before sendEvent returns, so
            // the focus can be checked on the next line. Qt reports Shift+Tab as its own key,
            // Backtab, with Shift held.
            QKeyEvent event(QEvent::KeyPress, key, modifiers);
            QApplication::sendEvent(to, &event);
        };
        auto focused = [&](QWidget* expected) {
            // Offscreen windows are not active; the widget the dialog gave the focus to is.
            EXPECT_EQ(dialog.focusWidget(), expected);
        };
        press(dialog.Ctl1020, Qt::Key_C, Qt::AltModifier);
        focused(list);
        // The order walked here is Ctl1142, the colour control, its stop list, then Ctl1000. The
        // list is a stop of its own inside the control, so going backwards passes through both.
        press(list, Qt::Key_Tab, Qt::NoModifier);
        focused(dialog.Ctl1000);
        press(dialog.Ctl1000, Qt::Key_Backtab, Qt::ShiftModifier);
        focused(list);
        press(list, Qt::Key_Backtab, Qt::ShiftModifier);
        focused(dialog.ColourTool1);
        press(dialog.ColourTool1, Qt::Key_Backtab, Qt::ShiftModifier);
        focused(dialog.Ctl1142);
        press(dialog.Ctl1142, Qt::Key_Tab, Qt::NoModifier);
        focused(dialog.ColourTool1);
    });
}

// The help pages beside the library: "<file without extension>/<topic>.html".
void HelpPage(const std::string& file, int topic) {
    namespace fs = std::filesystem;
    const fs::path path(file);
    fs::create_directories(path.parent_path() / path.stem());
    std::ofstream(file) << "help";
    std::ofstream((path.parent_path() / path.stem() / (std::to_string(topic) + ".html")).string())
        << "topic";
}

TEST_F(ColourTool, HelpAndF1OpenTheirTopics) {
    const std::string opener = File("open");
    // Stands in for the system's opener: each call appends its argument as one line, so the file
    // keeps both the pages opened and their order. It needs the execute permission set below to
    // run.
    Write(opener, "#!/bin/sh\necho \"$1\" >> " + File("opened") + "\n");
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    setenv("OVRELLE_SHELL_OPEN", opener.c_str(), 1);
    const std::string library = hue::LibraryDirectory();
    HelpPage(library + "Help/ql.chm", 47);
    HelpPage(library + "ovhelp/ov.chm", 60212);
    // The file that F1 opens is put together from these two registry values, folder and name,
    // while the Ctl1142 button leads to the page under "Help".
    win::RegWriteString("software\\brivane\\ovrelle", "HELP", "ov.chm");
    win::RegWriteString("software\\brivane\\ovrelle", "HELPDIR", "ovhelp");
    Driver().Click(QStringLiteral("Ctl1142"));
    Run([](GridColourToolDialog& dialog) {
        // F1 is sent to the focused widget, as the keyboard would do, and to the dialog itself
        // when nothing has the focus.
        QWidget* to = dialog.focusWidget() ? dialog.focusWidget() : &dialog;
        QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(to, &f1);
    });
    unsetenv("OVRELLE_SHELL_OPEN");
    EXPECT_EQ(Read(File("opened")),
              library + "Help/ql/47.html\n" + library + "ovhelp/ov/60212.html\n");
}

TEST_F(ColourTool, ARemovedProfilesEntryIsReusedAndEveryItemAppliesItsOwnProfile) {
    auto add = [](const char* name) {
        Driver().Click(QStringLiteral("Ctl1021"));
        Driver().Set(QStringLiteral("Ctl1025"), QString::fromLatin1(name));
        Driver().Click(QStringLiteral("Ctl1"));
    };
    add("One");
    // Set after the steps are queued but before they are played, so "One" is saved with 20. In the
    // same way "Two" gets 30, and "Three" gets 30 as well because the gradient is not changed
    // again before its run.
    state_.gradient = {{20.f, 0x2}};
    Run();
    add("Two");
    state_.gradient = {{30.f, 0x3}};
    Run();
    add("Three");
    Run();
    Driver().Set(QStringLiteral("Ctl1023"), QStringLiteral("One"));
    Driver().Click(QStringLiteral("Ctl1022"));
    state_.gradient = {{40.f, 0x4}};
    add("Four");
    // Choosing "One" to remove it applied its stops, so "Four" holds them.
    const std::pair<const char*, float> expected[] = {{"Four", 20}, {"Three", 30}, {"Two", 30}};
    for (const auto& [name, value] : expected) {
        Driver().Set(QStringLiteral("Ctl1023"), QString::fromLatin1(name));
        // The steps are only played in the Run below, when the loop variables no longer exist, so
        // name and value are captured as copies. No other dialog is open at that point, which
        // makes the cast to the main dialog valid.
        Driver().Run([&, name = name, value = value](forms::TForm& form) {
            auto& dialog = static_cast<GridColourToolDialog&>(form);
            const auto stops = Stops(dialog);
            ASSERT_FALSE(stops.empty()) << name;
            EXPECT_FLOAT_EQ(stops.back().value, value) << name;
        });
    }
    Run([](GridColourToolDialog& dialog) {
        // The list is not in the order of adding, which was Two, Three, Four. An item's position
        // therefore says nothing about its key, and each item has to find its own profile.
        EXPECT_EQ(dialog.Ctl1023->Items(), (QStringList{"Four", "Three", "Two"}));
    });
}

}  // namespace

namespace {

// The Grid Colour Tool on a display of 256 colours: its gradient window draws through its
// own palette, and a value typed into the stop list's edit comes back from the dialog;
// Enter and Backspace in the edit belong to the edit, not to the dialog or the list.
TEST_F(ColourTool, PaletteDisplayAndTheStopListEditInTheDialog) {
    // The depth must be set before the dialog is built, since the control chooses its drawing path
    // by it. It is a global setting, so it is put back to 0 at the end.
    hue::SetDisplayColourDepth(8);
    Run([](GridColourToolDialog& dialog) {
        hue::SColourControl* control = dialog.ColourTool1;
        EXPECT_TRUE(control->HasPalette());
        EXPECT_EQ(control->BarImageShown().format(), QImage::Format_Indexed8);
        QTableWidget* list = control->StopList();
        // The second row holds the stop at 250.5. The rectangle is in viewport coordinates, so the
        // mouse events go to the viewport and not to the table.
        const QPoint at = list->visualRect(list->model()->index(1, 1)).center();
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, QPointF(at), list->viewport()->mapToGlobal(QPointF(at)),
                              Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(list->viewport(), &event);
        }
        hue::SMyEditData* edit = control->CellEditor();
        ASSERT_TRUE(edit->Editing());
        auto key = [&](int code, const QString& text) {
            QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier, text);
            QApplication::sendEvent(edit, &event);
        };
        // The codes of the digit keys equal their characters, so one value serves as both. Typing
        // replaces the old text, and Backspace then takes off the 5, leaving 300. A count still at
        // 2 shows that the key did not delete a stop.
        for (const QChar c : QStringLiteral("3005"))
            key(c.unicode(), QString(c));
        key(Qt::Key_Backspace, QString());
        EXPECT_EQ(edit->text(), QStringLiteral("300"));
        EXPECT_EQ(control->Count(), 2);
        // Enter commits 300 to the second stop and ends there: the dialog stays open and the stop
        // keeps its colour.
        key(Qt::Key_Return, QString());
        EXPECT_TRUE(dialog.isVisible());
        const auto stops = Stops(dialog);
        ASSERT_EQ(stops.size(), 2u);
        EXPECT_NEAR(stops[1].value, 300, 1e-3);
        EXPECT_EQ(stops[1].colour, 0x0000FFFFu);
    });
    hue::SetDisplayColourDepth(0);
}

}  // namespace
