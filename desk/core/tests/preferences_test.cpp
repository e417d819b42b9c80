// The Preferences window through callPreferences and the forms driver: the defaults of an
// empty registry, what OK stores and a restart reads back, Cancel, refused numbers, and the
// colour profiles imported from files and removed.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "desk_state.h"
#include "grid_manager_form.h"
#include "ovforms/modal_driver.h"
#include "ovwin/message_box.h"
#include "ovwin/registry.h"
#include "preferences_form.h"
#include "started_desk.h"

using namespace desktest;

namespace {

// The driver is one object for the whole process. Tests queue their steps first and then call
// callPreferences, which opens the modal window; the steps are played in order while it is open.
forms::ModalDriver &Driver() {
    return forms::ModalDriver::Instance();
}

// The start value is one that no test expects, so a missing value fails twice: here and in the
// caller's comparison. EXPECT is used because ASSERT cannot stand in a function that returns a
// value.
uint32_t StoredDWord(const char *name) {
    uint32_t v = 0xdeadbeef;
    EXPECT_TRUE(win::RegReadDWord(ovdesk::kPreferencesKey, name, &v)) << name;
    return v;
}

// Reals are kept as the eight raw bytes of a double. Data of another length is not copied and
// leaves -1.
double StoredReal(const char *name) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(win::RegReadBinary(ovdesk::kPreferencesKey, name, &bytes)) << name;
    double v = -1;
    if (bytes.size() == sizeof v)
        std::memcpy(&v, bytes.data(), sizeof v);
    return v;
}

QSize Screen() {
    return QGuiApplication::primaryScreen()->geometry().size();
}

class Preferences : public StartedDesk {
protected:
    // Asks the desk at each call, so it gives the current window after a Restart. A reference
    // taken earlier must not be used across one.
    ovdesk::TPreferences &Form() { return *ovdesk::Desk().Preferences.Get(); }
    void Restart() {
        // Stops and starts the library on the same host without touching the registry, so what the
        // new start shows was read from the store.
        clearDll();
        ASSERT_EQ(initDll(ovhost::Host::kCheckValue, 1, &recording), 0) << messages.Joined();
    }
    void TearDown() override {
        // A step left in the shared driver would be played in the next test's window, so an unused
        // step fails the test that queued it.
        EXPECT_TRUE(Driver().TakeFailures().isEmpty());
        EXPECT_EQ(Driver().Pending(), 0u);
        StartedDesk::TearDown();
    }
};

TEST_F(Preferences, AnEmptyRegistryGivesTheDefaults) {
    // The checks sit in a queued function. Without this flag the test would pass even if the
    // function never ran.
    bool shown = false;
    Driver().Run([&](forms::TForm &form) {
        shown = true;
        EXPECT_EQ(form.Caption(), "Preferences");
        EXPECT_EQ(form.HelpContext(), 24000);
        auto &p = static_cast<ovdesk::TPreferences &>(form);
        for (forms::TCheckBox *box : {p.GI1, p.GI2, p.GM1, p.GM2, p.Docked})
            EXPECT_FALSE(box->Checked()) << box->objectName().toStdString();
        EXPECT_EQ(p.DecimalPlacesEdit->Text(), "4");
        EXPECT_EQ(p.SamplesEdit->Text(), "100");
        EXPECT_EQ(p.CrossUnitCombo->Text(), "Meters");
        EXPECT_EQ(p.CrossUnitCombo->Count(), 13);
    });
    // The queue has to end with a click that closes the window, because callPreferences returns
    // only then.
    Driver().Click("CancelButton");
    callPreferences();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(messages.Texts().empty()) << messages.Joined();
    EXPECT_EQ(ovdesk::Desk().DecimalPlaces, 4);
    // The Grid Manager's top-left corner at the centre of the screen.
    EXPECT_EQ(ovdesk::Desk().GridManager->pos(),
              QPoint(Screen().width() / 2, Screen().height() / 2));
}

