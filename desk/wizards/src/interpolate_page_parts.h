// What the interpolation wizard's sources share: text conversions, the colours of enabled
// and disabled fields, the hour-glass cursor and the furniture every method page has.
#pragma once
#include <QApplication>
#include <QColor>
#include <QGuiApplication>
#include <QString>

#include <string>

#include "ovforms/controls.h"
#include "ovwin/files.h"

namespace ovdesk::interpolate {

inline QColor WindowColour() {
    return QApplication::palette().color(QPalette::Base);
}
inline QColor ButtonFaceColour() {
    return QApplication::palette().color(QPalette::Button);
}

inline std::string Str(const QString &text) {
    return text.toStdString();
}
inline QString Q(const std::string &text) {
    return QString::fromStdString(text);
}

inline void DeleteIfExists(const std::string &path) {
    if (!path.empty() && win::FileExists(path))
        win::DeleteFile(path);
}

// The wait cursor while a handler works, where there is a GUI to show it on.
class HourGlass {
public:
    HourGlass() {
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            QGuiApplication::setOverrideCursor(Qt::WaitCursor), on_ = true;
    }
    ~HourGlass() {
        if (on_)
            QGuiApplication::restoreOverrideCursor();
    }
    HourGlass(const HourGlass &) = delete;
    HourGlass &operator=(const HourGlass &) = delete;

private:
    bool on_ = false;
};

// The translated message with the number after it.
std::string WithNumber(const char *english, double value);
// A button of the bottom row at the given left edge.
forms::TButton *PageButton(forms::TTabSheet *page, const char *name, const char *caption, int left);
// A read-only panel with its caption to the left.
forms::TPanel *SizePanel(forms::TTabSheet *page, const char *name, const char *caption, int top);

} // namespace ovdesk::interpolate
