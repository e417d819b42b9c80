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

namespace {
// Opens the topic's page when the help is a folder of pages "<topic>.html" beside the file (a
// folder named as the file without its extension), else the file itself.
bool OpenTopic(const std::string &path, int topic) {
    QFileInfo file(QString::fromStdString(path));
    if (path.empty() || !file.exists())
        return false;
    QString page = file.absolutePath() + QLatin1Char('/') + file.completeBaseName() +
                   QLatin1Char('/') + QString::number(topic) + QLatin1String(".html");
    QString target = QFileInfo::exists(page) ? page : file.absoluteFilePath();
    return win::ShellOpen(target.toStdString());
}
} // namespace

OVFORMS_API bool ShowHelpTopic(int topic, QWidget *owner) {
    if (OpenTopic(File(), topic))
        return true;
    QString text = Translate(QStringLiteral("Help topic %1 is not available.")).arg(topic);
    win::MessageBox(owner ? reinterpret_cast<void *>(WindowHandle(owner->window())) : nullptr,
                    text.toStdString(), ApplicationTitle().toStdString(),
                    win::MB_OK | win::MB_ICONINFORMATION);
    return false;
}

OVFORMS_API bool ShowHelpTopic(const std::string &file, int topic) {
    return OpenTopic(file, topic);
}

} // namespace forms
