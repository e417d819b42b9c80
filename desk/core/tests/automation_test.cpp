// The status-bar object: the fields of a status text, the two ways a position is written, and
// the object as the host calls it (by name and dispatch id, failures as the call's result).
#include <gtest/gtest.h>

#include <QString>

#include <cmath>
#include <optional>
#include <vector>

#include "automation.h"
#include "ovforms/float_format.h"

using ovdesk::GetStatusField;
using ovdesk::ParseStatusPosition;
using ovdesk::TOVAuto;

namespace {

QString U(const char *utf8) {
    return QString::fromUtf8(utf8);
}

TEST(StatusField, FieldsAreCountedFromOneAndAShortTextHasNone) {
    // A field number past the end, or 0, gives an empty text and no error. A text without the
    // delimiter is field 1 as a whole, and a trailing delimiter opens an empty last field.
    struct Case {
        const char *text;
        char delimiter;
        int n;
        const char *field;
    } cases[] = {
        {"a\tb\tc", '\t', 1, "a"}, {"a\tb\tc", '\t', 2, "b"}, {"a\tb\tc", '\t', 3, "c"},
        {"a\tb\tc", '\t', 4, ""},  {"abc", '\t', 1, "abc"},   {"abc", '\t', 2, ""},
        {"", '\t', 1, ""},         {"a\tb", '\t', 0, ""},     {"a\t", '\t', 2, ""},
        {"Zoom: 2 km", ':', 1, "Zoom"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetStatusField(U(c.text), QLatin1Char(c.delimiter), c.n), U(c.field))
            << c.text << " field " << c.n;
}

// "." decimal and "," thousands separators, as an English desktop has them.
class StatusPosition : public testing::Test {
protected:
    // Copied while the fixture is constructed, before SetUp changes the shared settings, so
    // TearDown can put them back even after a failed ASSERT.
    forms::TFormatSettings saved = forms::FormatSettings();
    void SetUp() override {
        forms::FormatSettings().DecimalSeparator = QLatin1Char('.');
        forms::FormatSettings().ThousandSeparator = QLatin1Char(',');
    }
    void TearDown() override { forms::FormatSettings() = saved; }

    // Empty when the parser answers false; an exception from it passes through to the test.
    static std::optional<std::pair<double, double>> Parse(const QString &text) {
        double x = 0, y = 0;
        if (!ParseStatusPosition(text, &x, &y))
            return std::nullopt;
        return std::make_pair(x, y);
    }
};

// Text that holds no position is answered with false, not with an exception, since the status bar
// also shows zooms and scales. In "500,100.00" the thousands separators are skipped, giving
// 500100.
TEST_F(StatusPosition, TwoDecimalNumbersEndedByOtherCharactersAreThePosition) {
    struct Case {
        const char *text;
        bool read;
        double x, y;
    } cases[] = {
        {"-12.25 3,000.5 m\tZoom: 2 km", true, -12.25, 3000.5},
        {"1234.5 5678.25 m", true, 1234.5, 5678.25},
        {"500,100.00 4,000,200.00 m\tZoom: 1.5 km", true, 500100.0, 4000200.0},
        {"12.5 40.25", false, 0, 0},           // nothing ends the second number
        {"Pointer 5 6 m", false, 0, 0},        // the first number is empty
        {"Zoom: 2 km", false, 0, 0},           // the zoom, not the cursor
        {"Scale: 1:25,000 (m)", false, 0, 0},  // the scale
        {"", false, 0, 0},
        {"\t12 13 m", false, 0, 0},            // an empty first field
        {"- - m", false, 0, 0},                // signs alone are no numbers
        {"1.2.3 4 m", false, 0, 0},
    };
    for (const Case &c : cases) {
        auto p = Parse(U(c.text));
        // Compared before the numbers, because x and y of a rejected case are only fillers.
        ASSERT_EQ(p.has_value(), c.read) << c.text;
        if (p) {
            EXPECT_DOUBLE_EQ(p->first, c.x) << c.text;
            EXPECT_DOUBLE_EQ(p->second, c.y) << c.text;
        }
    }
}

TEST_F(StatusPosition, TheUsersSeparatorsAreTheOnesRead) {
    // Replaces what SetUp has just chosen, so the parser has to look at the settings on each call:
    // "3.000,5" is now 3000.5. TearDown restores them as for the other tests.
    forms::FormatSettings().DecimalSeparator = QLatin1Char(',');
    forms::FormatSettings().ThousandSeparator = QLatin1Char('.');
    auto p = Parse(U("-12,25 3.000,5 m\tZoom: 2 km"));
    ASSERT_TRUE(p);
    EXPECT_DOUBLE_EQ(p->first, -12.25);
    EXPECT_DOUBLE_EQ(p->second, 3000.5);
}

// Minutes count 1/60 and seconds 1/3600: 45 + 30/60 + 36/3600 = 45.51. The sign covers the whole
// sum, so -12 with 15 minutes and 36 seconds is -(12 + 0.25 + 0.01) = -12.26. The "-0" case needs
// the sign from the text, as a comparison of the number with 0 would lose it and give +0.5. Spaces
// between the parts and a comma after the first position are accepted.
TEST_F(StatusPosition, DegreesMinutesAndSecondsAreReadWithTheSignOfTheDegrees) {
    struct Case {
        const char *text;
        double x, y;
    } cases[] = {
        {"45\u00B030'36.0\" 12\u00B015'0.0\"", 45.51, 12.25},
        {"-45\u00B030'36.0\" 12\u00B015'0.0\"", -45.51, 12.25},
        {"-0\u00B030'0.0\" 3\u00B00'0.0\"", -0.5, 3},
        {"-12\u00B015'36.0\" 3\u00B00'0.0\"\tZoom: 20 mi", -12.26, 3},
        {"-12\u00B0 15' 36.0\", -3\u00B0 0' 36.0\"", -12.26, -3.01},
    };
    for (const Case &c : cases) {
        auto p = Parse(U(c.text));
        ASSERT_TRUE(p) << c.text;
        // A small tolerance, as the divisions by 60 and 3600 do not come out exactly in binary.
        EXPECT_NEAR(p->first, c.x, 1e-12) << c.text;
        EXPECT_NEAR(p->second, c.y, 1e-12) << c.text;
    }
}

// Once degrees are recognised, a bad part throws, unlike "1.2.3 4 m" above, which merely answers
// false. The cases spoil the minutes, the seconds and the degrees in turn; the last has no degree
// sign in its second position.
TEST_F(StatusPosition, ADegreesPartThatIsNoNumberFails) {
    for (const char *text : {"12\u00B0xx'0.0\" 3\u00B00'0.0\"", "12\u00B00'0.0\" 3\u00B00'zz\"",
                             "a\u00B00'0.0\" 3\u00B00'0.0\"", "12\u00B00'0.0\" 3 0 0\""}) {
        double x = 0, y = 0;
        EXPECT_THROW(ParseStatusPosition(U(text), &x, &y), std::invalid_argument) << text;
    }
}

// Keeps every call, so the test can also tell that a text did not reach the receiver.
struct Recorded {
    std::vector<std::pair<double, double>> positions;
};

TEST_F(StatusPosition, TheHostCallsTheObjectByNameOrIdAndAFailureIsTheCallsResult) {
    TOVAuto object;
    Recorded seen;
    object.OnCursorPosition = [&](TOVAuto *sender, double x, double y) {
        EXPECT_EQ(sender, &object);
        seen.positions.emplace_back(x, y);
    };
    int32_t id = 0;
    // The lookup ignores letter case but wants the whole name: the beginning "SetStatus" is not
    // found.
    ASSERT_TRUE(object.GetIdOfName("setstatustext", &id));
    EXPECT_EQ(id, ovhost::kDispidSetStatusText);
    EXPECT_FALSE(object.GetIdOfName("SetStatus", &id));

    std::string description;
    ovhost::Variant position(std::string("-12.25 3,000.5 m\tZoom: 2 km"));
    EXPECT_EQ(ovhost::InvokeByName(object, "SetStatusText", {&position, 1}, nullptr, &description),
              ovhost::kAutomationOk);
    // A text without a position is still a successful call; the receiver is just not told, so the
    // count stays at one.
    ovhost::Variant zoom(std::string("Zoom: 2 km"));
    EXPECT_EQ(object.Invoke(1, {&zoom, 1}, nullptr, &description), ovhost::kAutomationOk);
    ASSERT_EQ(seen.positions.size(), 1u);
    EXPECT_DOUBLE_EQ(seen.positions[0].first, -12.25);
    EXPECT_DOUBLE_EQ(seen.positions[0].second, 3000.5);

    // The parser's exception must not cross into the host: it turns into a result code, its text
    // lands in the description with the offending "xx", and the receiver is not called.
    ovhost::Variant bad(std::string("12\u00B0xx'0.0\" 3\u00B00'0.0\""));
    EXPECT_EQ(object.Invoke(1, {&bad, 1}, nullptr, &description), ovhost::kAutomationException);
    EXPECT_NE(description.find("xx"), std::string::npos) << description;
    EXPECT_EQ(seen.positions.size(), 1u);

    // An argument that is no text is refused by its type, before any parsing. The next call passes
    // a good text, so only the id 2 can be what fails.
    ovhost::Variant number(int32_t(5));
    EXPECT_EQ(object.Invoke(1, {&number, 1}, nullptr, &description),
              ovhost::kAutomationBadArguments);
    EXPECT_EQ(object.Invoke(2, {&position, 1}, nullptr, &description),
              ovhost::kAutomationUnknownMember);

    // Without a receiver a position is read and dropped; what the receiver throws fails the
    // host's call.
    TOVAuto idle;
    EXPECT_EQ(idle.Invoke(1, {&position, 1}, nullptr, &description), ovhost::kAutomationOk);
    idle.OnCursorPosition = [](TOVAuto *, double, double) {
        throw std::runtime_error("the query failed");
    };
    // The same text succeeded on this object a moment ago, so the failure comes from the receiver
    // alone, and its message has to arrive unchanged.
    EXPECT_EQ(idle.Invoke(1, {&position, 1}, nullptr, &description),
              ovhost::kAutomationException);
    EXPECT_EQ(description, "the query failed");
}

} // namespace
