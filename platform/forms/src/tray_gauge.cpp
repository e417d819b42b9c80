/*
 * Wraps a progress bar with a settable bar colour, and a system tray icon that may not exist. The
 * tray class creates the real icon just when there is a display with a tray; otherwise its setters
 * skip it.
 */
#include "ovforms/tray_gauge.h"

#include "ovforms/application.h"

#include <QApplication>
#include <QSystemTrayIcon>

namespace forms {

TGauge::TGauge(QWidget *parent, const QString &name) : QProgressBar(parent) {
    setObjectName(name);
    setRange(0, 100);
    setValue(0);
    SetForeColor(QColor(0, 0, 255));
}

void TGauge::SetProgress(int progress) {
    // Clamped first because QProgressBar ignores a value outside its range: 130 shows as 100.
    setValue(std::min(std::max(progress, minimum()), maximum()));
}

void TGauge::SetForeColor(const QColor &colour) {
    QPalette p = palette();
    p.setColor(QPalette::Highlight, colour);
    setPalette(p);
}

TTrayIcon::TTrayIcon() {
    if (!IsHeadless() && QSystemTrayIcon::isSystemTrayAvailable()) {
        icon_ = std::make_unique<QSystemTrayIcon>();
        icon_->setIcon(QApplication::windowIcon());
    }
}

TTrayIcon::~TTrayIcon() = default;

void TTrayIcon::SetHint(const QString &hint) {
    // Kept even when there is no real icon.
    hint_ = hint;
    if (icon_)
        icon_->setToolTip(hint);
}

void TTrayIcon::SetEnabled(bool on) {
    enabled_ = on;
    if (icon_)
        icon_->setVisible(on);
}

void TTrayIcon::SetIcon(const QIcon &icon) {
    if (icon_)
        icon_->setIcon(icon);
}

} // namespace forms
