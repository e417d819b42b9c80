// The launcher headless: its links start the installer and hand the release notes and the web
// page to the shell (a recording opener), with the hover sound through a recording player.
#include "ovsetup/install_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// Takes the place of a real player: it keeps the requested names in order and counts the closes,
// while the constructor's flag fixes what Play answers.
class RecordingSound : public ovsetup::SoundPlayer {
public:
    explicit RecordingSound(bool playable) : playable_(playable) {}
    bool Play(const std::string &file) override {
        // The name is kept even when the answer is false, so an empty list proves that Play was
        // not called at all.
        played.push_back(file);
        return playable_;
    }
    void Close() override { ++closed; }
    std::vector<std::string> played;
    int closed = 0;

private:
    bool playable_;
};

// A file that does not exist yet gives an empty text, not an error; WaitFor relies on this to keep
// polling.
std::string ReadAll(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteScript(const std::string &path, const std::string &body) {
    // The temporary stream is closed at the end of this statement, so the script is complete
    // before it is made executable and run.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
}

// A file another process writes: read until it holds something (at most 30 s on a loaded
// machine).
std::string WaitFor(const std::string &path) {
    for (int i = 0; i < 3000; ++i) {
        std::string text = ReadAll(path);
        // The first text found is returned even if more lines are to follow, so this suits logs
        // that get a single line.
        if (!text.empty())
            return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A timeout gives an empty text, which makes the caller's comparison fail instead of hanging
    // the run.
    return {};
}

// Gives each test its own folder with two small scripts in the roles of installer and shell
// opener; what they write to their logs shows what the launcher started.
class Launcher : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        folder_ = dir_.path().toStdString() + "/";
        WriteScript(folder_ + "setup", "echo started > \"" + folder_ + "setup.log\"");
        // Appending keeps one line per request, so two clicked links leave two lines.
        WriteScript(folder_ + "opener", "echo \"$1\" >> \"" + folder_ + "opened.log\"");
        setenv("OVRELLE_SHELL_OPEN", (folder_ + "opener").c_str(), 1);
    }
    // The environment belongs to the whole process, so the variable must not outlast the test.
    void TearDown() override { unsetenv("OVRELLE_SHELL_OPEN"); }

    // The page goes through a real settings file and its reader; only the picture and the players
    // are replaced afterwards. The players are fixture members and so outlive a form local to the
    // test body.
    ovsetup::LauncherSetup Setup(const std::string &webPage) {
        std::ofstream(folder_ + "ovsetup.ini") << "[Setup]\nWebPage=" << webPage << "\n";
        ovsetup::LauncherSetup setup = ovsetup::ReadLauncherSetup(folder_);
        setup.picture = OV_SETUP_DATA "/start.jpg";
        setup.startSound = &start_;
        setup.hoverSound = &hover_;
        return setup;
    }
    static void Move(QWidget *over) {
        QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), over->mapToGlobal(QPointF(3, 3)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // sendEvent delivers before it returns, so a test can check the effect on the next line.
        QApplication::sendEvent(over, &move);
    }
    static void Click(QWidget *on) {
        // A click needs both events. The button state describes the moment after the event, so the
        // left button is held on the press and no longer on the release.
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, QPointF(3, 3), on->mapToGlobal(QPointF(3, 3)), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(on, &event);
        }
    }

    QTemporaryDir dir_;
    std::string folder_;
    RecordingSound start_{true}, hover_{true};
};

