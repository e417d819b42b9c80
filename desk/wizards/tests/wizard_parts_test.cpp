// The projection chooser, the grid-size checks and the numeric edits of the wizard pages.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <fstream>

#include "interpolate_wizard_form.h"
#include "ovforms/double_edit.h"
#include "ovforms/modal_driver.h"
#include "ovwin/message_box.h"
#include "point_wizard.h"
#include "projection_form.h"

namespace ovdesk {
namespace {

// A list holds projection type, datum, unit code and the projection's own numbers; the unit code
// becomes a quoted name, 7 giving "m". Type 0 gives a Nonearth clause with the unit alone. Datum
// 999 is followed by four more fields and 9999 by nine, which move the unit: in the 9999 row the
// first 7 is still a datum field and the second is the unit.
TEST(ProjectionClause, FromParameterLists) {
    struct Case {
        const char *parameters, *clause;
    } cases[] = {
        {"8,104,7,-177,0,0.9996,500000,0",
         "CoordSys Earth Projection 8, 104,\"m\", -177,0,0.9996,500000,0"},
        {"1,104", "CoordSys Earth Projection 1,104"},
        {"0,7", "CoordSys Nonearth Units \"m\""},
        {"0,32", "CoordSys Nonearth Units \"rd\""},
        {"3,999,0,1,2,3,7,-90,0", "CoordSys Earth Projection 3, 999,0,1,2,3,\"m\", -90,0"},
        {"3,9999,0,1,2,3,4,5,6,7,8,7,-90", // ten datum fields before the unit
         "CoordSys Earth Projection 3, 9999,0,1,2,3,4,5,6,7,8,\"m\", -90"},
        {"8,104,64,3,0", "CoordSys Earth Projection 8, 104,, 3,0"}, // no unit of code 64
    };
    for (const Case &c : cases)
        EXPECT_EQ(TProjection::ClauseFromParameters(c.parameters), c.clause) << c.parameters;
    // A unit that is not a number throws in both branches, behind an earth datum and directly
    // behind type 0.
    EXPECT_THROW(TProjection::ClauseFromParameters("8,104,x,3"), std::invalid_argument);
    EXPECT_THROW(TProjection::ClauseFromParameters("0,m"), std::invalid_argument);
}

class ProjectionForm : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath("mapinfow.prj").toStdString();
        // Binary mode keeps the mixed CRLF and LF line ends exactly as written, so the reader has
        // to cope with both.
        std::ofstream out(path_, std::ios::binary);
        out << "\"Orphan\", 1, 104\r\n"
               "\"--- Longitude / Latitude ---\"\r\n"
               "\"Longitude / Latitude (WGS 84)\", 1, 104\r\n"
               "\r\n"
               "\"--- Universal Transverse Mercator ---\"\n"
               "\"UTM Zone 31 (WGS 84)\", 8, 104, 7, 3, 0, 0.9996, 500000, 0\n"
               "\"No closing quote, 0, 7\n"
               "\"Bad unit\", 8, 104, x, 3, 0\n"
               "\"--- Empty ---\"\n";
    }
    QTemporaryDir dir_;
    std::string path_;
};

TEST_F(ProjectionForm, ReadsCategoriesAndMembers) {
    TProjection form(nullptr, path_);
    ASSERT_EQ(form.Categories(),
              (std::vector<std::string>{"Longitude / Latitude", "Universal Transverse Mercator",
                                        "Empty"}));
    // A member before the first category line belongs to the first category.
    EXPECT_EQ(form.MemberNames()[0],
              (std::vector<std::string>{"Orphan", "Longitude / Latitude (WGS 84)"}));
    // Without a closing quote the name ends at the first comma, and 0 and 7 are still read as
    // parameters.
    EXPECT_EQ(form.MemberNames()[1][1], "No closing quote");
    EXPECT_EQ(form.MemberParameters()[1][0], "8,104,7,3,0,0.9996,500000,0");
    EXPECT_EQ(form.MemberParameters()[1][1], "0,7");
    EXPECT_EQ(form.ProjectionName, "Longitude / Latitude");
    EXPECT_TRUE(form.CoordSysClause.empty());
    EXPECT_EQ(form.Members->Count(), 2);
    EXPECT_THROW(TProjection(nullptr, dir_.filePath("missing.prj").toStdString()),
                 std::runtime_error);
}

