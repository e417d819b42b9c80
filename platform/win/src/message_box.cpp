/*
 * Answers message boxes without showing a window. The call goes to the installed hook if there is
 * one; otherwise the default button of the requested set is the answer, and text and answer are
 * printed to stderr.
 */
#include "ovwin/export.h"
#include "ovwin/message_box.h"

#include <cstdio>
#include <mutex>

namespace win {

namespace {
std::mutex hookMutex;
MessageBoxHook& Hook() {
    static MessageBoxHook hook;
    return hook;
}

// The buttons of each button set, in the order the default-button flags count them.
int ButtonOf(unsigned type, unsigned position) {
    static const int kButtons[][3] = {
        {IDOK, IDOK, IDOK},          {IDOK, IDCANCEL, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE},
        {IDYES, IDNO, IDCANCEL},     {IDYES, IDNO, IDNO},        {IDRETRY, IDCANCEL, IDCANCEL},
    };
    unsigned set = type & MB_TYPEMASK;
    // An unknown button set counts as the plain OK box.
    if (set > 5)
        set = 0;
    return kButtons[set][position > 2 ? 0 : position];
}
}  // namespace

OV_EXPORT MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
    std::lock_guard<std::mutex> lock(hookMutex);
    MessageBoxHook previous = std::move(Hook());
    Hook() = std::move(hook);
    return previous;
}

OV_EXPORT int DefaultMessageBoxAnswer(unsigned type) {
    // For example 0x104 is set 4 with position 1, which gives IDNO.
    return ButtonOf(type, (type & MB_DEFMASK) >> 8);
}

OV_EXPORT int MessageBox(void* owner, const std::string& text, const std::string& caption,
                         unsigned type) {
    // The hook is copied and called outside the lock, so it may itself open a box or change the
    // hook.
    MessageBoxHook hook;
    {
        std::lock_guard<std::mutex> lock(hookMutex);
        hook = Hook();
    }
    if (hook)
        return hook(owner, text, caption, type);
    int answer = DefaultMessageBoxAnswer(type);
    std::fprintf(stderr, "[%s] %s (answered %d)\n", caption.c_str(), text.c_str(), answer);
    return answer;
}

}  // namespace win
