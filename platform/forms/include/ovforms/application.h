// The application side of the forms layer: the one QApplication of the process, whether it
// runs without a display, the window that owns every form created without an owner, and
// the integer window handles that travel through host statements ("Set application window
// <handle>") and through the host's SystemInfo(9).
#pragma once
#include "ovforms/vcl.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>

namespace forms {

// Creates the process's QApplication when there is none yet (a library driven by a
// program without a user interface) and installs the modal driver's message-box hook.
// Without a display it chooses the offscreen platform.
OVFORMS_API void EnsureApplication();

// Ends the threads of Qt's global thread pool (the raster engine fills large areas on them)
// and waits until they have left the process. Qt runs them detached: the application
// object's end stops them without waiting for their exit, and one still on its way out
// when the program ends never frees its thread data. A program calls this before its
// application object goes.
OVFORMS_API void EndPooledThreads();

// Ends every event loop of the program, a form's modal loop among them, whatever windows are
// still shown: a program's Exit ends it whatever a tool left behind. QuitRequested holds from
// then until the outermost loop has returned; no modal loop waits while it does.
OVFORMS_API void QuitApplication(int code = 0);
OVFORMS_API bool QuitRequested();

// True on the offscreen and minimal platforms: no tray, no real event loops for dialogs
// unless the modal driver is told otherwise.
OVFORMS_API bool IsHeadless();

// The owner of forms created without one (the host's main window once the library has
// connected); null at first.
OVFORMS_API QWidget *ApplicationOwner();
OVFORMS_API void SetApplicationOwner(QWidget *owner);

// A stable positive number for a window, the same on every call while it lives; 0 for
// null. WindowFromHandle answers null for a number no living window carries, so a handle
// read from outside never reaches a dangling pointer.
OVFORMS_API intptr_t WindowHandle(QWidget *window);
OVFORMS_API QWidget *WindowFromHandle(intptr_t handle);

// The application title shown in message boxes without a caption of their own.
OVFORMS_API QString ApplicationTitle();
OVFORMS_API void SetApplicationTitle(const QString &title);

} // namespace forms
