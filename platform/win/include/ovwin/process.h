// Processes: starting a program with an argument list and redirected standard handles, and
// the shell's open of a document. Never through a shell.
#pragma once
#include <string>
#include <vector>

namespace win {

struct ProcessOptions {
    std::string workingDirectory;  // empty: the caller's
    std::string stdinPath;         // empty: inherit; otherwise opened for reading
    std::string stdoutPath;        // empty: inherit; otherwise created / truncated
    std::string stderrPath;        // empty: inherit; "=stdout" joins standard output
};

class Process {
public:
    Process() = default;
    ~Process();  // does not kill or wait; a started child is reaped by Wait only
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Starts program (a path, or a name looked up on PATH; ".exe" is dropped) with args.
    // false and the last error set when it could not be started, including a program that
    // exists but cannot be executed.
    bool Start(const std::string& program, const std::vector<std::string>& args,
               const ProcessOptions& options = {});
    // Waits for the end; timeoutMs < 0 waits for ever. false on time-out. *exitCode gets the
    // exit status, or 128 + signal number for a killed child.
    bool Wait(int timeoutMs, int* exitCode);
    bool Running() const { return pid_ > 0; }
    int Pid() const { return pid_; }
    void Kill();
    // Lets the child run on by itself: nobody waits for it, and it is reaped after its end
    // when a later process is started. The object can start another child.
    void Detach();

private:
    int pid_ = -1;
};

// Runs a program to its end; returns its exit code, or -1 when it could not be started.
int RunProcess(const std::string& program, const std::vector<std::string>& args,
               const ProcessOptions& options = {});

// The shell's "open": an executable file is started with args, any other file or address is
// handed to the desktop's opener (xdg-open). Returns false when nothing could be started.
// The environment value OVRELLE_SHELL_OPEN, when set, names the opener to use instead
// (tests point it at a recording script).
bool ShellOpen(const std::string& target, const std::vector<std::string>& args = {});

}  // namespace win