// The check runs in two halves: first the stored values and the desk's copy after OK, then a
// restart that must rebuild the same state from the registry.
TEST_F(Preferences, OKStoresTheValuesAndARestartReadsThemBack) {
    for (const char *box : {"GI1", "GI2", "GM1", "GM2", "Docked"})
        Driver().Set(box, "1");
    Driver().Set("DecimalPlacesEdit", "7");
    Driver().Set("SamplesEdit", "250");
    Driver().Set("CrossUnitCombo", "Nautical Miles");
    Driver().Click("OKButton");
    // OK stores the Grid Manager's position along with the fields, so the window is moved before
    // the dialog opens.
    ovdesk::Desk().GridManager->move(30, 40);
    callPreferences();
    EXPECT_TRUE(messages.Texts().empty()) << messages.Joined();
    EXPECT_EQ(ovdesk::Desk().DecimalPlaces, 7);
    EXPECT_EQ(StoredDWord("DEC"), 7u);
    EXPECT_EQ(StoredReal("Cross"), 250.0);
    // The unit is stored as its zero-based place in the list of 13, not as text, so 0 to 12 are
    // valid numbers.
    EXPECT_EQ(StoredDWord("CrossUnit"), 9u);
    EXPECT_EQ(StoredDWord("GI1"), 1u);
    // GMT holds the top and GML the left edge: move(30, 40) gives GML 30 and GMT 40.
    EXPECT_EQ(StoredDWord("GMT"), 40u);
    EXPECT_EQ(StoredDWord("GML"), 30u);

    Restart();
    // Fetched after the restart, since this is the new window and not the one the driver filled
    // in.
    ovdesk::TPreferences &p = Form();
    for (forms::TCheckBox *box : {p.GI1, p.GI2, p.GM1, p.GM2, p.Docked})
        EXPECT_TRUE(box->Checked()) << box->objectName().toStdString();
    EXPECT_EQ(p.DecimalPlaces(), 7);
    EXPECT_EQ(p.CrossSamples(), 250);
    EXPECT_EQ(p.CrossUnitCombo->Text(), "Nautical Miles");
    EXPECT_EQ(ovdesk::Desk().DecimalPlaces, 7);
    EXPECT_EQ(ovdesk::Desk().GridManager->pos(), QPoint(30, 40));
}

TEST_F(Preferences, CancelPutsBackTheStoredValuesAndTheGridManagersPlace) {
    // The first round, closed with OK, stores the position 60, 50 and the default values. That is
    // the state the later Cancel has to return to.
    ovdesk::Desk().GridManager->move(60, 50);
    Driver().Click("OKButton");
    callPreferences();
    // This move happens before the dialog opens again, and Cancel still takes the Grid Manager
    // back to the stored place, not to 200, 210.
    ovdesk::Desk().GridManager->move(200, 210);
    Driver().Set("GM1", "1");
    Driver().Set("DecimalPlacesEdit", "2");
    Driver().Click("CancelButton");
    callPreferences();
    EXPECT_FALSE(Form().GM1->Checked());
    EXPECT_EQ(Form().DecimalPlaces(), 4);
    EXPECT_EQ(ovdesk::Desk().DecimalPlaces, 4);
    EXPECT_EQ(ovdesk::Desk().GridManager->pos(), QPoint(60, 50));
    EXPECT_EQ(StoredDWord("GM1"), 0u);
    EXPECT_EQ(StoredDWord("DEC"), 4u);
}

// Each number lies outside its range: a top edge below the screen, a left edge of -3 stored as
// 4294967293, unit 13 in a list that ends at 12, and 15 decimals where 14 is the limit. The values
// are read at the start, hence the Restart.
TEST_F(Preferences, StoredValuesOutOfRangeGiveTheDefaults) {
    win::RegWriteDWord(ovdesk::kPreferencesKey, "GMT", uint32_t(Screen().height() + 5));
    win::RegWriteDWord(ovdesk::kPreferencesKey, "GML", uint32_t(-3));
    win::RegWriteDWord(ovdesk::kPreferencesKey, "CrossUnit", 13);
    win::RegWriteDWord(ovdesk::kPreferencesKey, "DEC", 15);
    Restart();
    EXPECT_EQ(Form().CrossUnitCombo->Text(), "Meters");
    EXPECT_EQ(Form().DecimalPlaces(), 4);
    EXPECT_EQ(ovdesk::Desk().GridManager->pos(),
              QPoint(Screen().width() / 2, Screen().height() / 2));
}

// One wrong entry: the field, what is typed, the text the field must show after losing the focus,
// and the message.
struct Refusal {
    const char *control;
    const char *typed;
    const char *kept;
    const char *message; // empty: the key filter keeps the text as it was
};

