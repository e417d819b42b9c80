#include "ovforms/help.h"

#include "ovforms/application.h"
#include "ovforms/dictionary.h"

#include "ovwin/message_box.h"
#include "ovwin/process.h"

#include <QFileInfo>
#include <QWidget>

namespace forms {

namespace {
std::string &File() {
    static std::string file;
    return file;
}
} // namespace

OVFORMS_API void SetHelpFile(const std::string &path) {
    File() = path;
}

OVFORMS_API std::string HelpFile() {
    return File();
}

OVFORMS_API bool ShowHelpTopic(int topic, QWidget *owner) {
    QFileInfo file(QString::fromStdString(File()));
    if (!File().empty() && file.exists()) {
        // A help folder beside the file, named as the file without its extension, holds one
        // page per topic.
        QString page = file.absolutePath() + QLatin1Char('/') + file.completeBaseName() +
                       QLatin1Char('/') + QString::number(topic) + QLatin1String(".html");
        QString target = QFileInfo::exists(page) ? page : file.absoluteFilePath();
        if (win::ShellOpen(target.toStdString()))
            return true;
    }
    QString text = Translate(QStringLiteral("Help topic %1 is not available.")).arg(topic);
    win::MessageBox(owner ? reinterpret_cast<void *>(WindowHandle(owner->window())) : nullptr,
                    text.toStdString(), ApplicationTitle().toStdString(),
                    win::MB_OK | win::MB_ICONINFORMATION);
    return false;
}

} // namespace forms
