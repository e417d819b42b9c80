#include <clocale>
#include <string>

#include "ovforms/double_edit.h"
#include "ovforms/float_format.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using forms::TDoubleEdit;

class DoubleEditTest : public testing::Test {
protected:
    DoubleEditTest() : edit(&window, QStringLiteral("DoubleEdit1")) {}
    // Keys as the user types them into the box.
    void Type(const QString &keys) {
        for (QChar c : keys) {
            if (c == QLatin1Char('\b'))
                QTest::keyClick(&edit, Qt::Key_Backspace);
            else
                QTest::keyClicks(&edit, QString(c));
        }
    }
    void Replace(const QString &keys) {
        edit.selectAll();
        Type(keys);
    }
    void Leave() { QTest::keyClick(&edit, Qt::Key_Tab); }

    QWidget window;
    TDoubleEdit edit;
};

TEST_F(DoubleEditTest, StartsAtZeroWithFourDecimals) {
    EXPECT_EQ(edit.text(), "0.0000");
    EXPECT_EQ(edit.maxLength(), 22);
    EXPECT_EQ(edit.Value(), 0.0);
    EXPECT_EQ(edit.TimerValue(), 0);
    EXPECT_EQ(edit.contextMenuPolicy(), Qt::NoContextMenu);
}

TEST_F(DoubleEditTest, KeystrokeFilter) {
    struct Case {
        bool allowNegative, integerMode;
        const char *keys;
        const char *text;
    } cases[] = {
        {false, false, "-", ""}, // no minus without AllowNegative
        {true, false, "-1", "-1"},
        {false, false, "1.5E-3", "1.5E-3"}, // a negative exponent is always allowed
        {false, false, "1.5e3", "1.5E3"},   // the mark is upper case
        {false, false, "1.2.3", "1.23"},    // one separator
        {false, false, "1E2E3", "1E23"},    // one exponent
        {false, false, "12E.3", "12E3"},    // no separator after the exponent
        {false, false, "1a,b 2", "12"},     // nothing else
        {false, true, "12.5E3", "1253"},    // whole numbers only
        {false, false, "12\b3", "13"},      // backspace
    };
    for (const Case &c : cases) {
        TDoubleEdit box(&window, QStringLiteral("Box"));
        box.AllowNegative = c.allowNegative;
        box.SetIntegerMode(c.integerMode);
        box.clear();
        for (QChar k : QString::fromLatin1(c.keys)) {
            if (k == QLatin1Char('\b'))
                QTest::keyClick(&box, Qt::Key_Backspace);
            else
                QTest::keyClicks(&box, QString(k));
        }
        EXPECT_EQ(box.text().toStdString(), c.text) << c.keys;
    }
}

TEST_F(DoubleEditTest, CaretRules) {
    edit.AllowNegative = true;
    edit.setText(QStringLiteral("-12"));
    edit.setCursorPosition(0);
    Type(QStringLiteral("5")); // nothing goes in front of the minus sign
    EXPECT_EQ(edit.text(), "-12");
    edit.selectAll();
    Type(QStringLiteral("7")); // unless the whole text is selected
    EXPECT_EQ(edit.text(), "7");
    edit.setText(QStringLiteral("12.5"));
    edit.setCursorPosition(1);
    Type(QStringLiteral("E")); // no exponent before the separator
    EXPECT_EQ(edit.text(), "12.5");
    edit.setText(QStringLiteral("12.5"));
    edit.setSelection(2, 2); // ".5" selected: a new separator may replace it
    Type(QStringLiteral("."));
    EXPECT_EQ(edit.text(), "12.");
}

TEST_F(DoubleEditTest, ReadingValueChecksTheTypedText) {
    Replace(QStringLiteral("12"));
    EXPECT_EQ(edit.Value(), 12.0);
    EXPECT_EQ(edit.text(), "12.0000");
    EXPECT_EQ(edit.IntValue(), 12u);
}

