// The QApplication of a test program that shows forms, made before the first test and kept
// to the end. Test programs add this source to their sources.
#include "qt_application.h"

namespace {

const testing::Environment *const qtEnvironment =
    testing::AddGlobalTestEnvironment(new ovtest::QtApplicationEnvironment);

} // namespace
