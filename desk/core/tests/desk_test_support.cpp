#include "desk_test_support.h"

#include "qt_application.h"

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "ovforms/application.h"
#include "ovforms/modal_driver.h"
#include "ovwin/message_box.h"
#include "ovwin/module.h"

#ifndef OV_MODULE_TESTS
#include "desk_state.h"
#endif

namespace desktest {

namespace {

// The widget application of the test program, with the forms layer's message-box hook
// installed first so that a test's own hook stays in place once set.
#ifndef OV_MODULE_TESTS
void UnloadDeskWindows() {
    ovdesk::UnloadDeskWindows();
}
#else
// A null pointer under the same name lets the environment below be initialised alike in both
// builds.
constexpr void (*UnloadDeskWindows)() = nullptr;
#endif

// Initialising this variable registers the environment before main runs; googletest then owns the
// object, so nothing here deletes it.
const testing::Environment *const qtEnvironment =
    testing::AddGlobalTestEnvironment(new ovtest::QtApplicationEnvironment(
        {.installModalDriver = true, .beforeEnd = UnloadDeskWindows}));

// mkdtemp overwrites the six X in place, hence the writable, null-terminated copy: "ovdesk_"
// becomes "ovdesk_" plus six characters, and a "/" is added so that callers can append file names
// directly.
std::string MakeTempDirectory(const char *prefix) {
    std::string base = (std::filesystem::temp_directory_path() / prefix).string() + "XXXXXX";
    std::vector<char> name(base.begin(), base.end());
    name.push_back('\0');
    if (!mkdtemp(name.data()))
        throw std::runtime_error("mkdtemp failed");
    return std::string(name.data()) + "/";
}

} // namespace

std::string Fixture(const std::string &name) {
    return std::string(OV_DESK_FIXTURES) + "/" + name + "/";
}

std::string BinDirectory() {
    return std::string(OV_BIN_DIR) + "/";
}

bool IsLoaded(const std::string &path) {
    return win::GetModuleHandle(path) != nullptr;
}

// The hook captures this, so the log must stay at one address until its destructor takes the hook
// out again.
MessageLog::MessageLog() {
    previous_ = win::SetMessageBoxHook(
        [this](void *, const std::string &text, const std::string &caption, unsigned type) {
            texts_.push_back(text);
            (void)caption;
            if (answers_.empty())
                return win::DefaultMessageBoxAnswer(type);
            int answer = answers_.front();
            answers_.pop_front();
            return answer;
        });
}

MessageLog::~MessageLog() {
    win::SetMessageBoxHook(std::move(previous_));
}

// Texts "a" and "b" give "a | b"; no messages give an empty string, which tests compare against to
// show that nothing was reported.
std::string MessageLog::Joined() const {
    std::string all;
    for (const std::string &t : texts_)
        all += (all.empty() ? "" : " | ") + t;
    return all;
}

bool RecordingHost::GetIdOfName(std::string_view name, int32_t *id) {
    return inner_.GetIdOfName(name, id);
}

int32_t RecordingHost::Invoke(int32_t id, std::span<const ovhost::Variant> args,
                              ovhost::Variant *result, std::string *description) {
    return inner_.Invoke(id, args, result, description);
}

int32_t RecordingHost::Do(std::string_view text, std::string *description) {
    statements.emplace_back(text);
    return inner_.Do(text, description);
}

int32_t RecordingHost::Eval(std::string_view expression, ovhost::Variant *result,
                            std::string *description) {
    expressions.emplace_back(expression);
    // Only an exact match is refused. The expression is already on record by then, but the inner
    // host does not see it and result is left untouched.
    for (const std::string &f : failOn) {
        if (expression == f) {
            if (description)
                *description = "Refused by the test: " + f;
            return ovhost::kAutomationException;
        }
    }
    return inner_.Eval(expression, result, description);
}

int32_t RecordingHost::RunMenuCommand(int32_t command, ovhost::Variant *result,
                                      std::string *description) {
    return inner_.RunMenuCommand(command, result, description);
}

int32_t RecordingHost::SetCallBack(const ovhost::Variant &callback, std::string *description) {
    // This object stands for the host: passing it cancels, as the host itself does.
    const bool cancels = callback.Object() == static_cast<ovhost::AutomationObject *>(this);
    callbacks.push_back(cancels ? nullptr : callback.Object());
    return inner_.SetCallBack(cancels ? ovhost::Variant(static_cast<ovhost::AutomationObject *>(
                                            &inner_))
                                      : callback,
                              description);
}

ovhost::AutomationObject *RecordingHost::MBApplications() {
    return inner_.MBApplications();
}

std::string RecordingHost::LastErrorMessage() {
    return inner_.LastErrorMessage();
}

FreshRegistry::FreshRegistry() {
    // The old value is copied into a string first, because setenv may invalidate the pointer
    // getenv returned.
    if (const char *p = std::getenv("OVRELLE_REGISTRY"))
        previous_ = p;
    path_ = MakeTempDirectory("ovdesk_registry_") + "registry";
    setenv("OVRELLE_REGISTRY", path_.c_str(), 1);
}

FreshRegistry::~FreshRegistry() {
    if (previous_.empty())
        unsetenv("OVRELLE_REGISTRY");
    else
        setenv("OVRELLE_REGISTRY", previous_.c_str(), 1);
    std::error_code ec;
    // The parent of path_ is the temporary folder itself, so the store goes with it; the
    // error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(std::filesystem::path(path_).parent_path(), ec);
}

TempDir::TempDir() : path_(MakeTempDirectory("ovdesk_")) {}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::unique_ptr<ovhost::Host> MakeHost(const std::string &applicationDirectory,
                                       ovhost::HostOptions options) {
    // Replaces whatever directory the caller's options carried.
    options.applicationDirectory = applicationDirectory;
    return ovhost::Host::Create(options);
}

void WriteText(const std::string &path, const std::string &text) {
    // Binary mode writes the bytes of text as given, and an existing file is replaced.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

} // namespace desktest
