// `ovhost --script FILE` as a program: the host's script runner over the sample data, headless,
// with its exit codes.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "sample_data.h"

namespace {

namespace fs = std::filesystem;

// exitCode starts at -1, which equals none of the codes the tests expect (0, 1 or 2), so a program
// that could not be run fails the exit code comparison.
struct Outcome {
    int exitCode = -1;
    std::string out, err;
};

// Runs a program to its end and collects its exit code and both output streams. A crash, a failed
// start and a run past the time limit give exitCode -1, with the reason in err in place of the
// program's own output.
Outcome RunProgram(const char *program, const std::vector<std::string> &args,
                   const std::string &deskLog = {}) {
    QStringList list;
    for (const std::string &a : args)
        list << QString::fromStdString(a);
    QProcess p;
    if (!deskLog.empty()) {
        // setProcessEnvironment replaces the child's whole environment, so the variable is added
        // to a copy of this process's one; the paths and settings the child would inherit stay in
        // place.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("OVHOST_DESK_LOG", QString::fromStdString(deskLog));
        p.setProcessEnvironment(env);
    }
    p.start(program, list);
    Outcome r;
    // The limit is in milliseconds, so a hung program costs a test two minutes at most here.
    // exitStatus is checked as well because a crashed process has finished too, but its exit code
    // means nothing.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit) {
        p.kill();
        // The killed child is waited for, so that it is gone before the QProcess is destroyed and
        // before the test's directory is removed.
        p.waitForFinished();
        r.err = std::string(program) + " did not end: " + p.errorString().toStdString();
        return r;
    }
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

Outcome RunOvhost(const std::vector<std::string> &args, const std::string &deskLog = {}) {
    return RunProgram(OVHOST_PROGRAM, args, deskLog);
}

// Gives each test a fresh directory holding points.tab and grid.tab. Scripts are written to the
// same directory, which is why they can name the tables through ${SCRIPTDIR}.
class ScriptMode : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ovhost-script-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable buffer, and the
        // pattern holds the real name only after the call. A failed ASSERT in SetUp keeps the test
        // body from running.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        std::string error;
        ASSERT_TRUE(ovhosttest::WritePointTable(Path("points.tab"), ovhosttest::kNonEarth, &error))
            << error;
        ASSERT_TRUE(ovhosttest::WriteSampleGrid(Path("grid.tab"), &error)) << error;
    }
    void TearDown() override {
        // The error_code overload of remove_all reports a failure without throwing, so a leftover
        // file does not turn a passed test into a failed one.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    std::string Path(const std::string &name) const { return (dir_ / name).string(); }
    // Writes a script and returns its path. The unnamed stream is destroyed at the end of its
    // statement, which flushes and closes the file before a child process opens it.
    std::string Script(const std::string &name, const std::string &text) {
        std::ofstream(Path(name)) << text;
        return Path(name);
    }
    fs::path dir_;
};

// The window is 4 by 3 inches and the zoom is 4000 m centred on (2000, 1500), so the 4000 x 3000 m
// grid has the same 4:3 shape as the window. A change of the grid's size has to be followed in the
// script's numbers.
TEST_F(ScriptMode, MapsTheSamplesAndSavesThePicture) {
    std::string script =
        Script("map.ovs", "Open Table \"${SCRIPTDIR}/grid.tab\"\n"
                          "Map From TableInfo(0,1)\n"
                          "Open Table \"${SCRIPTDIR}/points.tab\"\n"
                          "Add Map Layer points\n"
                          "expect MapperInfo(FrontWindow(), 9) == 2\n"
                          "Set Window FrontWindow() Width 4 Height 3\n"
                          "Set Map Center (2000, 1500) Zoom 4000 Units \"m\"\n"
                          "Save Window FrontWindow() as \"${SCRIPTDIR}/map.bmp\" Type \"BMP\" "
                          "Width 4 Units \"in\" Height 3 Units \"in\"\n");
    Outcome r = RunOvhost({"--script", script});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    // A passed expect line is echoed on standard output with the value as quoted text, although
    // the script compares with a bare 2.
    EXPECT_NE(r.out.find("MapperInfo(FrontWindow(), 9) == \"2\""), std::string::npos) << r.out;
    QImage picture(QString::fromStdString(Path("map.bmp")));
    ASSERT_FALSE(picture.isNull());
    // 4 inches at the host's default of 96 pixels per inch give 384 pixels.
    EXPECT_EQ(picture.width(), 384);
    EXPECT_EQ(ovhosttest::CheckPointsOverGrid(picture), "");
}

TEST_F(ScriptMode, AFailingLineStopsTheRunWithItsPlace) {
    std::string script = Script("bad.ovs", "Open Table \"${SCRIPTDIR}/points.tab\"\n"
                                           "Map From nowhere\n"
                                           "Browse * From points\n");
    Outcome r = RunOvhost({"--script", script});
    EXPECT_EQ(r.exitCode, 1);
    // The place is the file name and the line counted from 1; "Map From nowhere" is the second
    // line.
    EXPECT_NE(r.err.find("bad.ovs:2: "), std::string::npos) << r.err;
}

