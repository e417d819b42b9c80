/*
 * Runs real child programs through the win:: process calls and checks their exit codes, output
 * files and last-error values. Each test works in a fresh temporary directory that the fixture
 * creates and removes, and the fixture puts back the environment variable that selects the
 * document opener. Small shell scripts written with WriteText serve as programs, and results come
 * back through files read with ReadText, or with AwaitText where nobody waits for the child. That
 * variable belongs to the whole process, so these tests must not run in parallel threads.
 */
#include "ovwin/last_error.h"
#include "ovwin/process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string ReadText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const std::string &path, const std::string &text, mode_t mode = 0644) {
    // The temporary stream closes at the end of this statement, so the script is complete before a
    // test runs it; Linux can refuse to execute a file still open for writing.
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
}

// Waits for a file written by a child that nobody waits for.
std::string AwaitText(const std::string &path) {
    // Gives up after 1000 rounds of 10 ms, about ten seconds. A final newline marks the text as
    // complete; on timeout the caller gets whatever is there, so its assertion can show it.
    for (int i = 0; i < 1000; ++i) {
        std::string text = ReadText(path);
        if (!text.empty() && text.back() == '\n')
            return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ReadText(path);
}

class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ovwin-process-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        const char *opener = std::getenv("OVRELLE_SHELL_OPEN");
        // Unset and empty are different states, so the flag is kept apart from the value and
        // TearDown can restore either.
        hadOpener_ = opener != nullptr;
        if (hadOpener_)
            opener_ = opener;
        // Writes its arguments one per line beside itself.
        WriteText(Path("record"),
                  "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.out.tmp\"\n"
                  "mv \"$0.out.tmp\" \"$0.out\"\n",
                  0755);
    }
    void TearDown() override {
        if (hadOpener_)
            setenv("OVRELLE_SHELL_OPEN", opener_.c_str(), 1);
        else
            unsetenv("OVRELLE_SHELL_OPEN");
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    std::string Path(const std::string &name) const { return dir_ + "/" + name; }

    std::string dir_;
    bool hadOpener_ = false;
    std::string opener_;
};

TEST_F(ProcessTest, ArgumentsReachTheProgramAsTheyAre) {
    win::ProcessOptions options;
    options.stdoutPath = Path("out");
    // printf reuses its format for each further argument, so every one ends in a bar. The empty
    // last argument shows up as the second of the two closing bars; if it were dropped, only one
    // would remain.
    const std::vector<std::string> args = {"%s|", "a b", "$HOME", "*", "; rm -rf x", "'q'\"", ""};
    EXPECT_EQ(win::RunProcess("printf", args, options), 0);
    EXPECT_EQ(ReadText(Path("out")), "a b|$HOME|*|; rm -rf x|'q'\"||");
}

TEST_F(ProcessTest, StandardHandlesAreRedirected) {
    WriteText(Path("in"), "line one\nline two\n");
    win::ProcessOptions options;
    options.stdinPath = Path("in");
    options.stdoutPath = Path("out");
    EXPECT_EQ(win::RunProcess("/bin/cat", {}, options), 0);
    EXPECT_EQ(ReadText(Path("out")), "line one\nline two\n");

    options = {};
    options.stdoutPath = Path("both");
    // Sends stderr to wherever stdout goes. Both lines must survive in order, which two separately
    // opened and truncated files would not give.
    options.stderrPath = "=stdout";
    EXPECT_EQ(win::RunProcess("sh", {"-c", "echo out; echo err >&2"}, options), 0);
    EXPECT_EQ(ReadText(Path("both")), "out\nerr\n");

    options.stdoutPath = Path("only out");
    options.stderrPath = Path("only err");
    EXPECT_EQ(win::RunProcess("sh", {"-c", "echo out; echo err >&2; exit 3"}, options), 3);
    EXPECT_EQ(ReadText(Path("only out")), "out\n");
    EXPECT_EQ(ReadText(Path("only err")), "err\n");
}

TEST_F(ProcessTest, WorkingDirectoryAndExeNames) {
    fs::create_directory(Path("work"));
    win::ProcessOptions options;
    options.workingDirectory = Path("work");
    options.stdoutPath = Path("pwd");
    // The -P option prints the path without symbolic links, so the expected path has to be
    // canonical too.
    EXPECT_EQ(win::RunProcess("pwd", {"-P"}, options), 0);
    EXPECT_EQ(ReadText(Path("pwd")), fs::canonical(Path("work")).string() + "\n");

    // A relative program path is the caller's, even with another working directory; ".exe"
    // names the program without it.
    WriteText(Path("tool"), "#!/bin/sh\necho \"tool $1\"\n", 0755);
    std::string relative = fs::relative(Path("tool.exe"), fs::current_path()).string();
    // Guards the premise: an absolute path would pass without showing which directory a relative
    // one starts from.
    ASSERT_NE(relative[0], '/');
    options.stdoutPath = Path("tool out");
    EXPECT_EQ(win::RunProcess(relative, {"ran"}, options), 0);
    EXPECT_EQ(ReadText(Path("tool out")), "tool ran\n");
}

TEST_F(ProcessTest, ADetachedChildRunsOnAndTheObjectStartsAnother) {
    const std::string fifo = Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    win::Process process;
    // With sh -c the first extra argument becomes $0, here the pipe. Opening it for writing blocks
    // until a reader comes, so the child is still alive when it is detached.
    ASSERT_TRUE(process.Start("sh", {"-c", "echo first > \"$0\"", fifo}));
    const int pid = process.Pid();
    process.Detach();
    EXPECT_FALSE(process.Running());
    // Reading the pipe waits for the detached child itself.
    EXPECT_EQ(ReadText(fifo), "first\n");
    ASSERT_TRUE(process.Start("true", {}));
    EXPECT_NE(process.Pid(), pid);
    int exitCode = -1;
    EXPECT_TRUE(process.Wait(-1, &exitCode));
    EXPECT_EQ(exitCode, 0);
}

