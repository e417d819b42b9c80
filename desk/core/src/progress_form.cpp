#include "progress_form.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QStyle>
#include <QWindow>

#include "desk_state.h"
#include "messages.h"
#include "ovdesk/ovdesk.h"

namespace ovdesk {

namespace {

constexpr int kPictureSize = 32;

// Events that are the user's actions: these are the queued messages of the window they are
// meant for. Painting, timers and pointer movement are not held back.
bool IsUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

// Lets one user action of the window through while the application's events are processed
// once; every other action, of this window or another one, is put back at the end of the
// queue and so waits for a later update or for the end of the computation.
class OneMessagePump : public QObject {
public:
    explicit OneMessagePump(QWidget *window) : window_(window) {}

    bool eventFilter(QObject *receiver, QEvent *event) override {
        if (event->type() == QEvent::Quit) {
            Requeue(receiver, event);
            return true;
        }
        if (!IsUserInput(event->type()))
            return false;
        if (event == taken_)
            return false; // the taken action travelling up to the window's parents
        // The window system hands an action to the window, which hands it on to one of its
        // controls as an event of the control's own: that one is the message, taken or left
        // waiting for the control.
        if (auto *window = qobject_cast<QWindow *>(receiver)) {
            if (window == window_->windowHandle())
                return false;
        } else if (auto *widget = qobject_cast<QWidget *>(receiver)) {
            bool ours = widget == window_ || window_->isAncestorOf(widget);
            if (ours && !taken_) {
                taken_ = event;
                return false;
            }
        }
        Requeue(receiver, event);
        return true;
    }

private:
    static void Requeue(QObject *receiver, QEvent *event) {
        // A clone of a pointer event shares its point with the original, which Qt changes once
        // the original is done with; the waiting action gets a point of its own, its screen
        // position taken again from its receiver.
        if (auto *m = dynamic_cast<QMouseEvent *>(event)) {
            QPointF global = m->globalPosition();
            if (auto *window = qobject_cast<QWindow *>(receiver))
                global = window->mapToGlobal(m->position());
            else if (auto *widget = qobject_cast<QWidget *>(receiver))
                global = widget->mapToGlobal(m->position());
            QCoreApplication::postEvent(
                receiver,
                new QMouseEvent(m->type(), m->position(), m->scenePosition(), global, m->button(),
                                m->buttons(), m->modifiers(), m->pointingDevice()));
            return;
        }
        QCoreApplication::postEvent(receiver, event->clone());
    }

