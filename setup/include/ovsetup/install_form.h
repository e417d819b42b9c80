// ovsetup: the start screen of the distribution medium. A fixed window over a picture with four
// links that start the installer, open the release notes, open the product's web page or end
// the program, with a short sound when the pointer enters a link.
//
// The installer ("setup.exe", the program "setup") and the release notes ("readme.txt") are
// taken from the launcher's own folder; the web page is the "WebPage" value of the [Setup]
// section of "ovsetup.ini" there, opened only when it is an http or https address. The sounds
// "Sound5.wav" (start) and "high1.wav" (hover) are looked up relative to the working folder;
// when the start sound cannot be played the launcher stays silent for the whole run.
#pragma once
#include "ovforms/controls.h"
#include "ovforms/form.h"

#include <QImage>

#include <functional>
#include <memory>
#include <string>

namespace ovsetup {

// One sound at a time: Play starts the file (false when it cannot be played), Close cuts it.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual bool Play(const std::string &file) = 0;
    virtual void Close() = 0;
};

// The system's sound output.
std::unique_ptr<SoundPlayer> MakeSoundPlayer();

// The start picture: a JPEG file decoded into an image; a null image when it cannot be read.
QImage LoadJpeg(const std::string &path);

struct LauncherSetup {
    std::string folder;  // the launcher's own folder, ending in "/"
    std::string webPage; // empty when none is set
    std::string picture; // the start picture's path
    SoundPlayer *startSound = nullptr; // MediaPlayer1; the form does not own them
    SoundPlayer *hoverSound = nullptr; // MediaPlayer2
};

// The setup of a launcher in folder: the web page from ovsetup.ini, the picture "start.jpg".
LauncherSetup ReadLauncherSetup(const std::string &folder);

// A text link: reports the pointer's moves over it and a click.
class TLinkLabel : public forms::TLabel {
public:
    TLinkLabel(QWidget *parent, const QString &name, const QString &caption);
    std::function<void()> OnMouseMove;
    forms::TNotifyEvent OnClick;

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};

class TFormInstall : public forms::TForm {
public:
    explicit TFormInstall(const LauncherSetup &setup, QWidget *owner = nullptr);

    forms::TLabel *Image1;
    TLinkLabel *Label1; // "Release Notes"
    TLinkLabel *Label2; // "Go to Web Page"
    TLinkLabel *Label3; // "Install Ovrelle"
    TLinkLabel *Label5; // "Exit"

    // The form's own pointer moves (outside the links).
    void FormMouseMove();
    bool SoundOff() const { return soundOff_; }

protected:
    void FormShow() override;
    void FormClose(forms::TCloseAction &action) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void LabelMouseMove(TLinkLabel *label);
    void Label1Click(forms::TObject *);
    void Label2Click(forms::TObject *);
    void Label3Click(forms::TObject *);
    void Label5Click(forms::TObject *);
    void DefautColor();
    void MakeSound();
    // Lets the started program or document come in front: the form stops staying on top.
    void StepBack();

    LauncherSetup setup_;
    bool soundOff_ = true;
    bool hoverArmed_ = true;
};

} // namespace ovsetup
