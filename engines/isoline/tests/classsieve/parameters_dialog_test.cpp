// SetFilterParameters headless: the modal driver answers dialog 1001.
#include "classsieve/classsieve.h"

#include "ovforms/form.h"
#include "ovforms/modal_driver.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

// Drives the filter parameter dialog without a user and checks what reaches the caller's record.
// Each test queues its steps in the driver first and then calls SetFilterParameters, which works
// through them while the dialog is open. The driver is a single shared instance, so SetUp empties
// its steps, failures and log, and TearDown fails the test when a step went wrong.
class FilterParametersDialog : public testing::Test {
protected:
    forms::ModalDriver &driver = forms::ModalDriver::Instance();
    void SetUp() override {
        driver.SetMode(forms::ModalDriver::Mode::Scripted);
        driver.ClearSteps();
        driver.TakeFailures();
        driver.TakeLog();
    }
    void TearDown() override { EXPECT_TRUE(driver.TakeFailures().isEmpty()); }
};

TEST_F(FilterParametersDialog, OkCopiesBothValuesBack) {
    FilterParameters params{10, 50.0};
    driver.Run([](forms::TForm &form) {
        EXPECT_EQ(form.windowTitle(), "GRC Filtering Parameters ");
    });
    driver.Set("m_Area", "25");
    driver.Set("m_Uniformity", "12.5");
    driver.Click("IDOK");
    SetFilterParameters(&params);
    EXPECT_EQ(int32_t{params.areaCells}, 25);
    EXPECT_EQ(double{params.uniformityPercent}, 12.5);
}

// Each case has two rounds: the bad value must bring up the message, then the upper limits 1000000
// and 100 are accepted, which shows that both are inclusive. An area of 2.5 is refused although it
// lies in the range.
TEST_F(FilterParametersDialog, AValueOutOfRangeIsRefusedAndTheDialogStaysOpen) {
    struct Case {
        const char *area, *uniformity, *message;
    } cases[] = {
        {"0", "10", "between 1 and 1000000"},
        {"1000001", "10", "between 1 and 1000000"},
        {"2.5", "10", "between 1 and 1000000"},
        {"5", "-1", "between 0 and 100"},
        {"5", "100.5", "between 0 and 100"},
        {"5", "x", "between 0 and 100"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.area) + " " + c.uniformity);
        FilterParameters params{10, 50.0};
        driver.Set("m_Area", c.area);
        driver.Set("m_Uniformity", c.uniformity);
        driver.Click("IDOK");
        driver.Answer(1, c.message);
        // Still open: a good value is then taken.
        driver.Set("m_Area", "1000000");
        driver.Set("m_Uniformity", "100");
        driver.Click("IDOK");
        SetFilterParameters(&params);
        EXPECT_EQ(int32_t{params.areaCells}, 1000000);
        EXPECT_EQ(double{params.uniformityPercent}, 100.0);
    }
}

TEST_F(FilterParametersDialog, CancelLeavesTheRecordAndTheDialogShowsIt) {
    FilterParameters params{7, 33.0};
    driver.Run([](forms::TForm &form) {
        auto *area = form.findChild<QLineEdit *>("m_Area");
        auto *share = form.findChild<QLineEdit *>("m_Uniformity");
        // Ends only this step when a field is missing, before the pointers are used.
        ASSERT_TRUE(area && share);
        EXPECT_EQ(area->text(), "7");
        // The share of 33.0 is shown without decimals.
        EXPECT_EQ(share->text(), "33");
    });
    // The edit makes the cancel meaningful: 99 must not reach the record, which keeps 7.
    driver.Set("m_Area", "99");
    driver.Click("IDCANCEL");
    SetFilterParameters(&params);
    EXPECT_EQ(int32_t{params.areaCells}, 7);
    EXPECT_EQ(double{params.uniformityPercent}, 33.0);
}

} // namespace