TEST_F(DoubleEditTest, CheckOnLeaving) {
    struct Case {
        const char *typed;
        double value;
        const char *shown;
    } cases[] = {
        {"1,234.5", 1234.5, "1,234.5000"}, // thousand separators are ignored
        {"2E1234", 2e123, "2.000E+0123"},  // the exponent is cut to three digits
        {"2E-1234", 2e-123, "2.000E-0123"},
        {"-", 7.0, "7.0000"}, // not a number: the previous value again
        {"", 7.0, "7.0000"},
        {"1E400", 7.0, "7.0000"}, // beyond a double: refused
        {"0.125", 0.125, "0.1250"},
    };
    for (const Case &c : cases) {
        edit.AllowNegative = true;
        edit.SetValue(7.0);
        QString error;
        ASSERT_TRUE(edit.ScriptSet(QString::fromLatin1(c.typed), &error));
        EXPECT_DOUBLE_EQ(edit.Value(), c.value) << c.typed;
        EXPECT_EQ(edit.text().toStdString(), c.shown) << c.typed;
    }
}

TEST_F(DoubleEditTest, BoundsAndVeto) {
    int minVoid = 0, maxVoid = 0, changed = 0;
    edit.OnMinVoid = [&](forms::TObject *) { ++minVoid; };
    edit.OnMaxVoid = [&](forms::TObject *) { ++maxVoid; };
    edit.OnValueChanged = [&](forms::TObject *) { ++changed; };
    edit.SetMinCompare(forms::dMinLessThan);
    edit.SetMinValue(0.0);
    edit.SetValue(0.0); // strictly below is refused; the minimum itself is not
    EXPECT_EQ(minVoid, 0);
    EXPECT_EQ(changed, 1);
    edit.SetMinCompare(forms::dMinLessThanEqualTo);
    edit.SetValue(5.0);
    edit.SetValue(0.0);
    EXPECT_EQ(minVoid, 1);
    EXPECT_EQ(edit.Value(), 5.0);

    edit.SetMaxCompare(forms::dMaxMoreThanEqualTo);
    edit.SetMaxValue(10.0);
    edit.ScriptSet(QStringLiteral("10"), nullptr);
    EXPECT_EQ(maxVoid, 1);
    EXPECT_EQ(edit.text(), "5.0000");
    // A minimum at or above the maximum is not taken while the maximum is compared.
    edit.SetMinValue(10.0);
    EXPECT_EQ(edit.MinValue(), 0.0);

    edit.OnVerifyValue = [](forms::TObject *, double oldValue, double newValue, bool &accept) {
        accept = newValue < oldValue;
    };
    edit.ScriptSet(QStringLiteral("6"), nullptr);
    EXPECT_EQ(edit.Value(), 5.0);
    edit.ScriptSet(QStringLiteral("4"), nullptr);
    EXPECT_EQ(edit.Value(), 4.0);

    changed = 0;
    edit.ForceValue(99.0); // no bounds, no veto, no event
    EXPECT_EQ(edit.Value(), 99.0);
    EXPECT_EQ(changed, 0);
}

// A proposed value shows rounded to its digits; read back unchanged it stays the value it
// was, and the bound it was made from does not refuse it.
TEST_F(DoubleEditTest, AProposedValueReadBackUnchangedIsKept) {
    int maxVoid = 0;
    edit.OnMaxVoid = [&](forms::TObject *) { ++maxVoid; };
    const double proposed = 12741.58479;
    edit.SetMaxCompare(forms::dMaxMoreThan);
    edit.SetMaxValue(proposed);
    edit.ForceValue(proposed);
    EXPECT_EQ(edit.text(), "12,741.5848");
    QTest::keyClick(&edit, Qt::Key_End); // a key that changes nothing
    Leave();
    EXPECT_EQ(edit.Value(), proposed);
    EXPECT_TRUE(edit.ScriptSet(QStringLiteral("12,741.5848"), nullptr));
    EXPECT_EQ(edit.Value(), proposed);
    EXPECT_EQ(maxVoid, 0);
    // A number typed anew is the number it says.
    edit.ScriptSet(QStringLiteral("12741.5"), nullptr);
    EXPECT_EQ(edit.Value(), 12741.5);
    edit.ScriptSet(QStringLiteral("12741.5848"), nullptr);
    EXPECT_EQ(maxVoid, 1);
    EXPECT_EQ(edit.Value(), 12741.5);
}

