/*
 * Keeps the process-wide state of the forms layer: the owner window, the title, the table of
 * numeric window handles and the quit flag each live in a function-local static, so they exist
 * from their first use on. EnsureApplication creates the application object, or accepts one that
 * exists, and installs the modal driver either way. WindowHandle and WindowFromHandle translate
 * between widgets and numbers through two maps that must stay in step. QuitApplication raises a
 * flag that QuitRequested reports until the application is about to quit.
 */
#include "ovforms/application.h"

#include "ovforms/modal_driver.h"

#include <QApplication>
#include <QGuiApplication>
#include <QThread>
#include <QThreadPool>

#include <cstdlib>
#include <map>

#include "ovwin/threads.h"

namespace forms {

namespace {

QPointer<QWidget> &Owner() {
    static QPointer<QWidget> owner;
    return owner;
}

// Handles count up from a base that no small integer or null-like value reaches.
struct HandleTable {
    // The QPointer turns null when its widget dies, which is how a stale entry is told from a live
    // one; the raw key of byWindow can't show that.
    std::map<intptr_t, QPointer<QWidget>> byHandle;
    std::map<QWidget *, intptr_t> byWindow;
    intptr_t next = 0x10010;
};

HandleTable &Handles() {
    static HandleTable table;
    return table;
}

QString &Title() {
    static QString title = QStringLiteral("Ovrelle");
    return title;
}

} // namespace

// Red sits in the low byte: 0x00FF8000 gives red 0, green 128, blue 255.
OVFORMS_API QColor ToQColor(TColor colour) {
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

OVFORMS_API TColor FromQColor(const QColor &colour) {
    return RGBColor(colour.red(), colour.green(), colour.blue());
}

OVFORMS_API TColor RGBColor(int red, int green, int blue) {
    // Only the low eight bits of each part survive, so 256 becomes 0 rather than 255.
    return TColor(red & 0xFF) | TColor(green & 0xFF) << 8 | TColor(blue & 0xFF) << 16;
}

EListError::EListError(int index)
    : std::out_of_range("List index out of bounds (" + std::to_string(index) + ")") {}

OVFORMS_API void EnsureApplication() {
    if (QCoreApplication::instance()) {
        ModalDriver::Instance().Install();
        return;
    }
    // Falls back to drawing without a display only when the environment names neither a platform
    // nor a display; QApplication would otherwise abort for want of one.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") &&
        !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // QApplication keeps references to argc and argv, so they must outlive this call.
    static int argc = 1;
    static char name[] = "ovrelle";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
    ModalDriver::Instance().Install();
}

OVFORMS_API void EndPooledThreads() {
    // The name Qt gives every thread of a pool; a thread on its way out needs microseconds,
    // a loaded machine may keep it waiting for some.
    constexpr const char *kPooledThread = "Thread (pooled)";
    constexpr int kLeaveMs = 10000;
    if (QThreadPool *pool = QThreadPool::globalInstance())
        pool->waitForDone();
    win::WaitForThreadsToEnd(kPooledThread, kLeaveMs);
}

OVFORMS_API bool IsHeadless() {
    QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

OVFORMS_API QWidget *ApplicationOwner() {
    return Owner().data();
}

OVFORMS_API void SetApplicationOwner(QWidget *owner) {
    Owner() = owner;
}

OVFORMS_API intptr_t WindowHandle(QWidget *window) {
    if (!window)
        return 0;
    HandleTable &table = Handles();
    auto known = table.byWindow.find(window);
    if (known != table.byWindow.end()) {
        // A known address is not enough: the entry must still point to this live window before its
        // number is given out again.
        auto entry = table.byHandle.find(known->second);
        if (entry != table.byHandle.end() && entry->second == window)
            return known->second;
        // The address was reused by a new window after the old one died.
        table.byHandle.erase(known->second);
        table.byWindow.erase(known);
    }
    intptr_t handle = table.next;
    // Handles run 0x10010, 0x10014, 0x10018 and so on; a number is not reused after its window is
    // gone.
    table.next += 4;
    table.byHandle[handle] = window;
    table.byWindow[window] = handle;
    // The lambda uses the pointer only as a map key, since the widget part is already destroyed
    // when this signal arrives.
    QObject::connect(window, &QObject::destroyed, [handle, window]() {
        HandleTable &t = Handles();
        t.byHandle.erase(handle);
        t.byWindow.erase(window);
    });
    return handle;
}

OVFORMS_API QWidget *WindowFromHandle(intptr_t handle) {
    HandleTable &table = Handles();
    auto entry = table.byHandle.find(handle);
    return entry == table.byHandle.end() ? nullptr : entry->second.data();
}

namespace {

bool &Quitting() {
    static bool quitting = false;
    return quitting;
}

} // namespace

OVFORMS_API void QuitApplication(int code) {
    QCoreApplication *app = QCoreApplication::instance();
    // Without a running loop there is nothing to end.
    if (!app || QThread::currentThread()->loopLevel() == 0)
        return;
    // Repeated requests while one is pending connect no second reset; each still passes its own
    // exit code on below.
    if (!Quitting()) {
        Quitting() = true;
        // The main loop's end is the last of them.
        QObject::connect(
            app, &QCoreApplication::aboutToQuit, app, [] { Quitting() = false; },
            Qt::SingleShotConnection);
    }
    QCoreApplication::exit(code);
}

OVFORMS_API bool QuitRequested() {
    return Quitting();
}

OVFORMS_API QString ApplicationTitle() {
    return Title();
}

OVFORMS_API void SetApplicationTitle(const QString &title) {
    Title() = title;
}

} // namespace forms
