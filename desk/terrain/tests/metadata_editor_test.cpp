// The metadata editor in-process, with the host stand-in as the host: a grid whose raster
// table the host does not hold, and the key normalisation Modify and Delete share.
#include <gtest/gtest.h>

#include <string>

#include "change_metadata_form.h"
#include "desk_state.h"
#include "desk_test_support.h"
#include "ovdesk/ovdesk.h"
#include "ovforms/modal_driver.h"

namespace {

using namespace desktest;
using ovdesk::TChangeMetaData;

class MetadataEditor : public testing::Test {
protected:
    void SetUp() override {
        host_ = MakeHost(Fixture("full"));
        recording_ = std::make_unique<RecordingHost>(host_->Application());
        ASSERT_EQ(initDll(ovhost::Host::kCheckValue, 1, recording_.get()), 0)
            << messages_.Joined();
        messages_.Clear();
        recording_->statements.clear();
    }
    void TearDown() override {
        // The list and CurrentGrid point to variables of the test's body, which are gone by now,
        // so they are emptied before clearDll runs.
        ovdesk::Desk().OpenGridList.clear();
        ovdesk::Desk().CurrentGrid = nullptr;
        forms::ModalDriver::Instance().ClearSteps();
        clearDll();
    }

    FreshRegistry registry_;
    MessageLog messages_;
    TempDir dir_;
    // The recorder is built on this host's application object. Members are destroyed in reverse
    // order, so declaring the host first makes it outlast the recorder.
    std::unique_ptr<ovhost::Host> host_;
    std::unique_ptr<RecordingHost> recording_;
};

TEST_F(MetadataEditor, AGridWithoutItsTableListsNothingAndSendsNothing) {
    alignas(8) NumericGridInfo info{};
    alignas(8) GridHeader grid{};
    // The grid only points into these strings, so they are declared before the dialog and outlive
    // it.
    std::string path = dir_ / "dem.grd", tab = dir_ / "dem.tab", description = "Heights",
                units = "Meters";
    grid.path = path.data();
    grid.tabPath = tab.data();
    grid.description = description.data();
    grid.gridType = OV_GRID_NUMERIC;
    grid.numericInfo = &info;
    info.zUnitsText = units.data();
    info.zUnitsCode = 7;
    ovdesk::Desk().OpenGridList.push_back(&grid);
    ovdesk::Desk().CurrentGrid = &grid;

    TChangeMetaData dialog(nullptr);
    dialog.Show();
    EXPECT_EQ(dialog.Grid(), &grid);
    EXPECT_EQ(dialog.Edit1->Text(), "Heights");
    EXPECT_EQ(dialog.ComboBox1->Text(), "Meters");
    EXPECT_FALSE(dialog.Edit2->isEnabled());
    EXPECT_EQ(dialog.ListBox2->Count(), 0);
    EXPECT_FALSE(dialog.Edit3->isEnabled());
    EXPECT_FALSE(dialog.Edit4->isEnabled());
    dialog.Button3->Click();
    dialog.Button4->Click();
    // Other statements are allowed; only those with "Key", which would touch the metadata, must
    // not appear.
    for (const std::string &statement : recording_->statements)
        EXPECT_EQ(statement.find("Key"), std::string::npos) << statement;
    EXPECT_TRUE(messages_.Texts().empty()) << messages_.Joined();
    // "User Defined" opens the custom name.
    QString error;
    ASSERT_TRUE(dialog.ComboBox1->ScriptSet("User Defined", &error)) << error.toStdString();
    EXPECT_TRUE(dialog.Edit2->isEnabled());
    dialog.Hide();
}

TEST(MetadataKeys, AreNormalisedToOneLeadingBackslashAndNoneAtTheEnd) {
    // A lone backslash is the edge case: it is both the first and the last character, and it
    // stays.
    const std::pair<const char *, const char *> cases[] = {
        {"Source", "\\Source"},           {"\\User\\Source\\", "\\User\\Source"},
        {"Ov\\Date", "\\Ov\\Date"},       {"IsReadOnly", "\\IsReadOnly"},
        {"\\Source", "\\Source"},         {"\\", "\\"},
    };
    for (const auto &[typed, stored] : cases)
        EXPECT_EQ(TChangeMetaData::NormalisedKey(typed), stored) << typed;
}

} // namespace
