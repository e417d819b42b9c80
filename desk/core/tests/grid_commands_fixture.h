// The Grid Manager's commands with the real libraries: the host stand-in loads ovdesk.so from a
// program directory of the test's own (the recording layer over the real spatial library, the
// real contour engine or a stand-in, the raster plug-in, and a recording viewer).
#pragma once
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "desk_run_fixture.h"
#include "ovforms/check_n_list_box.h"
#include "ovforms/controls.h"

namespace desktest {

// A closed ring as text: the count 5, then five corners, the last repeating the first. Despite the
// name it is 200 wide (500050 to 500250) and 400 high (4000050 to 4000450).
inline constexpr const char *kSquare = "Region 1\r\n5\r\n500050 4000050\r\n500250 4000050\r\n"
                                       "500250 4000450\r\n500050 4000450\r\n500050 4000050";

class GridCommandsRun : public desktest::DeskRun {
protected:
    // Lays out the directory by links, so the libraries run from where they were built. Program()
    // ends in a slash, which is why file names are appended to it directly.
    std::string ApplicationDirectory() override {
        const std::string program = Program();
        QDir().mkpath(QString::fromStdString(program));
        const QDir fixture(QString(OV_DESK_FIXTURES) + "/recording_terra");
        // QDir::System keeps links whose target is absent in the listing; QDir::Files alone would
        // drop them.
        for (const QString &name : fixture.entryList(QDir::Files | QDir::System))
            QFile::link(fixture.absoluteFilePath(name), QString::fromStdString(program) + name);
        UseEngine(QString(OV_BIN_DIR) + "/ovisoline.so");
        QFile::link(QString(OV_BIN_DIR) + "/ovraster.rhl",
                    QString::fromStdString(program) + "ovraster.rhl");
        // Copied, not linked, because chmod follows links and would change the mode of the source
        // script itself.
        QFile::copy(OV_VIEWER_SCRIPT, QString::fromStdString(program) + "Kestrane");
        chmod((program + "Kestrane").c_str(), 0755);
        return program;
    }
    void SetUp() override {
        DeskRun::SetUp();
        // A fatal assertion or skip in the base only returns from the base's SetUp, so it has to
        // be checked here before host_ and the windows are used.
        if (HasFatalFailure() || IsSkipped())
            return;
        host_->SetMacroHandlers(program_.get());
        manager_ = TopLevel("GridManager");
        ASSERT_NE(manager_, nullptr);
        list_ = manager_->findChild<forms::TCheckNListBox *>("CheckNListBox1");
        ASSERT_NE(list_, nullptr);
        // RTLD_NOLOAD yields a handle only if the library is already in the process, so the record
        // read is that of the instance in use, and a start without it fails at the assertion
        // instead of loading a fresh copy.
        void *fake = dlopen((Program() + "bvterra.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(fake, nullptr);
        calls_ = reinterpret_cast<const char *(*)()>(dlsym(fake, "fakeTerraCalls"));
        clear_ = reinterpret_cast<void (*)()>(dlsym(fake, "fakeTerraClearCalls"));
        // Gives back only the reference taken by the dlopen above. The two function pointers stay
        // valid as long as the library's earlier loader keeps it.
        dlclose(fake);
        ASSERT_TRUE(calls_ && clear_);
        // Drops what was recorded during the start, such as ovInit, so that a test compares only
        // the calls it causes.
        clear_();
        driver().TakeLog();
    }
    void TearDown() override {
        unsetenv("OV_FAKE_ISOLINE_RESULT");
        // host_ can still be null when SetUp stopped early. The host was handed a raw pointer to
        // program_, so it is withdrawn before the base takes things down.
        if (host_)
            host_->SetMacroHandlers(nullptr);
        DeskRun::TearDown();
    }
    std::string Program() { return Out("program/"); }
    // The program directory's contour engine: a link to the file given, none for empty.
    void UseEngine(const QString &file) {
        const QString engine = QString::fromStdString(Program()) + "ovisoline.so";
        // QFile::link fails when the name exists, so the old link goes first; removing it leaves
        // its target alone.
        QFile::remove(engine);
        if (!file.isEmpty())
            QFile::link(file, engine);
    }
    // The grid opened in the host, mapped and chosen in the Grid Manager.
    void Select(int entry) {
        QString error;
        // A failed assertion leaves this helper only; the calling test goes on unless it checks
        // HasFatalFailure.
        ASSERT_TRUE(list_->ScriptSet("#" + QString::number(entry), &error)) << error.toStdString();
    }
    void Press(const char *button) {
        auto *b = manager_->findChild<forms::TButton *>(button);
        ASSERT_NE(b, nullptr) << button;
        b->click();
    }
    // Writes a 4 x 4 grid with two classes and opens it in the host. The path comes back even when
    // creation fails, with the failure already noted by EXPECT_EQ.
    std::string Classified(const std::string &name) {
        std::string tab = Out(name + ".tab");
        GridHeader *grid = nullptr;
        EXPECT_EQ(ovCreateGrid(&grid, tab.c_str(), desktest::kUtm, 500000, 500030, 4000000, 4000030,
                               4, 4, OV_GRID_CLASSIFIED, 0, "classes"),
                  0u);
        if (!grid)
            return tab;
        uint16_t a = 0, b = 0;
        EXPECT_EQ(ovAddGRCDictItem(grid, &a, "Forest", 0, 0x008000), 0u);
        EXPECT_EQ(ovAddGRCDictItem(grid, &b, "Water", 0, 0xFF0000), 0u);
        for (uint16_t r = 0; r < 4; ++r) {
            // Rows 0 and 1 are a a a b, rows 2 and 3 are a a b b: 10 cells of Forest and 6 of
            // Water.
            uint16_t row[4] = {a, a, r < 2 ? a : b, b};
            EXPECT_EQ(ovWriteGRCRow(grid, r, 0, 4, row), 0u);
        }
        EXPECT_EQ(ovFinishGridCreate(grid), 0u);
        Do("Open Table \"" + tab + "\"");
        return tab;
    }
    // A classified grid of data kind `kind` with the classes (index, label or value) and no
    // class at the other indices up to the highest, its cells cell(column, row), 4 x 4 nodes,
    // opened in the host.
    struct Class {
        int index;
        std::string label;
        double value;
    };
    // Adds an entry for each index from 1 to the highest, then takes the unwanted ones out again.
    // With classes 1 and 4, four entries are added, 2 and 3 are removed, and classCount drops by
    // two while highestIndex is not touched here.
    template <class Fn>
    std::string ClassesWithGaps(const std::string &tab, uint8_t kind,
                                const std::vector<Class> &classes, Fn cell) {
        GridHeader *grid = nullptr;
        EXPECT_EQ(ovCreateGrid(&grid, tab.c_str(), desktest::kUtm, 500000, 500030, 4000000, 4000030,
                               4, 4, OV_GRID_CLASSIFIED, kind, "classes"),
                  0u);
        if (!grid)
            return tab;
        int highest = 0;
        for (const Class &c : classes)
            highest = std::max(highest, c.index);
        for (int i = 1; i <= highest; ++i) {
            const Class *named = nullptr;
            // There is no break, so of two classes with the same index the later one wins. An
            // index below 1 is never reached.
            for (const Class &c : classes)
                if (c.index == i)
                    named = &c;
            uint16_t index = 0;
            const std::string label = named ? named->label : "gap";
            EXPECT_EQ(ovAddGRCDictItem(grid, &index, label.c_str(), named ? named->value : 0,
                                       uint32_t(0x010203 * i)),
                      0u);
        }
        // The indices without a class leave the dictionary (entries and labels are the
        // library's calloc'ed blocks).
        ClassDictionary &d = *grid->classDictionary;
        for (int i = 1; i <= highest; ++i) {
            bool named = false;
            for (const Class &c : classes)
                named = named || c.index == i;
            if (named || !d.entries[i])
                continue;
            // The pointer is copied out byte by byte, which works whatever the alignment of the
            // field in the entry.
            char *label = nullptr;
            std::memcpy(&label,
                        reinterpret_cast<char *>(d.entries[i]) + offsetof(ClassEntry, label),
                        sizeof label);
            // The label goes before the entry that holds its pointer. Nulling the slot is what
            // marks the index as having no class, and Read reports it as "-".
            std::free(label);
            std::free(d.entries[i]);
            d.entries[i] = nullptr;
            --d.classCount;
        }
        for (uint16_t r = 0; r < 4; ++r) {
            uint16_t row[4];
            for (int c = 0; c < 4; ++c)
                row[c] = uint16_t(cell(c, r));
            EXPECT_EQ(ovWriteGRCRow(grid, r, 0, 4, row), 0u);
        }
        EXPECT_EQ(ovFinishGridCreate(grid), 0u);
        Do("Open Table \"" + tab + "\"");
        return tab;
    }
    // What a classified grid file holds: its data kind, its classes (index, label or value)
    // and its cells row by row.
    struct Classes {
        // A kind of -1 remains when the file could not be opened, which tells that case from an
        // opened grid.
        int kind = -1, bytesPerValue = 0, highest = 0, count = 0;
        std::vector<std::string> labels; // by index from 1, "-" without a class
        std::vector<double> values;
        std::vector<uint16_t> cells;
    };
    Classes Read(const std::string &grc) {
        Classes out;
        auto *grid = reinterpret_cast<GridHeader *>(ovOpenGrid(grc.c_str(), nullptr));
        if (!grid)
            return out;
        out.kind = grid->dataKind;
        out.bytesPerValue = grid->bytesPerValue;
        const ClassDictionary &d = *grid->classDictionary;
        out.highest = d.highestIndex;
        out.count = d.classCount;
        // Indices start at 1 and include highestIndex, so index i lands at position i - 1 in
        // labels and values.
        for (int i = 1; i <= d.highestIndex; ++i) {
            const ClassEntry *e = d.entries[i];
            char *label = nullptr;
            if (e)
                std::memcpy(&label, reinterpret_cast<const char *>(e) + offsetof(ClassEntry, label),
                            sizeof label);
            // "-" means no entry at this index, while an empty string means an entry without a
            // label text.
            out.labels.push_back(!e ? "-" : label ? label : "");
            out.values.push_back(e ? e->value : -1);
        }
        // Cells lie row after row: with 4 columns, column 1 of row 2 is cells[9].
        out.cells.resize(size_t(grid->ncols) * grid->nrows);
        for (uint16_t r = 0; r < grid->nrows; ++r)
            ovReadGRCRow(grid, r, 0, grid->ncols, &out.cells[size_t(r) * grid->ncols]);
        ovCloseGrid(reinterpret_cast<intptr_t>(grid));
        return out;
    }

    void ExpectNoFailures() {
        const QStringList failures = driver().TakeFailures();
        EXPECT_TRUE(failures.isEmpty()) << failures.join("\n").toStdString();
        EXPECT_EQ(driver().Pending(), 0u);
    }
    bool Exists(const std::string &path) { return QFileInfo::exists(QString::fromStdString(path)); }
    bool Shown(const QString &what) { return driver().Log().contains(what); }

    QWidget *manager_ = nullptr;
    forms::TCheckNListBox *list_ = nullptr;
    // The text returned lies in the library's own string, which the next recorded call or clear
    // may move or change, so copy it before pressing anything else.
    const char *(*calls_)() = nullptr;
    void (*clear_)() = nullptr;
};

} // namespace desktest