TEST_F(ProjectionForm, OkTakesTheChoiceCancelAndBadUnitsKeepIt) {
    TProjection form(nullptr, path_);
    // Set, Click and Answer only queue steps that ShowModal then plays, so each script has to
    // stand before its call.
    auto &driver = forms::ModalDriver::Instance();
    driver.Set("Category", "Universal Transverse Mercator");
    driver.Set("Members", "UTM Zone 31 (WGS 84)");
    driver.Click("Button1");
    EXPECT_EQ(form.ShowModal(), forms::mrOk);
    EXPECT_EQ(form.ProjectionName, "UTM Zone 31 (WGS 84)");
    EXPECT_EQ(form.CoordSysClause, "CoordSys Earth Projection 8, 104,\"m\", 3,0,0.9996,500000,0");

    driver.Set("Members", "No closing quote");
    driver.Click("Button2");
    EXPECT_EQ(form.ShowModal(), forms::mrCancel);
    EXPECT_EQ(form.ProjectionName, "UTM Zone 31 (WGS 84)");

    // The unit x makes the clause conversion fail with a message box; the scripted answer closes
    // it and the earlier name stays.
    driver.Set("Members", "Bad unit");
    driver.Click("Button1");
    driver.Answer(win::IDOK, "not a valid integer");
    form.ShowModal();
    EXPECT_EQ(form.ProjectionName, "UTM Zone 31 (WGS 84)");
    EXPECT_TRUE(driver.TakeFailures().isEmpty());
}

TEST(GridSizeCheck, CountsAndLimits) {
    // Nodes lie on both edges: 100 / 1 + 1 = 101 columns and 50 / 1 + 1 = 51 rows.
    GridSize size = GridSizeCheck(100, 50, 1);
    EXPECT_TRUE(size.accepted);
    EXPECT_EQ(size.Dimensions(), "101 x 51");
    // Two bytes a node plus 1028 make 5151 * 2 + 1028 = 11330, which the integer division turns
    // into 11 k.
    EXPECT_EQ(size.FileSize(), std::to_string((101 * 51 * 2 + 1028) / 1024) + " k");

    // 32001 columns: refused with the 32000-based minimum.
    size = GridSizeCheck(32000, 50, 1);
    EXPECT_FALSE(size.accepted);
    // With position 0 rfind can match only at the start, so this tests the prefix and leaves the
    // number open.
    EXPECT_EQ(size.refusal.rfind("Cell Size must be greater than ", 0), 0u);
    size = GridSizeCheck(100, 50, 0.001);
    EXPECT_FALSE(size.accepted);
    EXPECT_EQ(size.cols, 100001);
    EXPECT_EQ(GridSizeCheck(100, 50, 0).cols, 33000); // a failed division counts as 33000

    // One row only: refused with the smaller extent as the maximum.
    size = GridSizeCheck(100, 0, 10);
    EXPECT_FALSE(size.accepted);
    EXPECT_EQ(size.refusal.rfind("Cell Size must be less than 0", 0), 0u);

    // The margin of 10 counts on both sides and no edge node is added: 100 + 2 * 10 = 120 columns,
    // 50 + 2 * 10 = 70 rows.
    size = IdwGridSizeCheck(100, 50, 1, 10);
    EXPECT_TRUE(size.accepted);
    EXPECT_EQ(size.Dimensions(), "120 x 70");
}

