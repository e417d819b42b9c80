// The viewer's own small controls of the scene pages: a numeric edit with a range check, an
// in-place edit of one real, a button that reports press and release, and a slider that lets
// go of the mouse with the focus. They report to the form that holds them with the private
// messages below.
#pragma once
#include <QSlider>

#include <cstdint>

#include "ovforms/controls.h"
#include "ovforms/track_bar.h"

namespace kestrane {

enum : unsigned {
    KS_BUTTON_DOWN = 0x6001,  // wParam: the button's id
    KS_BUTTON_UP_OUTSIDE = 0x6002,
    KS_EDIT_INVALID = 0x6003, // wParam: the edit's id
    KS_NOTIFY_EDIT_DONE = 0x464, // WM_USER + 100
    KS_WM_COMMAND = 0x0111,   // wParam: id (click code 0 above), lParam: the control
};

// "%.*f" in the C locale.
std::string PrintFixed(double value, int decimals);
// The leading real of a text as the run-time reads it (blanks first); 0 when there is none.
double LeadingReal(const std::string &text);

class CKsNumEditCtrl : public forms::TEdit {
public:
    CKsNumEditCtrl(QWidget *parent, const QString &name, int id);

    double value = 0.0;
    int16_t precision = 2;
    double minimum = 1.1754943508222875e-38;
    double maximum = 3.4028234663852886e+38;
    bool acceptAny = false;
    bool changed = false;
    bool valid = false;
    bool inRange = false;
    bool isNumber = false;

    int Id() const { return id_; }
    // The check every query starts with.
    void Check();
    void MarkChanged();
    bool IsNumber();
    bool IsInRange();
    // Whether the text reads as a number at all (in range or not).
    bool ReadsAsNumber() const;
    void Reread();
    // The value with its precision; a small negative that prints as zero loses its sign.
    void Format();

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    int id_;
};

class CKsNotifyEdit : public forms::TEdit {
public:
    enum : int { kId = 1100 };
    CKsNotifyEdit(QWidget *parent, QWidget *notifyTarget, const QRect &rect);
    // Moves to the rectangle when one is given, and takes the focus.
    void Place(const QRect *rect);

    double value = 0.0;
    int decimals = 6;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QWidget *notifyTarget_;
};

class CKsNotifyButton : public forms::TButton {
public:
    CKsNotifyButton(QWidget *parent, const QString &name, const QString &caption, int id);
    int Id() const { return id_; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int id_;
};

class CKsSliderCtrl : public forms::TTrackBar {
public:
    explicit CKsSliderCtrl(QWidget *parent = nullptr, const QString &name = {});

protected:
    void focusOutEvent(QFocusEvent *event) override;
};

// The message to the form that holds a control (or to target when given).
intptr_t SendToForm(QWidget *from, unsigned message, intptr_t wParam, intptr_t lParam);

} // namespace kestrane