// Two guards are covered. Numbers outside the range are typed in full and refused when the field
// is left, with a message; a lone sign or point is stopped by the key filter without one.
TEST_F(Preferences, NumbersOutOfRangeOrNotWholeAreRefused) {
    const Refusal cases[] = {
        {"DecimalPlacesEdit", "15", "4", "Value cannot be greater than 14 or smaller than 0."},
        {"SamplesEdit", "2001", "100", "Value cannot be greater than 2000 or smaller than 1."},
        {"SamplesEdit", "0", "100", "Value cannot be greater than 2000 or smaller than 1."},
        {"DecimalPlacesEdit", "-", "4", ""},
        {"SamplesEdit", ".", "100", ""},
    };
    for (const Refusal &c : cases) {
        SCOPED_TRACE(std::string(c.control) + " " + c.typed);
        messages.Clear();
        QString text;
        // The text is typed and not set, because the last two cases depend on the filter that sees
        // the keys.
        Driver().Type(c.control, QString(c.typed));
        Driver().Run([&](forms::TForm &form) {
            auto &p = static_cast<ovdesk::TPreferences &>(form);
            // Leaving the field is what checks it.
            p.GI1->setFocus(Qt::OtherFocusReason);
            // Read after the focus has moved, when the check has already put the old value back.
            // The local text is filled by reference and stays alive until callPreferences returns.
            text = form.findChild<forms::TDoubleEdit *>(c.control)->Text();
        });
        Driver().Click("OKButton");
        callPreferences();
        EXPECT_EQ(text, c.kept);
        if (*c.message)
            ASSERT_EQ(messages.Texts(), std::vector<std::string>{c.message});
        else
            EXPECT_TRUE(messages.Texts().empty()) << messages.Joined();
        // OK still closes the window and stores the kept values, so a refused entry never reaches
        // the registry.
        EXPECT_EQ(StoredDWord("DEC"), 4u);
        EXPECT_EQ(StoredReal("Cross"), 100.0);
    }
}

// Each profile is a subkey, Profile1, Profile2 and so on; the value DefaultName beside them holds
// the name of one such subkey.
constexpr char kProfiles[] = "Software\\Brivane\\Ovrelle\\GRD Profiles";

std::string ProfileKey(const std::string &subKey) {
    return std::string(kProfiles) + "\\" + subKey;
}

// Reports a missing value as a failure, so it is not suited to checking that something is absent.
std::vector<uint8_t> Stored(const std::string &key, const char *name) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(win::RegReadBinary(key, name, &bytes)) << key << " " << name;
    return bytes;
}

