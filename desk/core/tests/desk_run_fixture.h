// The system end to end in-process: the host stand-in loads ovdesk.so as its macro program
// does, grids reach the Grid Manager through their tables, its menu items open the dialogs
// (answered through the forms layer's modal driver), and the real libraries compute.
#pragma once
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bvcells/bvcells.h"
#include "host_statements.h"
#include "ovforms/modal_driver.h"
#include "ovhost/host.h"
#include "ovhost/script.h"

namespace desktest {

constexpr const char *kUtm = "CoordSys Earth Projection 8, 104, \"m\", 3, 0, 0.9996, 500000, 0";
constexpr int kSide = 6;

inline QWidget *TopLevel(const char *name) {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == name)
            return w;
    return nullptr;
}

class DeskRun : public testing::Test {
protected:
    void SetUp() override {
        const char *old = getenv("OVRELLE_REGISTRY");
        savedRegistry_ = old ? std::optional<std::string>(old) : std::nullopt;
        setenv("OVRELLE_REGISTRY", dir_.filePath("registry").toStdString().c_str(), 1);
        ovhost::HostOptions options;
        options.applicationDirectory = ApplicationDirectory();
        host_ = ovhost::Host::Create(options);
        program_ = std::make_unique<ovhost::MacroProgram>(*host_);
        std::string error;
        ASSERT_TRUE(program_->Load("ovdesk.dll", &error)) << error;
        int32_t result = -1;
        ASSERT_TRUE(program_->Start(&result, &error)) << error;
        driver().TakeFailures();
        if (result != 0)
            GTEST_SKIP() << "initDll refused: a bound entry of the grid libraries is missing";
    }
    void TearDown() override {
        driver().ClearSteps();
        if (program_)
            program_->Stop();
        program_.reset();
        host_.reset();
        if (savedRegistry_)
            setenv("OVRELLE_REGISTRY", savedRegistry_->c_str(), 1);
        else
            unsetenv("OVRELLE_REGISTRY");
    }
    static forms::ModalDriver &driver() { return forms::ModalDriver::Instance(); }
    // The host's application directory, where ovdesk and its libraries are loaded from: the
    // build's program directory unless a test names another.
    virtual std::string ApplicationDirectory() { return {}; }

    std::string Out(const std::string &name) {
        return dir_.filePath(QString::fromStdString(name)).toStdString();
    }

    // A grid of kSide x kSide nodes 100 m apart with the values value(column, row), opened in
    // the host (which lists it in the Grid Manager).
    template <class Fn> void MakeGrid(const std::string &name, Fn value) {
        std::string tab = Out(name + ".tab");
        GridHeader *grid = nullptr;
        ASSERT_EQ(ovCreateGrid(&grid, tab.c_str(), kUtm, 500000, 500000 + 100 * (kSide - 1),
                               4000000, 4000000 + 100 * (kSide - 1), kSide, kSide, OV_GRID_NUMERIC,
                               0, name.c_str()),
                  0u);
        grid->numericInfo->zMin = 0;
        grid->numericInfo->zMax = 100;
        grid->numericInfo->zUnitsCode = 7; // metres, as the lattice
        for (int r = 0; r < kSide; ++r) {
            std::vector<float> row(kSide);
            for (int c = 0; c < kSide; ++c)
                row[c] = float(value(c, r));
            ASSERT_EQ(ovWriteGRDRow(grid, uint16_t(r), 0, kSide, row.data()), 0u);
        }
        ASSERT_EQ(ovFinishGridCreate(grid), 0u);
        Do("Open Table \"" + tab + "\"");
    }
    void Do(const std::string &statement) { ovtest::HostDo(host_->Application(), statement); }
    std::string Eval(const std::string &expression) {
        return ovtest::HostEval(host_->Application(), expression);
    }
    // The Grid Manager's menu item, as the user chooses it.
    void Choose(const char *entry) {
        QWidget *manager = TopLevel("GridManager");
        ASSERT_NE(manager, nullptr);
        for (QAction *action : manager->findChildren<QAction *>())
            if (action->text() == entry) {
                ASSERT_TRUE(action->isEnabled()) << entry;
                action->trigger();
                return;
            }
        FAIL() << "no menu item " << entry;
    }
    std::vector<float> Cells(const std::string &grd) {
        GridHeader *grid = reinterpret_cast<GridHeader *>(ovOpenGrid(grd.c_str(), nullptr));
        std::vector<float> cells;
        if (!grid)
            return cells;
        int cols = grid->ncols, rows = grid->nrows;
        cells.resize(size_t(cols) * rows);
        for (int r = 0; r < rows; ++r)
            ovReadGRDRow(grid, uint16_t(r), 0, uint16_t(cols), &cells[size_t(r) * cols]);
        ovCloseGrid(reinterpret_cast<intptr_t>(grid));
        return cells;
    }
    std::string MessagesShown() {
        std::string shown;
        for (const QString &line : driver().TakeLog())
            if (line.startsWith("message"))
                shown += line.toStdString() + "\n";
        return shown;
    }

    QTemporaryDir dir_;
    std::unique_ptr<ovhost::Host> host_;
    std::unique_ptr<ovhost::MacroProgram> program_;
    std::optional<std::string> savedRegistry_;
};

} // namespace desktest
