// The About box, the help topics of three tools and the tutorial, through a recording opener
// in place of the desktop's.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "about_form.h"
#include "desk_state.h"
#include "ovforms/modal_driver.h"
#include "ovwin/registry.h"
#include "preferences_form.h"
#include "started_desk.h"

using namespace desktest;

namespace {

// OVRELLE_SHELL_OPEN names a script that writes each target it is given on a line of a log;
// exitCode is what it answers.
class RecordingOpener {
public:
    // The variable is redirected for the object's lifetime, so the opener has to be built before
    // the call under test.
    explicit RecordingOpener(const TempDir &dir, int exitCode = 0)
        : script_(dir / "opener.sh"), log_(dir / "opened.log") {
        // Appending keeps the targets of several calls in call order, and the quotes round $1 keep
        // a path with spaces, such as the tutorial's, whole on one line.
        WriteText(script_, "#!/bin/sh\necho \"$1\" >> \"" + log_ + "\"\nexit " +
                               std::to_string(exitCode) + "\n");
        chmod(script_.c_str(), 0755);
        const char *old = getenv("OVRELLE_SHELL_OPEN");
        // A variable that was set but empty differs from one that was not set; had_ keeps the two
        // apart for the destructor.
        had_ = old != nullptr;
        previous_ = old ? old : "";
        setenv("OVRELLE_SHELL_OPEN", script_.c_str(), 1);
    }
    ~RecordingOpener() {
        if (had_)
            setenv("OVRELLE_SHELL_OPEN", previous_.c_str(), 1);
        else
            unsetenv("OVRELLE_SHELL_OPEN");
    }
    // If the script never ran there is no log, the stream does not open and the result is an empty
    // text.
    std::string Opened() const {
        std::ifstream in(log_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::string script_, log_, previous_;
    bool had_ = false;
};

class Help : public StartedDesk {
protected:
    // Held by the fixture, so it outlives the opener in a test body, whose script and log lie in
    // it.
    TempDir dir;
};

TEST_F(Help, TheToolsAskForTheirTopics) {
    // The preferences name the help file relative to the program directory.
    std::filesystem::create_directories(dir / "help/ovrelle");
    WriteText(dir / "help/ovrelle.chm", "help");
    for (const char *topic : {"100", "335", "370"})
        WriteText(dir / ("help/ovrelle/" + std::string(topic) + ".html"), topic);
    // The temporary directory is written as a path from the program directory, since that is how
    // HelpDir is taken.
    std::string relative = std::filesystem::relative(dir / "help", Fixture("full")).string();
    ASSERT_TRUE(win::RegWriteString(ovdesk::kPreferencesKey, "Help", "ovrelle.chm"));
    ASSERT_TRUE(win::RegWriteString(ovdesk::kPreferencesKey, "HelpDir", relative));
    // The desk is stopped and started again so that the new start runs with the two preferences
    // written above.
    clearDll();
    ASSERT_EQ(initDll(ovhost::Host::kCheckValue, 1, &recording), 0) << messages.Joined();
    RecordingOpener opener(dir);
    EXPECT_EQ(callVoronoiHelp(), 1);
    EXPECT_EQ(callGridCreateHelp(), 1);
    EXPECT_EQ(callDataAggHelp(), 1);
    std::string pages = opener.Opened();
    // The newline in the searched text pins the page name to the end of a logged target.
    EXPECT_NE(pages.find("ovrelle/370.html\n"), std::string::npos) << pages;
    EXPECT_NE(pages.find("ovrelle/100.html\n"), std::string::npos) << pages;
    EXPECT_NE(pages.find("ovrelle/335.html\n"), std::string::npos) << pages;
    EXPECT_LT(pages.find("370"), pages.find("100"));
    EXPECT_TRUE(messages.Texts().empty()) << messages.Joined();
}

TEST_F(Help, TheTutorialGoesToTheOpener) {
    RecordingOpener opener(dir);
    callOVTutorial();
    EXPECT_EQ(opener.Opened(), Fixture("full") + "tutorial/Ovrelle Tutorial.pdf\n");
    EXPECT_TRUE(messages.Texts().empty()) << messages.Joined();
}

TEST_F(Help, ATutorialThatCannotBeOpenedIsNamed) {
    RecordingOpener opener(dir, 2);
    callOVTutorial();
    EXPECT_EQ(messages.Joined(),
              "Unable to open the tutorial " + Fixture("full") + "tutorial/Ovrelle Tutorial.pdf");
}

TEST_F(Help, TheAboutBoxAfterTheSplash) {
    auto &driver = forms::ModalDriver::Instance();
    // The driver is one shared instance; failures left from earlier are dropped here, so the last
    // check counts this test's alone.
    driver.TakeFailures();
    bool okShown = false;
    forms::TBorderStyle border = forms::bsNone;
    driver.Run([&](forms::TForm &form) {
        // For another kind of form the step returns early and okShown stays false, which fails the
        // test below.
        auto *about = dynamic_cast<ovdesk::TovAbout *>(&form);
        if (!about)
            return;
        okShown = about->OKButton->isVisible();
        border = about->BorderStyle();
        EXPECT_EQ(about->BuildLabel->text(), "   Build 3.0.0.019");
    });
    // Both steps are queued before the call, because the box is modal and must be closed from
    // within.
    driver.Click("OKButton");
    callovAbout();
    EXPECT_TRUE(okShown);
    EXPECT_EQ(border, forms::bsDialog);
    EXPECT_TRUE(driver.TakeFailures().isEmpty());
}

} // namespace
