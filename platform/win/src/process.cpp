// Processes: posix_spawn with an argument vector and redirected standard handles; no shell
// ever sees a command line.
#include "ovwin/process.h"
#include "posix_io.h"
#include "win_errno.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <mutex>
#include <thread>

#include "ovwin/environment.h"
#include "ovwin/export.h"
#include "ovwin/last_error.h"
#include "ovwin/module.h"

extern char **environ;

namespace win {

namespace {

// How long ShellOpen waits for the opener to answer whether it could open the target.
constexpr int kOpenerAnswerMs = 2000;

bool Fail(uint32_t code) {
    SetLastError(code);
    return false;
}

// Children nobody will wait for (ShellOpen's); reaped whenever a new one is started.
std::mutex pendingMutex;
std::vector<pid_t> pending;

void ReapPending() {
    std::lock_guard<std::mutex> lock(pendingMutex);
    pending.erase(std::remove_if(pending.begin(), pending.end(),
                                 [](pid_t pid) {
                                     pid_t done = ::waitpid(pid, nullptr, WNOHANG);
                                     return done == pid || (done < 0 && errno == ECHILD);
                                 }),
                  pending.end());
}

void AddPending(pid_t pid) {
    std::lock_guard<std::mutex> lock(pendingMutex);
    pending.push_back(pid);
}

using detail::Fd;

// Opens a file for a standard handle of the child. The descriptor is kept above 2 so that
// the child's dup2 onto 0, 1 or 2 always clears close-on-exec.
int OpenForChild(const std::string &path, int flags) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0 || fd > 2)
        return fd;
    int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    int error = errno;
    ::close(fd);
    errno = error;
    return high;
}

