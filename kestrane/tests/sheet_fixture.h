// The fixture of the scene-sheet tests: a document with grids and drapes written to a
// temporary folder, and the sheet run through the modal driver.
#pragma once
#include <QGuiApplication>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>

#include "bitmap_utils.h"
#include "ks_doc.h"
#include "ks_view.h"
#include "ovforms/modal_driver.h"
#include "scene_sheet.h"
#include "string_table.h"
#include "test_support.h"

namespace kestrane_test {

class SheetTest : public testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "needs a display (xvfb-run)";
        mode_ = driver_.GetMode();
        driver_.SetMode(forms::ModalDriver::Mode::Scripted);
        driver_.ClearSteps();
        driver_.TakeFailures();
        driver_.TakeLog();
        doc_ = MakeDocument();
        ASSERT_TRUE(doc_->AllocateSceneBuffers());
        // No refresh between the driver's steps: the tests tick the timer themselves.
        doc_->settings->refreshDelay = 20000;
        ASSERT_EQ(kestrane::StoreBmpFile(dir_.File("map.bmp"), kestrane::MakeDib(4, 2, 24)), 1);
    }
    void TearDown() override {
        kestrane::CKsDoc::SetScenePropertiesSheet(nullptr);
        view_.reset();
        EXPECT_EQ(driver_.Pending(), 0u);
        EXPECT_TRUE(driver_.TakeFailures().isEmpty())
            << driver_.Failures().join("\n").toStdString();
        driver_.ClearSteps();
        driver_.SetMode(mode_);
    }
    // 20 x 10 nodes over 0..1900 x 0..900.
    static GridSpec Spec() {
        GridSpec spec;
        spec.ncols = 20;
        spec.nrows = 10;
        spec.xmax = 1900;
        spec.ymax = 900;
        return spec;
    }
    std::string Drape(const std::string &name) {
        std::string path = dir_.File(name + ".drp");
        std::ofstream(path) << "BVQT_DRP_AA_1_10\nmap.bmp\n" << Spec().coordSys
                            << "\n-50 1950 -50 950\n";
        return path;
    }
    // grid0, grid1, grid2 with heights 1.0, 0.0 and 2.0 and no skirt, one drape each.
    void LoadThree() {
        // Drapes are read with the view's rendering context.
        view_ = std::make_unique<kestrane::CKsView>(*doc_);
        doc_->settings->refreshDelay = 20000;
        const double heights[] = {1.0, 0.0, 2.0};
        for (int g = 0; g < 3; ++g) {
            ASSERT_EQ(LoadSpec(*doc_, dir_, "grid" + std::to_string(g) + ".grd", Spec()), 0);
            if (g == 0) {
                doc_->InitScene();
                doc_->ResetCamera();
            }
            doc_->grids[size_t(g)].Height = heights[g];
            doc_->grids[size_t(g)].SkirtHeight = 0.0;
        }
        for (int g = 0; g < 3; ++g)
            ASSERT_EQ(doc_->LoadDrape(Drape("drape" + std::to_string(g)), &doc_->grids[size_t(g)]), 0);
    }
    // A step against the shown sheet. The message boxes and file dialogs a step opens are
    // answered by the steps queued after it.
    void OnSheet(const std::function<void(kestrane::CKsPropertySheetBase &)> &body) {
        driver_.Run([body](forms::TForm &form) {
            body(dynamic_cast<kestrane::CKsPropertySheetBase &>(form));
        });
    }
    // The sheet run modally through the queued steps, then OK or Cancel.
    int RunSheet(bool ok = true) {
        driver_.Click(ok ? "IDOK" : "IDCANCEL");
        kestrane::CKsPropertySheetBase sheet(*doc_, kestrane::IDS_SCENE_PROPERTIES, nullptr);
        return sheet.Run();
    }
    // The control of that name the user sees (pages reuse names), as the driver finds it.
    static QWidget *Shown(kestrane::CKsPropertySheetBase &sheet, const QString &name) {
        QWidget *found = nullptr;
        for (QWidget *candidate : sheet.findChildren<QWidget *>(name))
            if (!found || (candidate->isVisibleTo(&sheet) && !found->isVisibleTo(&sheet)))
                found = candidate;
        return found;
    }
    // A control of the sheet set as the driver's "set" step does.
    static void Script(kestrane::CKsPropertySheetBase &sheet, const QString &control,
                       const QString &value) {
        auto *target = dynamic_cast<forms::Scriptable *>(Shown(sheet, control));
        ASSERT_TRUE(target) << control.toStdString();
        QString error;
        EXPECT_TRUE(target->ScriptSet(value, &error)) << error.toStdString();
    }

    forms::ModalDriver &driver_ = forms::ModalDriver::Instance();
    forms::ModalDriver::Mode mode_{};
    TempDir dir_;
    std::unique_ptr<kestrane::CKsDoc> doc_;
    std::unique_ptr<kestrane::CKsView> view_;
};

} // namespace kestrane_test
