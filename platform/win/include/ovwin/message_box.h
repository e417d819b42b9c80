// Message boxes through one hook: the forms layer installs real dialogs, tests and scripts
// install answers. Without a hook the text is logged to standard error and the default
// button is taken.
#pragma once
#include <functional>
#include <string>

namespace win {

enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_TYPEMASK = 0xF,
    MB_ICONERROR = 0x10,
    MB_ICONSTOP = MB_ICONERROR,
    MB_ICONHAND = MB_ICONERROR,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_ICONMASK = 0xF0,
    MB_DEFBUTTON1 = 0x000,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
    MB_DEFMASK = 0xF00,
};

enum : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7,
};

// (owner window, text, caption, type) -> answer (one of the ID values).
using MessageBoxHook =
    std::function<int(void* owner, const std::string& text, const std::string& caption,
                      unsigned type)>;

// Installs the hook and returns the previous one (empty for none).
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

int MessageBox(void* owner, const std::string& text, const std::string& caption,
               unsigned type);

// The answer of the default button for a type (MB_DEFBUTTONn of the button set).
int DefaultMessageBoxAnswer(unsigned type);

}  // namespace win