    QWidget *window_;
    const QEvent *taken_ = nullptr;
};

QPixmap Picture(QStyle::StandardPixmap which) {
    return QApplication::style()->standardIcon(which).pixmap(kPictureSize, kPictureSize);
}

} // namespace

TProgress::TProgress(QWidget *owner) : TForm(owner, "Progress") {
    SetCaption("Processing...");
    SetBorderStyle(forms::bsToolWindow);
    SetPosition(forms::poScreenCenter);
    resize(360, 118);

    CaptionLine = new QLabel(this);
    CaptionLine->setObjectName("CaptionLine");
    CaptionLine->setAlignment(Qt::AlignCenter);
    CaptionLine->setGeometry(8, 8, 344, 20);

    Picture1 = new QLabel(this);
    Picture1->setObjectName("Picture1");
    Picture1->setPixmap(Picture(QStyle::SP_ComputerIcon));
    Picture1->setGeometry(8, 36, kPictureSize, kPictureSize);
    Picture2 = new QLabel(this);
    Picture2->setObjectName("Picture2");
    Picture2->setPixmap(Picture(QStyle::SP_DriveNetIcon));
    Picture2->setGeometry(8, 36, kPictureSize, kPictureSize);
    Picture1->hide();
    Picture2->hide();

    Gauge1 = new forms::TGauge(this, "Gauge1");
    Gauge1->SetMinValue(0);
    Gauge1->SetMaxValue(100);
    Gauge1->SetProgress(0);
    Gauge1->SetForeColor(QColor(0, 0, 255));
    Gauge1->setGeometry(48, 40, 304, 24);

    CancelButton = new forms::TButton(this, "CancelButton", "Cancel");
    CancelButton->SetDefault(true);
    CancelButton->SetCancel(true);
    CancelButton->setGeometry(140, 80, 80, 28);
    CancelButton->OnClick = Bind(&TProgress::CancelButtonClick);

    TrayIcon.SetEnabled(false);
}

TProgress::~TProgress() {
    TrayIcon.SetEnabled(false);
}

void TProgress::ShowPicture(int iconMode) {
    Picture1->setVisible(iconMode == 0);
    Picture2->setVisible(iconMode == 1);
}

void TProgress::UsePictureForTray(int iconMode) {
    ShowPicture(iconMode);
    TrayIcon.SetIcon(QIcon(iconMode == 1 ? Picture2->pixmap() : Picture1->pixmap()));
}

void TProgress::ResetForShow() {
    CaptionLine->setText(captionText_);
    Gauge1->SetProgress(0);
    cancelRequested_ = false;
    TrayIcon.SetHint(QStringLiteral("0%"));
    TrayIcon.SetEnabled(true);
    keyPressed_ = false;
}

void TProgress::FormShow() {
    ResetForShow();
}

void TProgress::FormHide() {
    cancelRequested_ = false;
    TrayIcon.SetEnabled(false);
}

void TProgress::CancelButtonClick(forms::TObject *) {
    cancelRequested_ = true;
}

bool TProgress::eventFilter(QObject *watched, QEvent *event) {
    bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
    if (watched != CancelButton || !key)
        return TForm::eventFilter(watched, event);
    auto *k = static_cast<QKeyEvent *>(event);
    if (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter && k->key() != Qt::Key_Escape &&
        k->key() != Qt::Key_Space)
        return TForm::eventFilter(watched, event);
    // Cancel answers the release of a key whose press it saw, so a key that was already down
    // when the window appeared does not cancel the computation.
    if (event->type() == QEvent::KeyPress) {
        if (!k->isAutoRepeat())
            keyPressed_ = true;
    } else if (!k->isAutoRepeat() && keyPressed_) {
        cancelRequested_ = true;
    }
    return true;
}

void TProgress::PumpOneMessage() {
    OneMessagePump pump(this);
    qApp->installEventFilter(&pump);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    qApp->removeEventFilter(&pump);
}

int32_t ShowProgressWindow(TProgress *window) {
    if (!window)
        return 0;
    if (window->isVisible())
        window->ResetForShow();
    else
        window->Show();
    window->update();
    return 1;
}

TProgress *ProgressWindow() {
    return Desk().Progress.Get();
}

void ShowProgress(const std::string &englishCaption) {
    TProgress *p = ProgressWindow();
    if (!p)
        return;
    p->SetCaptionText(QString::fromStdString(Tr(englishCaption)));
    ShowProgressWindow(p);
    p->repaint();
}

void HideProgress() {
    if (TProgress *p = ProgressWindow())
        p->Hide();
}

} // namespace ovdesk

using namespace ovdesk;

extern "C" {

OVDESK_API int32_t ovInitProgress(const char *caption, int32_t iconMode) {
    try {
        if (!EnsureLoaded())
            return 0;
        TProgress *p = ProgressWindow();
        if (!p)
            return 0;
        QString text = QString::fromStdString(Tr(caption ? caption : ""));
        p->SetCaptionText(text);
        p->CaptionLine->setText(text);
        p->ShowPicture(iconMode);
        return ShowProgressWindow(p);
    } catch (...) {
        return 0;
    }
}

OVDESK_API int32_t ovUpdateProgress(int32_t percent) {
    try {
        QPointer<TProgress> p = ProgressWindow();
        if (!p)
            return 1;
        p->PumpOneMessage();
        if (!p)
            return 1;
        p->Gauge1->SetProgress(percent);
        p->Gauge1->repaint();
        p->TrayIcon.SetHint(QString::number(percent) + QLatin1Char('%'));
        if (p->CancelRequested()) {
            p->Hide();
            return 0;
        }
        return 1;
    } catch (...) {
        return 1;
    }
}

OVDESK_API int32_t ovUpdateProgressText(const char *text) {
    try {
        QPointer<TProgress> p = ProgressWindow();
        if (!p)
            return 1;
        p->CaptionLine->setText(QString::fromUtf8(text ? text : ""));
        p->update();
        p->PumpOneMessage();
        if (!p)
            return 1;
        if (p->CancelRequested()) {
            p->Hide();
            return 0;
        }
        return 1;
    } catch (...) {
        return 1;
    }
}

OVDESK_API int32_t ovDestroyProgress(void) {
    try {
        TProgress *p = ProgressWindow();
        if (!p)
            return 0;
        p->Gauge1->SetProgress(0);
        p->Hide();
        return 1;
    } catch (...) {
        return 0;
    }
}

OVDESK_API ProgressCallback ovGetProgressCallback(void) {
    return &ovUpdateProgress;
}

OVDESK_API ProgressTextCallback ovGetProgressTextCallback(void) {
    return &ovUpdateProgressText;
}

} // extern "C"
