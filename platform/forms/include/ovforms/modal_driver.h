// The one modal driver. Every modal form, message box, file, folder and colour dialog and
// every popup menu of the process goes through it.
//
// Interactive mode (a program with a display): forms run their own modal loops and the
// dialogs are Qt's. Scripted mode (tests, `ovhost --script`, and by default whenever the
// platform has no display): nothing waits for a user; each modal form is shown and then
// answered from a queue of steps:
//
//   set <control> <value>      the control named so (object name; a shown one before a
//                              hidden one of the same name) takes the value as a user
//                              gives it: typed and left, an item chosen, "1"/"0" for a check
//   type <control> <text>      the characters are pressed one by one (the key filters apply);
//                              going to another control first selects its text, as Tab does
//   click <button>             the button is pressed
//   drag <control> <item>|<control> <item>   the item of the first control (a tree's node
//                              path or "#index") is dragged onto the item of the second
//   answer <OK|Cancel|Yes|No|Abort|Retry|Ignore> [<text the message must contain>]
//                              the next message box is answered
//   file <path>[|<path>...]    the next file or folder dialog chooses these paths; "=" is
//                              the name the dialog proposes (in its initial folder)
//   file-cancel                the next file or folder dialog is cancelled
//   colour <RRGGBB> [<16 custom colours RRGGBB,...>]   the next colour dialog chooses it
//   colour-cancel
//   menu <item text>|menu-cancel   the next popup menu chooses the item or is dismissed
//   close                      the top modal form is closed as by its close box
//
// Steps run in order; a step that opens a nested dialog is answered by the steps after it.
// A modal form left open when the queue runs dry is cancelled, and a message box without
// its answer takes its default button; both are recorded as failures, so a test never
// hangs and sees what went wrong. Every message box and dialog shown is logged.
#pragma once
#include "ovforms/vcl.h"

#include <QColor>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <string>
#include <vector>

class QMenu;
class QAction;
class QWidget;

namespace forms {

class TForm;

// What a file or folder dialog asks (filled by TOpenDialog, TSaveDialog, TFolderDialog).
struct FileDialogRequest {
    enum Kind { Open, Save, Folder } kind = Open;
    QString title;       // as shown (translated)
    QString filter;      // the dialog's filter in its "Name|*.a;*.b|..." form, translated
    int filterIndex = 1; // 1-based
    QString initialDir;
    QString fileName;   // proposed name
    QString defaultExt; // without the dot
    bool allowMultiSelect = false;
    bool fileMustExist = false;
    bool pathMustExist = false;
    bool overwritePrompt = false;
    QWidget *owner = nullptr;
};

struct ColourDialogRequest {
    QColor colour;
    QColor customColours[16];
    QWidget *owner = nullptr;
    QString title; // the caption; empty gives the dialog's own
};

class OVFORMS_API ModalDriver {
public:
    enum class Mode { Interactive, Scripted };

    static ModalDriver &Instance();

    // Installs the message-box hook of the Windows facility layer so that every message
    // box of the process comes here (done by the first form; harmless to repeat).
    void Install();

    Mode GetMode() const { return mode_; }
    void SetMode(Mode mode) { mode_ = mode; }
    bool Scripted() const { return mode_ == Mode::Scripted; }

    // Queue steps (see above). Script lines use the same words.
    void Set(const QString &control, const QString &value);
    void Type(const QString &control, const QString &text);
    void Click(const QString &button);
    void Drag(const QString &control, const QString &item, const QString &targetControl,
              const QString &targetItem);
    void Answer(int id, const QString &mustContain = {});
    void ChooseFile(const QString &path);
    void ChooseFiles(const QStringList &paths);
    void CancelFile();
    void ChooseColour(const QColor &colour, const std::vector<QColor> &customColours = {});
    void CancelColour();
    void ChooseMenu(const QString &itemText);
    void CancelMenu();
    void CloseForm();
    // A step of the test's own, run against the top modal form.
    void Run(std::function<void(TForm &form)> step);
    // One script line; false with *error for a line that is not a step.
    bool AddScriptLine(const QString &line, QString *error);

    size_t Pending() const { return steps_.size(); }
    void ClearSteps() { steps_.clear(); }

    // What went wrong, and what was shown ("message: <caption>: <text>", "form: <caption>",
    // "file dialog: <title>", ...), since the last Take.
    QStringList TakeFailures();
    QStringList TakeLog();
    const QStringList &Failures() const { return failures_; }
    const QStringList &Log() const { return log_; }

    // Used by the forms and dialogs; not for callers.
    int RunModal(TForm &form);
    int MessageBox(void *owner, const QString &text, const QString &caption, unsigned type);
    bool FileDialog(const FileDialogRequest &request, QStringList *chosen, int *filterIndex);
    bool ColourDialog(ColourDialogRequest &request);
    // Shows the menu at a screen point; the action chosen, or null.
    QAction *PopupMenu(QMenu &menu, const QPoint &screenPoint);

private:
    struct Step {
        enum Kind {
            Set,
            Type,
            Click,
            Drag,
            Answer,
            File,
            FileCancel,
            Colour,
            ColourCancel,
            Menu,
            MenuCancel,
            Close,
            Call
        };
        explicit Step(Kind k) : kind(k) {}
        Kind kind;
        QString target;
        QString value;
        QString dropTarget, dropValue; // Drag: the control and item dropped on
        QStringList paths;
        int answer = 0;
        QColor colour;
        std::vector<QColor> customColours;
        std::function<void(TForm &)> call;
        QString Describe() const;
    };

    ModalDriver();
    void Push(Step step) { steps_.push_back(std::move(step)); }
    void Fail(const QString &what);
    // Applies one step to the top modal form; false when it was not a form step (it is
    // left in the queue for the dialog it belongs to).
    void ApplyFormStep(TForm &form, const Step &step);
    int InteractiveMessageBox(void *owner, const QString &text, const QString &caption,
                              unsigned type);
    bool IsDialogStep(const Step &step) const;

    Mode mode_;
    bool installed_ = false;
    std::deque<Step> steps_;
    QStringList failures_;
    QStringList log_;
    int depth_ = 0;
    QPointer<QWidget> lastTyped_; // the control the last type step went to
};

} // namespace forms