// Gives the bytes of the value as they lie in memory. The type of the argument sets the length:
// 250.5f gives four bytes, while 250.5 would give eight and not match a stored float.
template <class T> std::vector<uint8_t> BytesOf(T value) {
    std::vector<uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// The result of the read is ignored on purpose of the callers here: a missing value gives an empty
// text, which is how the tests see that a profile does not exist.
std::string Text(const std::string &key, const char *name) {
    std::string text;
    win::RegReadString(key, name, &text);
    return text;
}

// Uses the window twice. The first round imports two good files and a foreign one; the second
// picks a profile, removes both and leaves with Cancel.
TEST_F(Preferences, ImportedProfilesBecomeTheDefaultAndRemovingOneLeavesTheDefaultName) {
    TempDir dir;
    // A profile file has a first line that tells its kind, a count, and then one line per entry
    // with the value and red, green and blue. This one ends its lines with CR LF and the next with
    // LF alone, so both endings are covered.
    WriteText(dir / "terrain.ocp", "BVQT_OVCP_AA_QxTeLo\r\n2\r\n10.000000 0 0 255\r\n"
                                   "250.500000 255 255 0\r\n");
    WriteText(dir / "share.ocp", "BVQT_OVCP_AB_QXTELO\n1\n50.000000 1 2 3\n");
    WriteText(dir / "other.ocp", "something else\n1\n");
    // Snapshots of the window taken while it is open: index 0 before the first action and index 1
    // after the last.
    std::vector<QStringList> lists;
    std::vector<bool> enabled;
    auto look = [&](forms::TForm &form) {
        auto &p = static_cast<ovdesk::TPreferences &>(form);
        lists.push_back(p.ProfileCombo->Items());
        // One flag for both controls: it is true only when the list and the Remove button are
        // enabled together.
        enabled.push_back(p.ProfileCombo->isEnabled() && p.RemoveButton->isEnabled());
    };
    Driver().Run(look);
    Driver().Click("AddButton");
    // The Add button opens a file dialog, so each click must be followed at once by the step that
    // answers it.
    Driver().ChooseFile(QString::fromStdString(dir / "terrain.ocp"));
    Driver().Click("AddButton");
    Driver().ChooseFile(QString::fromStdString(dir / "share.ocp"));
    Driver().Click("AddButton");
    Driver().ChooseFile(QString::fromStdString(dir / "other.ocp"));
    Driver().Run(look);
    Driver().Click("OKButton");
    callPreferences();
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_TRUE(lists[0].isEmpty());
    EXPECT_FALSE(enabled[0]);
    EXPECT_EQ(lists[1], QStringList({"terrain.ocp", "share.ocp"}));
    EXPECT_TRUE(enabled[1]);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Not a Ovrelle Colour Profile"});
    EXPECT_EQ(ovdesk::Desk().LastDirectory, dir.Path());
    // The refused file leaves no third profile behind, only its message.
    EXPECT_EQ(Text(ProfileKey("Profile3"), "Name"), "");

    const std::string first = ProfileKey("Profile1"), second = ProfileKey("Profile2");
    EXPECT_EQ(Text(first, "Name"), "terrain.ocp");
    EXPECT_EQ(Text(first, "Type"), "Value");
    EXPECT_EQ(Stored(first, "Entries"), BytesOf(uint32_t(2)));
    EXPECT_EQ(Stored(first, "Value2"), BytesOf(250.5f));
    // Colours are stored with red in the lowest byte: 0 0 255 becomes 0xff0000, 255 255 0 becomes
    // 0x00ffff, and 1 2 3 below becomes 0x030201.
    EXPECT_EQ(Stored(first, "Colour1"), BytesOf(uint32_t(0xff0000)));
    EXPECT_EQ(Stored(first, "Colour2"), BytesOf(uint32_t(0x00ffff)));
    EXPECT_EQ(Text(second, "Type"), "Percent");
    EXPECT_EQ(Stored(second, "Colour1"), BytesOf(uint32_t(0x030201)));
    // The import that succeeded last is the default, here the second file.
    EXPECT_EQ(Text(kProfiles, "DefaultName"), "Profile2");

    // Choosing a profile makes it the default; removing the current one leaves the name.
    messages.Clear();
    // The second round indexes the snapshots from 0 again.
    lists.clear();
    enabled.clear();
    Driver().Set("ProfileCombo", "terrain.ocp");
    // Read while the window is still open: choosing a profile writes the default name at once and
    // does not wait for OK.
    Driver().Run([&](forms::TForm &) { EXPECT_EQ(Text(kProfiles, "DefaultName"), "Profile1"); });
    // The first Remove takes the chosen terrain.ocp and leaves share.ocp; the second empties the
    // list, which disables both controls.
    Driver().Click("RemoveButton");
    Driver().Run(look);
    Driver().Click("RemoveButton");
    Driver().Run(look);
    Driver().Click("CancelButton");
    callPreferences();
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0], QStringList({"share.ocp"}));
    EXPECT_TRUE(enabled[0]);
    EXPECT_TRUE(lists[1].isEmpty());
    EXPECT_FALSE(enabled[1]);
    // Cancel does not undo the removals, and the default name still says Profile1 although that
    // profile is gone.
    EXPECT_EQ(Text(kProfiles, "DefaultName"), "Profile1");
    EXPECT_EQ(Text(first, "Name"), "");
    EXPECT_EQ(Text(second, "Name"), "");
    EXPECT_TRUE(messages.Texts().empty()) << messages.Joined();
}

// Counts the rewrites of the registry store: each one is a rename into place. The temporary
// files' creations are watched too, so that no two renames queue next to each other, which the
// kernel may merge into one event.
class StoreRewrites {
public:
    StoreRewrites() {
        // The watch is set on the directory, since a rename replaces the store and a watch on the
        // file itself would stay with the old one. The file name is kept to tell the store from
        // its neighbours.
        std::filesystem::path store = win::RegistryStorePath();
        name_ = store.filename().string();
        // Non-blocking, so that the read in Take fails when no event is left; otherwise it would
        // wait for the next one and hang the test.
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0)
            inotify_add_watch(fd_, store.parent_path().c_str(), IN_MOVED_TO | IN_CREATE);
    }
    ~StoreRewrites() {
        if (fd_ >= 0)
            close(fd_);
    }
    bool Works() const { return fd_ >= 0; }
    // Returns the rewrites since the previous call and empties the queue, so successive calls
    // count separate steps.
    int Take() {
        int count = 0;
        // The bytes are read as inotify_event structures, so the buffer needs their alignment.
        alignas(struct inotify_event) char buffer[16384];
        ssize_t got;
        while ((got = read(fd_, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + at);
                // Creation events are read and passed over; only a rename onto the store's own
                // name counts. An event with length 0 carries no name to compare.
                if ((event->mask & IN_MOVED_TO) && event->len > 0 && name_ == event->name)
                    ++count;
                // Events vary in size: the fixed header is followed by len bytes of name with its
                // padding.
                at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
            }
        }
        return count;
    }