TEST_F(ProcessTest, ProgramsThatCannotStartFail) {
    WriteText(Path("plain"), "#!/bin/sh\necho never\n", 0644);
    WriteText(Path("garbage"), "\x01\x02 not a program\n", 0755);
    struct Case {
        std::string program;
        uint32_t error;
    };
    // "plain" has a valid script but no execute bit, "garbage" has the bit but no known format,
    // and the last case is a directory.
    const Case cases[] = {
        {Path("missing"), win::kErrorFileNotFound},
        {"ovrelle-no-such-program", win::kErrorFileNotFound},
        {Path("plain"), win::kErrorAccessDenied},
        {Path("garbage"), win::kErrorBadExeFormat},
        {dir_, win::kErrorAccessDenied},
    };
    for (const Case &c : cases) {
        win::Process process;
        // Cleared so that the code checked below comes from this Start and not from the round
        // before.
        win::SetLastError(0);
        EXPECT_FALSE(process.Start(c.program, {})) << c.program;
        EXPECT_EQ(win::GetLastError(), c.error) << c.program;
        EXPECT_FALSE(process.Running());
        EXPECT_EQ(win::RunProcess(c.program, {}), -1);
    }

    // Nothing starts when a redirection or the working directory is wrong.
    win::ProcessOptions options;
    options.stdinPath = Path("no input");
    options.stdoutPath = Path("out");
    EXPECT_EQ(win::RunProcess("true", {}, options), -1);
    EXPECT_EQ(win::GetLastError(), win::kErrorFileNotFound);
    // A failed input redirection must not leave an empty output file behind either.
    EXPECT_FALSE(fs::exists(Path("out")));
    options = {};
    options.workingDirectory = Path("no folder");
    EXPECT_EQ(win::RunProcess("true", {}, options), -1);
    EXPECT_EQ(win::GetLastError(), win::kErrorPathNotFound);
}

TEST_F(ProcessTest, WaitTimesOutAndReportsSignals) {
    win::Process process;
    int code = 0;
    EXPECT_FALSE(process.Wait(0, &code));
    EXPECT_EQ(win::GetLastError(), win::kErrorInvalidHandle);

    ASSERT_TRUE(process.Start("sleep", {"30"}));
    EXPECT_TRUE(process.Running());
    EXPECT_GT(process.Pid(), 0);
    EXPECT_FALSE(process.Start("true", {})); // one child per object
    // A timeout only ends the waiting: the child stays attached and can still be killed and waited
    // for.
    EXPECT_FALSE(process.Wait(50, &code));
    EXPECT_TRUE(process.Running());
    process.Kill();
    ASSERT_TRUE(process.Wait(-1, &code));
    // Death by a signal is reported as 128 plus its number, so SIGKILL gives 137 and the SIGTERM
    // below gives 143.
    EXPECT_EQ(code, 128 + 9);
    EXPECT_FALSE(process.Running());

    ASSERT_TRUE(process.Start("sh", {"-c", "kill -TERM $$"}));
    ASSERT_TRUE(process.Wait(10000, &code));
    EXPECT_EQ(code, 128 + 15);
    ASSERT_TRUE(process.Start("sh", {"-c", "exit 42"}));
    ASSERT_TRUE(process.Wait(10000, &code));
    EXPECT_EQ(code, 42);
}

TEST_F(ProcessTest, ShellOpenHandsDocumentsToTheOpener) {
    setenv("OVRELLE_SHELL_OPEN", Path("record").c_str(), 1);
    EXPECT_TRUE(win::ShellOpen("/data/some grid.grd", {"ignored"}));
    // Read at once without polling, so ShellOpen must return only after the opener has finished.
    // The extra argument is not passed on for a document.
    EXPECT_EQ(ReadText(Path("record.out")), "/data/some grid.grd\n");
    EXPECT_TRUE(win::ShellOpen("https://example.org/a?b=c&d"));
    EXPECT_EQ(ReadText(Path("record.out")), "https://example.org/a?b=c&d\n");

    // An opener that finds nothing for the target, or none at all: nothing was started.
    WriteText(Path("refuse"), "#!/bin/sh\nexit 3\n", 0755);
    setenv("OVRELLE_SHELL_OPEN", Path("refuse").c_str(), 1);
    EXPECT_FALSE(win::ShellOpen("/data/x.pdf"));
    setenv("OVRELLE_SHELL_OPEN", Path("no opener").c_str(), 1);
    EXPECT_FALSE(win::ShellOpen("/data/x.pdf"));
    EXPECT_EQ(win::GetLastError(), win::kErrorFileNotFound);
}

TEST_F(ProcessTest, ShellOpenStartsExecutablesWithTheirArguments) {
    // With no usable opener, success can only come from starting the program directly.
    setenv("OVRELLE_SHELL_OPEN", Path("no opener").c_str(), 1);
    fs::copy_file(Path("record"), Path("Viewer"));
    EXPECT_TRUE(win::ShellOpen(Path("Viewer.exe"), {"grid one.grd", "-x"}));
    // The script moves its finished output into place under its own name plus ".out", so the copy
    // writes Viewer.out.
    EXPECT_EQ(AwaitText(Path("Viewer.out")), "grid one.grd\n-x\n");
}

} // namespace