bool IsDirectory(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsExecutableFile(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

int ExitCodeOf(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions &) = delete;
    SpawnActions &operator=(const SpawnActions &) = delete;
    posix_spawn_file_actions_t *get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
public:
    SpawnAttributes() {
        posix_spawnattr_init(&attributes_);
        // The child starts with no blocked signals and every signal at its default, whatever
        // the host had set up for itself.
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes_, &none);
        posix_spawnattr_setsigdefault(&attributes_, &all);
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes &) = delete;
    SpawnAttributes &operator=(const SpawnAttributes &) = delete;
    posix_spawnattr_t *get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

// Waits for pid up to timeoutMs (< 0: for ever); true with *status when it ended.
bool WaitFor(pid_t pid, int timeoutMs, int *status, int *error) {
    *error = 0;
    if (timeoutMs < 0) {
        while (::waitpid(pid, status, 0) < 0) {
            if (errno != EINTR) {
                *error = errno;
                return false;
            }
        }
        return true;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    auto step = std::chrono::milliseconds(1);
    for (;;) {
        pid_t done = ::waitpid(pid, status, WNOHANG);
        if (done == pid)
            return true;
        if (done < 0 && errno != EINTR) {
            *error = errno;
            return false;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        if (pidfd.get() >= 0) {
            struct pollfd wait = {pidfd.get(), POLLIN, 0};
            ::poll(&wait, 1, static_cast<int>(std::min<int64_t>(left.count(), INT_MAX)));
        } else {
            // Kernels without process descriptors: poll the child with a growing pause.
            std::this_thread::sleep_for(std::min(step, left));
            step = std::min(step * 2, std::chrono::milliseconds(50));
        }
    }
}

} // namespace

OV_EXPORT Process::~Process() = default;

OV_EXPORT bool Process::Start(const std::string &program, const std::vector<std::string> &args,
                              const ProcessOptions &options) {
    if (pid_ > 0)
        return Fail(kErrorInvalidParameter); // one child per object
    ReapPending();
    std::string file = MapModuleFileName(program);
    if (file.empty())
        return Fail(kErrorFileNotFound);
    const bool searchPath = file.find('/') == std::string::npos;
    if (!options.workingDirectory.empty()) {
        if (!IsDirectory(options.workingDirectory))
            return Fail(kErrorPathNotFound);
        // A relative program is the caller's, not one inside the working directory.
        if (!searchPath && file[0] != '/') {
            char cwd[PATH_MAX];
            if (!::getcwd(cwd, sizeof cwd))
                return Fail(detail::ErrorFromErrno(errno));
            file = std::string(cwd) + "/" + file;
        }
    }

    SpawnActions actions;
    Fd in, out, err;
    if (!options.stdinPath.empty()) {
        in.reset(OpenForChild(options.stdinPath, O_RDONLY));
        if (in.get() < 0)
            return Fail(detail::ErrorFromErrno(errno));
        posix_spawn_file_actions_adddup2(actions.get(), in.get(), STDIN_FILENO);
    }
    if (!options.stdoutPath.empty()) {
        out.reset(OpenForChild(options.stdoutPath, O_WRONLY | O_CREAT | O_TRUNC));
        if (out.get() < 0)
            return Fail(detail::ErrorFromErrno(errno));
        posix_spawn_file_actions_adddup2(actions.get(), out.get(), STDOUT_FILENO);
    }
    if (options.stderrPath == "=stdout") {
        posix_spawn_file_actions_adddup2(actions.get(), STDOUT_FILENO, STDERR_FILENO);
    } else if (!options.stderrPath.empty()) {
        err.reset(OpenForChild(options.stderrPath, O_WRONLY | O_CREAT | O_TRUNC));
        if (err.get() < 0)
            return Fail(detail::ErrorFromErrno(errno));
        posix_spawn_file_actions_adddup2(actions.get(), err.get(), STDERR_FILENO);
    }
    if (!options.workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(actions.get(), options.workingDirectory.c_str());

    std::vector<std::string> argvText;
    argvText.push_back(MapModuleFileName(program));
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &text : argvText)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    // posix_spawn reports a program that could not be executed (missing, not executable, not
    // a program) as its own result, so a failed start is never taken for a started child.
    SpawnAttributes attributes;
    pid_t pid = -1;
    int error = searchPath ? posix_spawnp(&pid, file.c_str(), actions.get(), attributes.get(),
                                          argv.data(), environ)
                           : posix_spawn(&pid, file.c_str(), actions.get(), attributes.get(),
                                         argv.data(), environ);
    if (error != 0)
        return Fail(detail::ErrorFromErrno(error));
    pid_ = pid;
    return true;
}

OV_EXPORT bool Process::Wait(int timeoutMs, int *exitCode) {
    if (pid_ <= 0)
        return Fail(kErrorInvalidHandle);
    int status = 0;
    int error = 0;
    if (!WaitFor(pid_, timeoutMs, &status, &error)) {
        if (error != 0) {
            // Someone else reaped the child: it is gone for us too.
            pid_ = -1;
            return Fail(kErrorInvalidHandle);
        }
        return false;
    }
    pid_ = -1;
    if (exitCode)
        *exitCode = ExitCodeOf(status);
    return true;
}

OV_EXPORT void Process::Detach() {
    if (pid_ > 0)
        AddPending(pid_);
    pid_ = -1;
}

OV_EXPORT void Process::Kill() {
    if (pid_ > 0)
        ::kill(pid_, SIGKILL);
}

OV_EXPORT int RunProcess(const std::string &program, const std::vector<std::string> &args,
                         const ProcessOptions &options) {
    Process process;
    if (!process.Start(program, args, options))
        return -1;
    int exitCode = -1;
    if (!process.Wait(-1, &exitCode))
        return -1;
    return exitCode;
}

OV_EXPORT bool ShellOpen(const std::string &target, const std::vector<std::string> &args) {
    if (target.empty())
        return Fail(kErrorFileNotFound);
    ReapPending();
    for (const std::string &candidate : {MapModuleFileName(target), target}) {
        if (!IsExecutableFile(candidate))
            continue;
        Process process;
        const bool hasFolder = candidate.find('/') != std::string::npos;
        if (!process.Start(hasFolder ? candidate : "./" + candidate, args))
            return false;
        AddPending(process.Pid());
        return true;
    }

    std::string opener = GetEnvironmentVariable("OVRELLE_SHELL_OPEN");
    if (opener.empty())
        opener = "xdg-open";
    Process process;
    if (!process.Start(opener, {target}))
        return false;
    // The opener answers at once whether it found a program for the target; one that stays
    // (it runs the program itself) has started something.
    int exitCode = 0;
    if (!process.Wait(kOpenerAnswerMs, &exitCode)) {
        AddPending(process.Pid());
        return true;
    }
    if (exitCode != 0)
        return Fail(exitCode == 2 ? kErrorFileNotFound : kErrorAccessDenied);
    return true;
}

} // namespace win
