// The progress gauge and the tray icon.
#pragma once
#include "ovforms/vcl.h"

#include <QIcon>
#include <QProgressBar>

#include <memory>

class QSystemTrayIcon;

namespace forms {

// A gauge from MinValue to MaxValue (0 to 100 at first); Progress keeps itself within them.
class OVFORMS_API TGauge : public QProgressBar {
    Q_OBJECT
public:
    TGauge(QWidget *parent, const QString &name);
    int Progress() const { return value(); }
    void SetProgress(int progress);
    int MinValue() const { return minimum(); }
    void SetMinValue(int v) { setMinimum(v); }
    int MaxValue() const { return maximum(); }
    void SetMaxValue(int v) { setMaximum(v); }
    void SetForeColor(const QColor &colour);
    void SetShowText(bool on) { setTextVisible(on); }
};

// The notification-area icon with its tip. Without a system tray (no display, or a desktop
// without one) there is no icon; the tip and the state are still kept.
class OVFORMS_API TTrayIcon {
public:
    TTrayIcon();
    ~TTrayIcon();
    TTrayIcon(const TTrayIcon &) = delete;
    TTrayIcon &operator=(const TTrayIcon &) = delete;

    bool Present() const { return icon_ != nullptr; }
    QString Hint() const { return hint_; }
    void SetHint(const QString &hint);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on); // an enabled icon is shown
    void SetIcon(const QIcon &icon);

private:
    std::unique_ptr<QSystemTrayIcon> icon_;
    QString hint_;
    bool enabled_ = false;
};

} // namespace forms
