/*
 * Builds what the tests start from: a Qt environment registered during static initialisation,
 * before the tests run, folders deleted along with the object that made them, and grids written
 * into such a folder and then loaded into a document.
 */
#include "test_support.h"

#include "qt_application.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "ovforms/application.h"
#include "ovforms/modal_driver.h"

namespace kestrane_test {

namespace {

const testing::Environment *const qtEnvironment = testing::AddGlobalTestEnvironment(
    new ovtest::QtApplicationEnvironment({.installModalDriver = true}));

} // namespace

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestraneXXXXXX").string();
    // mkdtemp fills in the X's inside pattern and returns that same buffer, so path_ takes a copy;
    // on failure path_ ends up empty.
    char *made = mkdtemp(pattern.data());
    path_ = made ? made : "";
}

TempDir::~TempDir() {
    // Passing an error code keeps remove_all from throwing out of the destructor.
    std::error_code ec;
    if (!path_.empty())
        std::filesystem::remove_all(path_, ec);
}

std::unique_ptr<kestrane::CKsDoc> MakeDocument() {
    return std::make_unique<kestrane::CKsDoc>(std::string(OV_BIN_DIR) + "/");
}

int LoadSpec(kestrane::CKsDoc &doc, const TempDir &dir, const std::string &name,
             const GridSpec &spec) {
    return doc.LoadGridFromPath(WriteGrid(dir.File(name), spec));
}

GridSpec CameraMaster() {
    GridSpec spec;
    spec.ncols = 101;
    spec.nrows = 51;
    spec.xmin = 0.0, spec.xmax = 1000.0, spec.ymin = 0.0, spec.ymax = 500.0;
    spec.zmin = 0.0f, spec.zmax = 100.0f;
    spec.inflectionCount = 1;
    spec.inflections = {{0.0f, 200, 100, 0}};
    return spec;
}

} // namespace kestrane_test
