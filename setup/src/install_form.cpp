/*
 * Builds the start window and turns pointer moves and clicks into colours, sounds and started
 * programs. A move over a link goes through its OnMouseMove to LabelMouseMove, which paints that
 * link red; a move elsewhere in the window reaches FormMouseMove, which paints the links black
 * again. The red text is itself the record of which link the pointer is on. Showing the form tries
 * the start sound, and the result decides whether hover sounds are played. Both sound players are
 * borrowed from the setup and may be null.
 */
#include "ovsetup/install_form.h"

#include "ovwin/process.h"

#include <QColor>
#include <QFont>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>

namespace ovsetup {

namespace {

const QColor kRed(255, 0, 0);

bool IsRed(const QLabel *label) { return label->palette().color(QPalette::WindowText) == kRed; }

// Works on a copy of the palette, so the label's other colours stay as they are. IsRed reads back
// the same colour role.
void Paint(QLabel *label, const QColor &colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace

TLinkLabel::TLinkLabel(QWidget *parent, const QString &name, const QString &caption)
    : forms::TLabel(parent, name, caption) {
    // Without tracking, Qt sends move events only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(19);
    setFont(font);
    setAttribute(Qt::WA_TranslucentBackground);
    adjustSize();
}

void TLinkLabel::mouseMoveEvent(QMouseEvent *event) {
    if (OnMouseMove)
        OnMouseMove();
    // The event ends here. Passed on to the form it would reach FormMouseMove, which turns the
    // link black again.
    event->accept();
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent *event) {
    // Qt sends the release to the widget that was pressed, wherever the pointer is by then. The
    // test of the position lets the user drag off a link to cancel the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick)
        OnClick(this);
    event->accept();
}

TFormInstall::TFormInstall(const LauncherSetup &setup, QWidget *owner)
    : forms::TForm(owner, QStringLiteral("FormInstall")), setup_(setup) {
    SetCaption(QStringLiteral("Ovrelle"));
    SetBorderStyle(forms::bsDialog);
    // A dialog frame without any title-bar button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // setWindowFlags above replaces the whole set of flags, so a style that is kept as a window
    // flag has to come after it.
    SetFormStyle(forms::fsStayOnTop);
    SetPosition(forms::poScreenCenter);
    setFixedSize(617, 332);
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    setFont(font);

    Image1 = new forms::TLabel(this, QStringLiteral("Image1"), QString());
    const QImage picture = LoadJpeg(setup_.picture);
    // Without a readable picture the label stays empty and the links stand on the white
    // background.
    if (!picture.isNull())
        Image1->setPixmap(QPixmap::fromImage(picture));
    Image1->setGeometry(0, 0, 618, 333);
    // The pointer's moves over the picture are the form's.
    Image1->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto link = [this](const char *name, const char *caption, int top) {
        auto *label = new TLinkLabel(this, QString::fromLatin1(name), QString::fromLatin1(caption));
        label->move(16, top);
        // The links must lie above Image1, which covers the whole window.
        label->raise();
        label->OnMouseMove = [this, label] { LabelMouseMove(label); };
        return label;
    };
    Label3 = link("Label3", "Install Ovrelle", 211);
    Label2 = link("Label2", "Go to Web Page", 245);
    Label1 = link("Label1", "Release Notes", 277);
    Label5 = link("Label5", "Exit", 310);
    Label1->OnClick = Bind(&TFormInstall::Label1Click);
    Label2->OnClick = Bind(&TFormInstall::Label2Click);
    Label3->OnClick = Bind(&TFormInstall::Label3Click);
    Label5->OnClick = Bind(&TFormInstall::Label5Click);
}

void TFormInstall::FormShow() {
    DefautColor();
    // A missing player counts as a sound that cannot be played. Only the start sound is tried, so
    // the hover player is checked separately in MakeSound.
    soundOff_ = !(setup_.startSound && setup_.startSound->Play("Sound5.wav"));
}

void TFormInstall::FormClose(forms::TCloseAction &) {
    if (setup_.startSound)
        setup_.startSound->Close();
    if (setup_.hoverSound)
        setup_.hoverSound->Close();
}

void TFormInstall::mouseMoveEvent(QMouseEvent *event) {
    FormMouseMove();
    forms::TForm::mouseMoveEvent(event);
}

void TFormInstall::FormMouseMove() { DefautColor(); }

void TFormInstall::DefautColor() {
    for (QLabel *label : {static_cast<QLabel *>(Label1), static_cast<QLabel *>(Label2),
                          static_cast<QLabel *>(Label3), static_cast<QLabel *>(Label5)})
        Paint(label, Qt::black);
    hoverArmed_ = true;
}

void TFormInstall::LabelMouseMove(TLinkLabel *label) {
    setFocus();
    // A red link was entered by an earlier move. Returning here keeps the sound from starting
    // again with each move inside the same link.
    if (IsRed(label))
        return;
    // Blackens the link the pointer may have come from directly, without a move over the form in
    // between.
    DefautColor();
    Paint(label, kRed);
    if (hoverArmed_)
        MakeSound();
    hoverArmed_ = false;
}

void TFormInstall::MakeSound() {
    if (soundOff_)
        return;
    // The start sound is cut first, so that the two do not overlap.
    if (setup_.startSound)
        setup_.startSound->Close();
    if (setup_.hoverSound)
        setup_.hoverSound->Play("high1.wav");
}

void TFormInstall::StepBack() { SetFormStyle(forms::fsNormal); }

void TFormInstall::Label3Click(forms::TObject *) {
    StepBack();
    win::ShellOpen(setup_.folder + "setup.exe");
}

void TFormInstall::Label2Click(forms::TObject *) {
    StepBack();
    // The address must begin with the prefix, in lower case; an empty setting matches neither, and
    // the click then only lowers the window.
    const std::string &page = setup_.webPage;
    // Only a web address: a file or program named by a setting is never opened from here.
    if (page.rfind("http://", 0) == 0 || page.rfind("https://", 0) == 0)
        win::ShellOpen(page);
}

void TFormInstall::Label1Click(forms::TObject *) {
    StepBack();
    win::ShellOpen(setup_.folder + "readme.txt");
}

void TFormInstall::Label5Click(forms::TObject *) { Close(); }

} // namespace ovsetup