TEST_F(Launcher, LinksStartTheInstallerAndOpenNotesAndPage) {
    ovsetup::TFormInstall form(Setup("https://www.example.com/ovrelle"));
    form.Show();
    EXPECT_EQ(form.size(), QSize(617, 332));
    EXPECT_EQ(form.windowTitle(), "Ovrelle");
    EXPECT_EQ(form.FormStyle(), forms::fsStayOnTop);
    ASSERT_FALSE(form.Image1->pixmap().isNull());
    EXPECT_EQ(form.Image1->pixmap().size(), QSize(618, 333));
    EXPECT_EQ(start_.played, std::vector<std::string>{"Sound5.wav"});

    Click(form.Label3);
    EXPECT_EQ(WaitFor(folder_ + "setup.log"), "started\n");
    // Starting the installer takes the form out of stay-on-top but leaves it open.
    EXPECT_EQ(form.FormStyle(), forms::fsNormal);
    EXPECT_TRUE(form.isVisible());

    Click(form.Label1);
    Click(form.Label2);
    std::string opened;
    // WaitFor could return after the first line, so this loop polls until both line ends are
    // there, for up to 3000 rounds of 10 ms.
    for (int i = 0; i < 3000 && std::count(opened.begin(), opened.end(), '\n') < 2; ++i) {
        opened = ReadAll(folder_ + "opened.log");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(opened, folder_ + "readme.txt\nhttps://www.example.com/ovrelle\n");

    Click(form.Label5);
    EXPECT_FALSE(form.isVisible());
    EXPECT_GE(start_.closed, 1);
    EXPECT_GE(hover_.closed, 1);
}

TEST_F(Launcher, OnlyWebAddressesAreOpened) {
    ovsetup::TFormInstall form(Setup("file:///etc/passwd"));
    form.Show();
    Click(form.Label2);
    Click(form.Label1); // a request that is handed on, so the first one had its chance
    // The whole log is compared, so an entry for the file address would fail the test.
    EXPECT_EQ(WaitFor(folder_ + "opened.log"), folder_ + "readme.txt\n");
}

// Two moves over Label1 count as one entry, Label5 makes two, and returning to Label5 by way of
// the form makes three.
TEST_F(Launcher, HoverSoundsOncePerEntry) {
    ovsetup::TFormInstall form(Setup(""));
    form.Show();
    Move(form.Label1);
    Move(form.Label1);
    EXPECT_EQ(hover_.played, std::vector<std::string>{"high1.wav"});
    EXPECT_EQ(form.Label1->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(start_.closed, 1); // the start sound is cut short
    Move(form.Label5);            // straight to another link
    EXPECT_EQ(hover_.played.size(), 2u);
    EXPECT_EQ(form.Label1->palette().color(QPalette::WindowText), QColor(0, 0, 0));
    form.FormMouseMove();
    Move(form.Label5);
    EXPECT_EQ(hover_.played.size(), 3u);
}

TEST_F(Launcher, WithoutTheStartSoundItStaysSilent) {
    RecordingSound silent(false);
    ovsetup::LauncherSetup setup = Setup("");
    // The player is swapped before the form is built from the setup. Its refusal turns sound off
    // for the hover player too, although that one would accept, while the links keep working.
    setup.startSound = &silent;
    ovsetup::TFormInstall form(setup);
    form.Show();
    EXPECT_TRUE(form.SoundOff());
    Move(form.Label1);
    Move(form.Label2);
    EXPECT_TRUE(hover_.played.empty());
    Click(form.Label1);
    EXPECT_EQ(WaitFor(folder_ + "opened.log"), folder_ + "readme.txt\n");
}

TEST(LauncherParts, PictureAndSettings) {
    EXPECT_TRUE(ovsetup::LoadJpeg("/nonexistent/start.jpg").isNull());
    QTemporaryDir dir;
    const std::string bad = dir.filePath("bad.jpg").toStdString();
    std::ofstream(bad) << "not a picture";
    EXPECT_TRUE(ovsetup::LoadJpeg(bad).isNull());
    const QImage picture = ovsetup::LoadJpeg(OV_SETUP_DATA "/start.jpg");
    EXPECT_EQ(picture.size(), QSize(618, 333));
    // Without a settings file there is no web page.
    EXPECT_EQ(ovsetup::ReadLauncherSetup(dir.path().toStdString()).webPage, "");
    std::unique_ptr<ovsetup::SoundPlayer> system = ovsetup::MakeSoundPlayer();
    // The folder holds no such file, so the system player has to report failure.
    EXPECT_FALSE(system->Play(dir.filePath("Sound5.wav").toStdString()));
}

} // namespace
