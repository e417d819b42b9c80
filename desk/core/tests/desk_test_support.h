// Fixtures of the desk tests: the program directories made for them, a host stand-in with
// the statements ovdesk sends on record, the messages ovdesk shows, a registry of each test's
// own and temporary folders.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "ovhost/automation.h"
#include "ovhost/host.h"
#include "ovwin/message_box.h"

namespace desktest {

// A program directory of the tests, with its trailing "/".
std::string Fixture(const std::string &name);
// The build's program directory, with its trailing "/".
std::string BinDirectory();

// Whether the module of that full path is loaded in the process.
bool IsLoaded(const std::string &path);

// Every message box shown while it lives: caption and text; answers are taken in order,
// else the default button.
class MessageLog {
public:
    MessageLog();
    ~MessageLog();
    MessageLog(const MessageLog &) = delete;
    MessageLog &operator=(const MessageLog &) = delete;

    void Answer(int id) { answers_.push_back(id); }
    const std::vector<std::string> &Texts() const { return texts_; }
    std::string Joined() const;
    void Clear() { texts_.clear(); }

private:
    std::vector<std::string> texts_;
    std::deque<int> answers_;
    win::MessageBoxHook previous_;
};

// The host application of a stand-in host, with every statement sent through it kept.
// Expressions in failOn fail as the host would refuse them.
class RecordingHost : public ovhost::HostApplication {
public:
    explicit RecordingHost(ovhost::HostApplication &inner) : inner_(inner) {}
    virtual ~RecordingHost() = default;

    std::vector<std::string> statements;
    // Every expression evaluated through it, in order.
    std::vector<std::string> expressions;
    std::vector<std::string> failOn;
    // The objects given to SetCallBack in order; null where the host itself was (cancelled).
    std::vector<ovhost::AutomationObject *> callbacks;

    bool GetIdOfName(std::string_view name, int32_t *id) override;
    int32_t Invoke(int32_t id, std::span<const ovhost::Variant> args, ovhost::Variant *result,
                   std::string *description) override;
    int32_t Do(std::string_view text, std::string *description) override;
    int32_t Eval(std::string_view expression, ovhost::Variant *result,
                 std::string *description) override;
    int32_t RunMenuCommand(int32_t command, ovhost::Variant *result,
                           std::string *description) override;
    int32_t SetCallBack(const ovhost::Variant &callback, std::string *description) override;
    ovhost::AutomationObject *MBApplications() override;
    std::string LastErrorMessage() override;

private:
    ovhost::HostApplication &inner_;
};

// A registry store of the test's own, removed afterwards; the previous store comes back.
class FreshRegistry {
public:
    FreshRegistry();
    ~FreshRegistry();
    FreshRegistry(const FreshRegistry &) = delete;
    FreshRegistry &operator=(const FreshRegistry &) = delete;

private:
    std::string previous_;
    std::string path_;
};

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    // With a trailing "/".
    const std::string &Path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + name; }

private:
    std::string path_;
};

// A host stand-in whose ApplicationDirectory$() is a test program directory.
std::unique_ptr<ovhost::Host> MakeHost(const std::string &applicationDirectory,
                                       ovhost::HostOptions options = {});

void WriteText(const std::string &path, const std::string &text);

} // namespace desktest
