// TDoubleEdit: a single-line edit for one floating-point number. It lets only the characters
// of a number be typed, checks the number against optional bounds when the user leaves the
// box (or when the program reads Value while the typing is unchecked), lets the dialog veto
// a value, restores the last accepted text when an entry is refused and shows the value in
// the chosen format. Refusals never raise errors: they restore the text and report through
// OnMaxVoid, OnMinVoid or the veto.
#pragma once
#include "ovforms/controls.h"
#include "ovforms/float_format.h"

namespace forms {

enum tMinCompare { dMinNoCompare, dMinLessThan, dMinLessThanEqualTo };
enum tMaxCompare { dMaxNoCompare, dMaxMoreThan, dMaxMoreThanEqualTo };

// (Sender, old value, new value, var Accept): Accept starts true.
using TVerifyEvent = TEvent<TObject *, double, double, bool &>;

class OVFORMS_API TDoubleEdit : public TEdit {
    Q_OBJECT
public:
    TDoubleEdit(QWidget *parent, const QString &name);

    // Reading runs the check first when the text was typed into since the last check.
    double Value();
    void SetValue(double value);
    uint32_t IntValue();
    void SetIntValue(uint32_t value) { SetValue(double(value)); }
    // Stores and shows a value without bounds, veto or events.
    void ForceValue(double value);

    double MinValue() const { return minValue_; }
    void SetMinValue(double value);
    double MaxValue() const { return maxValue_; }
    void SetMaxValue(double value);
    tMinCompare MinCompare() const { return minCompare_; }
    void SetMinCompare(tMinCompare compare) { minCompare_ = compare; }
    tMaxCompare MaxCompare() const { return maxCompare_; }
    void SetMaxCompare(tMaxCompare compare) { maxCompare_ = compare; }

    bool AllowNegative = false;
    bool IntegerMode() const { return integerMode_; }
    void SetIntegerMode(bool on);
    int Digits() const { return digits_; }
    void SetDigits(int digits);
    int Precision() const { return precision_; }
    void SetPrecision(int precision);
    TFloatFormat FloatFormat() const { return floatFormat_; }
    void SetFloatFormat(TFloatFormat format);

    QColor DisabledColor, EnabledColor;
    int TimerValue() const { return 0; }
    void SetTimerValue(int) {}
    bool VertifyOnExitOnly = true;

    TNotifyEvent OnMaxVoid, OnMinVoid, OnValueChanged;
    TVerifyEvent OnVerifyValue;

    // The text is typed (unfiltered) and the box left, as a user does.
    bool ScriptSet(const QString &value, QString *error) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void DoEnter() override;
    void DoExit() override;

private:
    // 0 accepted, 1 refused by the upper bound, 2 by the lower one.
    int BoundRefusal(double value) const;
    void RaiseVoid(int refusal);
    bool Vetoed(double newValue);
    void Check();
    QString Formatted(double value) const;
    void Show(double value);
    bool FilterKey(QChar key) const;

    double value_ = 0.0;
    QString lastText_;
    bool typed_ = false;
    double minValue_ = 0.0, maxValue_ = 0.0;
    tMinCompare minCompare_ = dMinNoCompare;
    tMaxCompare maxCompare_ = dMaxNoCompare;
    bool integerMode_ = false;
    int digits_ = 4;
    int precision_ = 15;
    TFloatFormat floatFormat_ = ffNumber;
};

} // namespace forms