TEST(PointFileHead, SpacingAndDiagonal) {
    PointFileHead head;
    // The diagonal is sqrt(900 + 1600) = 50 and the spacing sqrt(30 * 40 / 12) = 10; a count of 0
    // gives 0 instead of a division by zero.
    head.xmin = 0, head.xmax = 30, head.ymin = 0, head.ymax = 40, head.count = 12;
    EXPECT_DOUBLE_EQ(head.Diagonal(), 50);
    EXPECT_DOUBLE_EQ(head.MeanSpacing(), 10);
    head.count = 0;
    EXPECT_EQ(head.MeanSpacing(), 0);
}

TEST(MaxPointsLimit, PointCountWithinWhatTheEngineTakes) {
    struct Case {
        uint32_t count;
        int32_t limit;
    } cases[] = {{0, 1},         {1, 1},         {144, 144},     {9999, 9999},
                 {10000, 10000}, {65535, 65535}, {65536, 65535}, {4000000000u, 65535}};
    // The count is clamped to 1..65535. 4000000000 does not fit a signed 32-bit integer, so the
    // clamp has to come before the conversion to int32_t.
    for (const Case &c : cases)
        EXPECT_EQ(MaxPointsLimit(c.count), c.limit) << c.count;
}

// The numeric edits of the pages, typed into through the forms driver.
class NumericEdit : public testing::Test {
protected:
    // Must stay declared before the two controls: members are built in declaration order, and both
    // constructors take its address.
    forms::TForm form_{nullptr, "EditHost"};
    forms::TDoubleEdit *edit_ = new forms::TDoubleEdit(&form_, "Edit1");
    forms::TButton *ok_ = new forms::TButton(&form_, "OK", "OK");
    void SetUp() override { ok_->ModalResult = forms::mrOk; }
    // Returns the text as it stands before the OK click, so it shows what the typing filter let
    // through. The lambda fills shown by reference while ShowModal runs.
    QString Typed(const QString &keys) {
        auto &driver = forms::ModalDriver::Instance();
        driver.Run([this](forms::TForm &) { edit_->setText(""); });
        driver.Type("Edit1", keys);
        QString shown;
        driver.Run([&](forms::TForm &) { shown = edit_->text(); });
        driver.Click("OK");
        form_.ShowModal();
        driver.TakeFailures();
        return shown;
    }
};

TEST_F(NumericEdit, TypingFilterAndReading) {
    EXPECT_EQ(Typed("1.5E-3"), "1.5E-3");
    EXPECT_EQ(Typed("-2"), "2"); // no minus sign in front without AllowNegative
    edit_->SetIntegerMode(true);
    // Integer mode drops the point and the E but keeps the digits, hence 153 and not 1500.
    EXPECT_EQ(Typed("1.5E3"), "153");
    edit_->SetIntegerMode(false);

    auto &driver = forms::ModalDriver::Instance();
    driver.Set("Edit1", "1,234.5");
    driver.Click("OK");
    form_.ShowModal();
    EXPECT_DOUBLE_EQ(edit_->Value(), 1234.5);
}

TEST_F(NumericEdit, ExclusiveMinimumRefusesZero) {
    int refused = 0;
    edit_->ForceValue(5);
    edit_->SetMinValue(0);
    // The compare mode names the values that are refused: here 0 itself is void, the callback
    // fires once and the 5 stays.
    edit_->SetMinCompare(forms::dMinLessThanEqualTo);
    edit_->OnMinVoid = [&](forms::TObject *) { ++refused; };
    auto &driver = forms::ModalDriver::Instance();
    driver.Set("Edit1", "0");
    driver.Click("OK");
    form_.ShowModal();
    EXPECT_EQ(refused, 1);
    EXPECT_DOUBLE_EQ(edit_->Value(), 5);
    // Now only values below the minimum are void, so 0 is taken and the callback count stays at 1.
    edit_->SetMinCompare(forms::dMinLessThan);
    driver.Set("Edit1", "0");
    driver.Click("OK");
    form_.ShowModal();
    EXPECT_EQ(refused, 1);
    EXPECT_DOUBLE_EQ(edit_->Value(), 0);
}

} // namespace
} // namespace ovdesk
