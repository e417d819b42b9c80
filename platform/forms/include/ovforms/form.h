// The form base: a window written once as a class whose controls are named members and whose
// handlers are methods named after control and event (Button4Click, FormShow).
//
//   class TSample : public forms::TForm {
//   public:
//       explicit TSample(QWidget* owner) : TForm(owner, "Sample") {
//           SetCaption("Sample");
//           Button4 = new forms::TButton(this, "Button4", "OK");
//           Button4->ModalResult = forms::mrOk;
//           Button4->OnClick = Bind(&TSample::Button4Click);
//           FormCreate();                      // a form's own creation step, if it has one
//       }
//       forms::TButton* Button4;
//   protected:
//       void FormShow() override { ... }
//   private:
//       void Button4Click(forms::TObject* Sender);
//   };
//
// Behaviour kept from the frameworks the system was written for:
// - ShowModal runs a modal loop (or, without a display, lets the modal driver answer it) and
//   returns the modal result. Setting ModalResult to a non-zero value ends the loop after
//   the current event: the form asks FormCloseQuery, runs FormClose and hides; a handler
//   that sets ModalResult back to mrNone keeps the form open. A button's ModalResult is
//   given to its form before the button's OnClick runs.
// - Hiding a modal form ends its modal loop (with mrCancel when no result was set).
// - Close on a modal form sets mrCancel; on a modeless one it asks FormCloseQuery, runs
//   FormClose and acts on its TCloseAction. The close box and Escape act like Close
//   (Escape through a button whose Cancel is set, when there is one).
// - KeyPreview: key events of every control reach FormKeyDown / FormKeyPress first; a
//   handler that sets the key to 0 swallows it.
// - The owner window keeps the form above it; forms created without one are owned by the
//   application's owner window. F1 opens the form's help context.
#pragma once
#include "ovforms/vcl.h"

#include <QDialog>
#include <QPointer>

#include <string>

class QEventLoop;

namespace forms {

enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TPosition { poDesigned, poDefault, poScreenCenter, poDesktopCenter, poOwnerFormCenter };
enum TFormStyle { fsNormal, fsStayOnTop };

class TButton;

class OVFORMS_API TForm : public QDialog, public Translatable {
    Q_OBJECT
public:
    // name becomes the object name (the modal driver and the placement use it).
    explicit TForm(QWidget *owner = nullptr, const QString &name = {});
    ~TForm() override;

    // The caption in English; shown through the active dictionary.
    void SetCaption(const QString &english);
    QString Caption() const { return caption_; }

    int ShowModal();
    void Show();
    void Hide();
    void Close();
    bool Modal() const { return modal_; }

    int ModalResult() const { return modalResult_; }
    void SetModalResult(int result);

    bool KeyPreview() const { return keyPreview_; }
    void SetKeyPreview(bool on);

    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle style);
    TPosition Position() const { return position_; }
    void SetPosition(TPosition position) { position_ = position; }
    TFormStyle FormStyle() const { return formStyle_; }
    void SetFormStyle(TFormStyle style);

    int HelpContext() const { return helpContext_; }
    void SetHelpContext(int topic) { helpContext_ = topic; }

    QWidget *Owner() const { return owner_; }
    intptr_t Handle();

    void SetBounds(int left, int top, int width, int height);
    void SetClientSize(int width, int height) { resize(width, height); }

    // Shows every caption of the form again through the active dictionary.
    void Retranslate() override;

    // The modal driver's view of the modal state.
    bool InModalLoop() const;
    // Runs the close step of a modal form whose ModalResult was set: FormCloseQuery, then
    // FormClose; a refusal or caNone puts ModalResult back to mrNone.
    void CloseModal();

    // Window messages between forms (a tool window telling its owner that it closed, a
    // control reporting to its dialog): a posted message is handled after the current event,
    // a sent one at once. The answer of a sent message is MessageReceived's.
    virtual intptr_t MessageReceived(unsigned message, intptr_t wParam, intptr_t lParam) {
        (void)message, (void)wParam, (void)lParam;
        return 0;
    }

    // A handler method of a derived form as an event: Button4->OnClick = Bind(&T::Button4Click).
    template <class F> TNotifyEvent Bind(void (F::*handler)(TObject *)) {
        return [this, handler](TObject *sender) { (static_cast<F *>(this)->*handler)(sender); };
    }

protected:
    // Events in the order the framework raises them.
    virtual void FormShow() {}
    virtual void FormActivate() {}
    virtual void FormHide() {}
    virtual void FormCloseQuery(bool &canClose) { (void)canClose; }
    virtual void FormClose(TCloseAction &action) { (void)action; }
    virtual void FormKeyDown(uint16_t &key, TShiftState shift) { (void)key, (void)shift; }
    virtual void FormKeyUp(uint16_t &key, TShiftState shift) { (void)key, (void)shift; }
    virtual void FormKeyPress(QChar &key) { (void)key; }
    virtual void FormResize() {}

    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;
    bool event(QEvent *event) override;
    void reject() override;

private:
    friend class ModalDriver;
    bool CloseQuery();
    void Place();
    // Key preview and F1 for one key event; true when the event was swallowed.
    bool PreviewKey(QKeyEvent *event, bool down);
    TButton *CancelButton() const;

    QString caption_;
    QPointer<QWidget> owner_;
    int modalResult_ = mrNone;
    bool modal_ = false;
    bool keyPreview_ = false;
    bool placed_ = false;
    TBorderStyle borderStyle_ = bsSizeable;
    TPosition position_ = poDesigned;
    TFormStyle formStyle_ = fsNormal;
    int helpContext_ = 0;
    QEventLoop *loop_ = nullptr; // the running modal loop (interactive mode)
    bool previewing_ = false;
};

// A widget that is no form but is driven by window messages (a custom control its dialog
// talks to by message numbers): SendMessage reaches its MessageReceived too.
class OVFORMS_API TMessageTarget {
public:
    virtual ~TMessageTarget();
    virtual intptr_t MessageReceived(unsigned message, intptr_t wParam, intptr_t lParam) = 0;
};

// False when the handle names no living form.
OVFORMS_API bool PostMessage(intptr_t window, unsigned message, intptr_t wParam = 0,
                             intptr_t lParam = 0);
OVFORMS_API intptr_t SendMessage(intptr_t window, unsigned message, intptr_t wParam = 0,
                                 intptr_t lParam = 0);
enum : unsigned { WM_USER = 0x400 };
// The number of a message known by its name: the same for the same name (letter case
// aside) for the life of the process, 0xC000 to 0xFFFF; 0 for an empty name or when the
// numbers are used up.
OVFORMS_API unsigned RegisterWindowMessage(const std::string &name);

} // namespace forms