// The system's forms are answered by the script's form lines, in their order.
TEST_F(ScriptMode, FormLinesAnswerTheSystemsDialogs) {
    // The path is handed to the child through OVHOST_DESK_LOG. The test finds there what the desk
    // library did, apart from what the runner prints.
    const std::string log = Path("desk.log");
    struct Case {
        const char *script;
        int exitCode;
        const char *logged, *error;
    } cases[] = {
        {"load ovdesk.dll\nstart\nform set NameEdit ${SCRIPTDIR}\nform click OKButton\n"
         "call callAskName()\nstop\n",
         0, "name %D", ""},
        // A dialog without its steps is cancelled, which fails the run.
        {"load ovdesk.dll\nstart\ncall callAskName()\nstop\n", 1, "name cancelled", "form: "},
        // Steps for a dialog that never comes.
        {"form click OKButton\nOpen Table \"${SCRIPTDIR}/points.tab\"\n", 1, "", "step(s) left"},
        {"form answer yes\n", 1, "", "forms.ovs:1: form: message boxes"},
        {"form wave\n", 1, "", "forms.ovs:1: form: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        // The log name is shared by all the cases, so it is removed first; otherwise a line left
        // by an earlier case could satisfy a later one.
        std::filesystem::remove(log);
        std::string script = Script("forms.ovs", c.script);
        // The --appdir option names the desk library's directory, so these scripts can load
        // ovdesk.dll by its bare name.
        Outcome r = RunOvhost({"--appdir", OVHOST_TEST_DESK_DIR, "--script", script}, log);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
        std::string logged = c.logged;
        // The table is built before the temporary directory's name is known to it, so %D marks
        // where that name goes: the first script types ${SCRIPTDIR} into NameEdit and expects the
        // expanded path in the log.
        if (size_t at = logged.find("%D"); at != std::string::npos)
            logged.replace(at, 2, dir_.string());
        std::ifstream in(log);
        std::string all((std::istreambuf_iterator<char>(in)), {});
        // Cases that log nothing skip the check. Their log may not exist, in which case the stream
        // yields an empty text.
        if (!logged.empty()) {
            EXPECT_NE(all.find(logged + "\n"), std::string::npos) << all;
        }
        // An empty expected text is found in any string, so the successful case passes here
        // whatever is on standard error.
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    }
}

// A failed gridding that the system reports only in its error box fails the run, in ovhost and
// in ovscript, which also gives the system the widgets its forms need.
TEST_F(ScriptMode, BothScriptProgramsStartTheSystemAndFailOnItsErrorBoxes) {
    const std::string log = Path("desk.log");
    const std::string start = std::string("load ") + OVHOST_TEST_DESK_DIR +
                              "ovdesk.dll\nstart\n"
                              "form set NameEdit Heights\nform click OKButton\n"
                              "call callAskName()\n";
    struct Case {
        const char *program;
        std::string script;
        int exitCode;
        const char *logged, *error;
    } cases[] = {
        {OVHOST_PROGRAM, start + "stop\n", 0, "name Heights", ""},
        {OVSCRIPT_PROGRAM, start + "stop\n", 0, "name Heights", ""},
        {OVHOST_PROGRAM, start + "call callFailGridding()\nstop\n", 1, "gridding failed",
         "run.ovs:6: error box \"Ovrelle\": Not enough points to make a grid.\n"},
        {OVSCRIPT_PROGRAM, start + "call callFailGridding()\nstop\n", 1, "gridding failed",
         "run.ovs:6: error box \"Ovrelle\": Not enough points to make a grid.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.program) + "\n" + c.script);
        std::filesystem::remove(log);
        std::string script = Script("run.ovs", c.script);
        std::vector<std::string> args = {script};
        // ovscript takes the script as its plain argument, while ovhost needs --script before it.
        // The std::string makes this a comparison of the text and not of two pointers.
        if (c.program == std::string(OVHOST_PROGRAM))
            args.insert(args.begin(), "--script");
        Outcome r = RunProgram(c.program, args, log);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
        std::ifstream in(log);
        std::string all((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(all.find(std::string(c.logged) + "\n"), std::string::npos) << all;
        // Expected in the failing cases as well: the system must be shut down even when the run
        // ends in an error.
        EXPECT_NE(all.find("clearDll\n"), std::string::npos) << all;
        if (c.exitCode == 0) {
            // Errors carry the script's name and line, so a successful run must not mention the
            // script on standard error at all.
            EXPECT_EQ(r.err.find("run.ovs"), std::string::npos) << r.err;
        } else {
            EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        }
    }
}

// Exit code 2 keeps a wrong command line apart from a script that failed, which gives 1. The three
// cases are an option without its value, an argument too many and an unknown option.
TEST_F(ScriptMode, AWrongCommandLineIsRefused) {
    for (const auto &args : std::vector<std::vector<std::string>>{
             {"--script"}, {"--script", "a.ovs", "b.tab"}, {"--unknown"}}) {
        Outcome r = RunOvhost(args);
        EXPECT_EQ(r.exitCode, 2) << args.size();
        EXPECT_NE(r.err.find("usage: ovhost"), std::string::npos) << r.err;
    }
}

} // namespace
