// The Grid Manager with the real libraries: the host stand-in loads ovdesk.so as its macro
// program does, and grids reach the list through the raster plug-in, ovgate and bvterra when
// their tables are opened and closed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdlib>
#include <optional>
#include <string>

#include "bvcells/bvcells.h"
#include "ovdesk/ovdesk.h"
#include "ovforms/check_n_list_box.h"
#include "ovforms/controls.h"
#include "ovforms/modal_driver.h"
#include "ovhost/host.h"
#include "ovhost/script.h"
#include "ovwin/module.h"

namespace {

constexpr const char *kUtm = "CoordSys Earth Projection 8, 104, \"m\", 3, 0, 0.9996, 500000, 0";

QWidget *TopLevel(const char *name) {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == name)
            return w;
    return nullptr;
}

template <class Fn> Fn DeskEntry(const char *name) {
    return reinterpret_cast<Fn>(win::GetProcAddress(win::GetModuleHandle("ovdesk.dll"), name));
}

class GridManagerRun : public testing::Test {
protected:
    void SetUp() override {
        // A registry of the test's own: the preferences a stop saves never reach the next test.
        const char *old = getenv("OVRELLE_REGISTRY");
        savedRegistry_ = old ? std::optional<std::string>(old) : std::nullopt;
        setenv("OVRELLE_REGISTRY", dir_.filePath("registry").toStdString().c_str(), 1);
        host_ = ovhost::Host::Create();
        program_ = std::make_unique<ovhost::MacroProgram>(*host_);
        std::string error;
        ASSERT_TRUE(program_->Load("ovdesk.dll", &error)) << error;
        int32_t result = -1;
        ASSERT_TRUE(program_->Start(&result, &error)) << error;
        forms::ModalDriver::Instance().TakeFailures();
        if (result != 0)
            GTEST_SKIP() << "initDll refused: a bound entry of the grid libraries is missing";
        tab_ = dir_.filePath("heights.tab").toStdString();
        GridHeader *grid = nullptr;
        ASSERT_EQ(ovCreateGrid(&grid, tab_.c_str(), kUtm, 500000, 500300, 4000000, 4000300, 4, 4,
                               OV_GRID_NUMERIC, 0, "heights"),
                  0u);
        grid->numericInfo->zMin = 0;
        grid->numericInfo->zMax = 10;
        ASSERT_EQ(ovFinishGridCreate(grid), 0u);
        manager_ = TopLevel("GridManager");
        legends_ = TopLevel("quickLegend");
        ASSERT_TRUE(manager_ && legends_);
        list_ = manager_->findChild<forms::TCheckNListBox *>("CheckNListBox1");
        legendList_ = legends_->findChild<forms::TListBox *>("GridList");
        ASSERT_TRUE(list_ && legendList_);
    }
    void TearDown() override {
        if (program_)
            program_->Stop();
        program_.reset();
        host_.reset();
        if (savedRegistry_)
            setenv("OVRELLE_REGISTRY", savedRegistry_->c_str(), 1);
        else
            unsetenv("OVRELLE_REGISTRY");
    }
    void Do(const std::string &statement) {
        std::string error;
        ASSERT_EQ(host_->Application().Do(statement, &error), 0) << statement << ": " << error;
    }

    QTemporaryDir dir_;
    std::unique_ptr<ovhost::Host> host_;
    std::unique_ptr<ovhost::MacroProgram> program_;
    std::string tab_;
    std::optional<std::string> savedRegistry_;
    QWidget *manager_ = nullptr, *legends_ = nullptr;
    forms::TCheckNListBox *list_ = nullptr;
    forms::TListBox *legendList_ = nullptr;
};

TEST_F(GridManagerRun, OpeningAndClosingTheTableFillsAndEmptiesTheLists) {
    auto current = DeskEntry<ovGetCurrentGridFn>("ovGetCurrentGrid");
    ASSERT_NE(current, nullptr);
    Do("Open Table \"" + tab_ + "\"");
    ASSERT_EQ(list_->Count(), 1);
    EXPECT_EQ(list_->Item(0).toStdString(), "heights.grd");
    EXPECT_EQ(list_->ItemIndex(), 0);
    GridHeader *grid = current();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid, ovGetGridHeaderFromID(grid->gridId));
    EXPECT_EQ(std::string(grid->path), dir_.filePath("heights.grd").toStdString());
    ASSERT_EQ(legendList_->Count(), 1);
    EXPECT_EQ(legendList_->Item(0).toStdString(), "heights.grd");
    EXPECT_FALSE(manager_->isVisible()); // GM1 off

    legends_->show();
    Do("Close Table heights");
    EXPECT_EQ(list_->Count(), 0);
    EXPECT_EQ(legendList_->Count(), 0);
    EXPECT_EQ(current(), nullptr);
    EXPECT_FALSE(legends_->isVisible());
}

TEST_F(GridManagerRun, WithTheOptionOnOpeningShowsTheGridManager) {
    QWidget *preferences = TopLevel("Preferences");
    ASSERT_NE(preferences, nullptr);
    preferences->findChild<forms::TCheckBox *>("GM1")->setChecked(true);
    Do("Open Table \"" + tab_ + "\"");
    EXPECT_TRUE(manager_->isVisible());
    Do("Close Table heights");
}

TEST_F(GridManagerRun, TheSwitchShowsAndHidesItAndRelabelsTheHostsMenuItem) {
    auto toggle = DeskEntry<callGridManagerFn>("callGridManager");
    ASSERT_NE(toggle, nullptr);
    toggle();
    EXPECT_TRUE(manager_->isVisible());
    EXPECT_EQ(host_->MenuItemText(120997), "H&ide Grid Manager");
    toggle();
    EXPECT_FALSE(manager_->isVisible());
    EXPECT_EQ(host_->MenuItemText(120997), "&Show Grid Manager");
}

} // namespace
