// A slider (track bar) and a spin button (up-down control) as the MFC-written dialogs use
// them.
//
// TTrackBar: a horizontal slider; OnScroll follows the user's moves (and the modal driver's
// "set <slider> <position>"), not the program's SetPosition.
//
// TUpDown: two arrows that ask for a change of the position by +1 or -1. With a buddy edit
// the position is read from the buddy's text (its leading whole number) and the Up and Down
// keys of the buddy press the arrows. OnDeltaPos sees the position and the change first and
// may refuse it; otherwise the position moves within the range and, with SetBuddyInt, the
// buddy shows it. The driver's value is "up" or "down", optionally followed by a count.
#pragma once
#include "ovforms/controls.h"

#include <QPointer>
#include <QSlider>

class QToolButton;

namespace forms {

class OVFORMS_API TTrackBar : public QSlider, public Scriptable {
    Q_OBJECT
public:
    TTrackBar(QWidget *parent, const QString &name);
    void SetRange(int minimum, int maximum) { setRange(minimum, maximum); }
    int Position() const { return value(); }
    // A change of the program's: OnScroll stays quiet.
    void SetPosition(int position);
    bool ScriptSet(const QString &value, QString *error) override;
    TNotifyEvent OnScroll;

private:
    bool programChange_ = false;
};

class OVFORMS_API TUpDown : public QWidget, public Scriptable {
    Q_OBJECT
public:
    TUpDown(QWidget *parent, const QString &name);
    void SetRange(int minimum, int maximum);
    int Minimum() const { return minimum_; }
    int Maximum() const { return maximum_; }
    int Position() const;
    void SetPosition(int position);
    void SetBuddy(QLineEdit *buddy);
    void SetBuddyInt(bool on) { buddyInt_ = on; }
    // One press of an arrow: +1 up, -1 down.
    void Step(int delta);
    bool ScriptSet(const QString &value, QString *error) override;

    // (sender, position, change, allow)
    TEvent<TObject *, int, int, bool &> OnDeltaPos;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QToolButton *up_, *down_;
    // The buddy as a widget: it may be seen while it is being destroyed.
    QPointer<QWidget> buddy_;
    QLineEdit *BuddyEdit() const;
    bool buddyInt_ = false;
    int minimum_ = 0, maximum_ = 100, position_ = 0;
};

} // namespace forms
