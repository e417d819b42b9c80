// The QApplication of a test program that shows forms, made before the first test and kept
// to the end. Test programs add this source to their sources.
#include <QApplication>

#include <gtest/gtest.h>

#include "ovforms/application.h"

namespace {

class QtEnvironment : public testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "ovrelle_tests";
        static char *argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
    }
    void TearDown() override {
        forms::EndPooledThreads();
        delete app_;
        app_ = nullptr;
    }

private:
    QApplication *app_ = nullptr;
};

const testing::Environment *const qtEnvironment =
    testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace
