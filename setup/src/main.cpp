// ovsetup: runs the start screen until it is closed.
#include "ovsetup/install_form.h"

#include <QApplication>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const std::string folder = QCoreApplication::applicationDirPath().toStdString() + "/";
    // The form is given raw pointers to these players, so they are declared before it: locals are
    // destroyed in reverse order, and the form is gone before its players are.
    std::unique_ptr<ovsetup::SoundPlayer> start = ovsetup::MakeSoundPlayer();
    std::unique_ptr<ovsetup::SoundPlayer> hover = ovsetup::MakeSoundPlayer();
    ovsetup::LauncherSetup setup = ovsetup::ReadLauncherSetup(folder);
    setup.startSound = start.get();
    setup.hoverSound = hover.get();
    ovsetup::TFormInstall form(setup);
    // Closing the dialog ends app.exec(), which lets main return.
    QObject::connect(&form, &QDialog::finished, &app, &QApplication::quit);
    form.Show();
    return app.exec();
}