private:
    int fd_ = -1;
    std::string name_;
};

std::string StoreFile() {
    std::ifstream in(win::RegistryStorePath(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A profile of 250 entries writes several hundred values, yet it must cost one rewrite of the
// store. The cut-off file and the save on OK are held to the same rule.
TEST_F(Preferences, AnImportAndASaveAreEachOneRewriteOfTheStore) {
    TempDir dir;
    // Line n holds n * 4 + 0.5 and the colour n, 0, 255 - n: the first is 4.5 with 1 0 254, the
    // last 1000.5 with 250 0 5.
    std::string ramp = "BVQT_OVCP_AA_QxTeLo\n250\n";
    for (int n = 1; n <= 250; ++n)
        ramp += std::to_string(n * 4) + ".5 " + std::to_string(n) + " 0 " +
                std::to_string(255 - n) + "\n";
    WriteText(dir / "ramp.ocp", ramp);
    // The count promises five entries but only two follow, which makes the import run into the end
    // of the file.
    WriteText(dir / "cut.ocp", "BVQT_OVCP_AB_QXTELO\n5\n10 1 2 3\n20 4 5 6\n");
    StoreRewrites rewrites;
    ASSERT_TRUE(rewrites.Works());
    // Drops whatever is already queued, so the counting starts from zero.
    rewrites.Take();

    // The message of the cut-off file comes once its entries are in the store.
    std::string storeAtMessage;
    // Takes the place of the hook that was set before, so the text is caught here. The store has
    // to be read inside the hook, because only there can the order of writing and message be seen.
    win::MessageBoxHook previous = win::SetMessageBoxHook(
        [&](void *, const std::string &text, const std::string &, unsigned type) {
            storeAtMessage = text + "\n" + StoreFile();
            return win::DefaultMessageBoxAnswer(type);
        });
    std::vector<int> counted;
    // Queued after each import, so the first two numbers belong to one import each; the call after
    // the window has closed counts the save.
    auto count = [&](forms::TForm &) { counted.push_back(rewrites.Take()); };
    Driver().Click("AddButton");
    Driver().ChooseFile(QString::fromStdString(dir / "ramp.ocp"));
    Driver().Run(count);
    Driver().Click("AddButton");
    Driver().ChooseFile(QString::fromStdString(dir / "cut.ocp"));
    Driver().Run(count);
    Driver().Click("OKButton");
    callPreferences();
    // Put back before the test ends, because the hook refers to local variables.
    win::SetMessageBoxHook(std::move(previous));
    counted.push_back(rewrites.Take());
    EXPECT_EQ(counted, std::vector<int>({1, 1, 1}));

    const std::string first = ProfileKey("Profile1"), second = ProfileKey("Profile2");
    EXPECT_EQ(Stored(first, "Entries"), BytesOf(uint32_t(250)));
    EXPECT_EQ(Stored(first, "Value1"), BytesOf(4.5f));
    EXPECT_EQ(Stored(first, "Value250"), BytesOf(1000.5f));
    // 250 + 5 * 65536 = 327930: red 250 in the lowest byte, green 0, blue 5 in the third.
    EXPECT_EQ(Stored(first, "Colour250"), BytesOf(uint32_t(250 + 5 * 65536)));
    EXPECT_EQ(Text(first, "Type"), "Value");
    // The cut-off import keeps what it read and does not become the default.
    EXPECT_EQ(Text(second, "Name"), "cut.ocp");
    EXPECT_EQ(Stored(second, "Colour2"), BytesOf(uint32_t(0x060504)));
    std::vector<uint8_t> bytes;
    // Called directly because Stored would report the missing third entry as a failure.
    EXPECT_FALSE(win::RegReadBinary(second, "Value3", &bytes));
    EXPECT_EQ(Text(kProfiles, "DefaultName"), "Profile1");
    // rfind with position 0 matches only at the start, so this checks that the text begins with
    // the message; the store's contents follow it.
    EXPECT_EQ(storeAtMessage.rfind("Read beyond end of file\n", 0), 0u) << storeAtMessage;
    EXPECT_NE(storeAtMessage.find("\\Brivane\\Ovrelle\\GRD Profiles\\Profile2]\n"
                                  "\"Name\"=\"cut.ocp\"\n"),
              std::string::npos)
        << storeAtMessage;
    EXPECT_EQ(StoredDWord("DEC"), 4u);
}

} // namespace