TEST_F(DoubleEditTest, FormatProperties) {
    edit.SetFloatFormat(forms::ffGeneral);
    edit.SetDigits(5); // beyond 4 in the general format: ignored
    EXPECT_EQ(edit.Digits(), 4);
    edit.SetFloatFormat(forms::ffFixed);
    edit.SetDigits(6);
    edit.SetValue(2.5);
    EXPECT_EQ(edit.text(), "2.500000");
    edit.SetPrecision(16);
    EXPECT_EQ(edit.Precision(), 15);
    edit.SetIntegerMode(true);
    EXPECT_EQ(edit.Digits(), 0);
    EXPECT_EQ(edit.maxLength(), 14);
    // The shown text rounds halves away from zero; IntValue rounds them to the even one.
    EXPECT_EQ(edit.text(), "3");
    EXPECT_EQ(edit.IntValue(), 2u);
    edit.SetDigits(3); // ignored in integer mode
    EXPECT_EQ(edit.Digits(), 0);
    edit.SetIntegerMode(false);
    EXPECT_EQ(edit.maxLength(), 22);
}

TEST_F(DoubleEditTest, DisabledBackground) {
    edit.DisabledColor = Qt::gray;
    edit.EnabledColor = Qt::white;
    edit.setEnabled(false);
    EXPECT_EQ(edit.palette().color(QPalette::Base), QColor(Qt::gray));
    edit.setEnabled(true);
    EXPECT_EQ(edit.palette().color(QPalette::Base), QColor(Qt::white));
}

TEST(FloatFormat, FiveFormats) {
    struct Case {
        double value;
        forms::TFloatFormat format;
        int precision, digits;
        const char *text;
    } cases[] = {
        {1234.5, forms::ffGeneral, 15, 0, "1234.5"},
        {0.1, forms::ffGeneral, 15, 0, "0.1"},
        {1e20, forms::ffGeneral, 15, 0, "1E20"},
        {0.000001, forms::ffGeneral, 15, 2, "1E-06"},
        {1234.5, forms::ffExponent, 4, 2, "1.235E+03"},
        {-0.00012, forms::ffExponent, 3, 0, "-1.20E-4"},
        {1234.5678, forms::ffFixed, 15, 2, "1234.57"},
        {1234567.891, forms::ffNumber, 15, 2, "1,234,567.89"},
        {-1234.5, forms::ffCurrency, 15, 2, "($1,234.50)"},
        {-0.00001, forms::ffFixed, 15, 4, "0.0000"},
        {1e20, forms::ffFixed, 15, 2, "1E20"},
        {0.123456789, forms::ffFixed, 3, 5, "0.12300"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(forms::FloatToStrF(c.value, c.format, c.precision, c.digits).toStdString(),
                  c.text)
            << c.value;
}

TEST(FloatFormat, DecimalComma) {
    forms::TFormatSettings saved = forms::FormatSettings();
    forms::FormatSettings().DecimalSeparator = QLatin1Char(',');
    forms::FormatSettings().ThousandSeparator = QLatin1Char('.');
    EXPECT_EQ(forms::FloatToStrF(1234.5, forms::ffNumber, 15, 2), "1.234,50");
    double v = 0;
    EXPECT_TRUE(forms::TextToFloat(QStringLiteral(" 2,5 "), &v));
    EXPECT_EQ(v, 2.5);
    EXPECT_FALSE(forms::TextToFloat(QStringLiteral("2.5"), &v));
    forms::FormatSettings() = saved;
}

// The C library's own locale (a program that set a decimal-comma one) changes nothing.
TEST(FloatFormat, IndependentOfTheCLibrarysLocale) {
    const char *previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no de_DE.UTF-8 locale";
    const std::string fixed = forms::FloatToStrF(10, forms::ffFixed, 15, 2).toStdString();
    const std::string general = forms::FloatToStrF(1234.5, forms::ffGeneral, 15, 0).toStdString();
    const std::string exponent = forms::FloatToStrF(1234.5, forms::ffExponent, 4, 2).toStdString();
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(fixed, "10.00");
    EXPECT_EQ(general, "1234.5");
    EXPECT_EQ(exponent, "1.235E+03");
}

TEST(FloatFormat, ReadsNumbersOnly) {
    double v = 0;
    for (const char *bad : {"", "-", ".", "1E", "1e+", "12a", "1 2"})
        EXPECT_FALSE(forms::TextToFloat(QString::fromLatin1(bad), &v)) << bad;
    EXPECT_TRUE(forms::TextToFloat(QStringLiteral("+.5e1"), &v));
    EXPECT_EQ(v, 5.0);
}

} // namespace
