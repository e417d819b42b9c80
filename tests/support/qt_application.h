// The QApplication of a test program that shows forms, made before the first test and ended
// after the last: the forms layer's pooled threads end before it goes. Programs register one
// with testing::AddGlobalTestEnvironment; qt_environment.cpp is the plain one.
#pragma once
#include <QApplication>

#include <gtest/gtest.h>

#include "ovforms/application.h"
#include "ovforms/modal_driver.h"

namespace ovtest {

class QtApplicationEnvironment : public testing::Environment {
public:
    struct Options {
        // The forms layer's message-box hook installed first, so that a test's own hook stays
        // in place once set.
        bool installModalDriver = false;
        // Run before the application ends (windows of the program's own to unload).
        void (*beforeEnd)() = nullptr;
    };

    QtApplicationEnvironment() = default;
    explicit QtApplicationEnvironment(Options options) : options_(options) {}

    void SetUp() override {
        static int argc = 1;
        static char name[] = "ovrelle_tests";
        static char *argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
        if (options_.installModalDriver)
            forms::ModalDriver::Instance().Install();
    }
    void TearDown() override {
        if (options_.beforeEnd)
            options_.beforeEnd();
        forms::EndPooledThreads();
        delete app_;
        app_ = nullptr;
    }

private:
    Options options_;
    QApplication *app_ = nullptr;
};

} // namespace ovtest
