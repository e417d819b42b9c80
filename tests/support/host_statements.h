// Statements and expressions run in the host stand-in by the tests, each failing the test with
// what it ran and the host's own text when the host refuses it.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "ovhost/automation.h"

namespace ovtest {

inline void HostDo(ovhost::HostApplication &host, const std::string &statements) {
    std::string error;
    ASSERT_EQ(host.Do(statements, &error), ovhost::kAutomationOk) << statements << ": " << error;
}

// The expression's value as text.
inline std::string HostEval(ovhost::HostApplication &host, const std::string &expression) {
    ovhost::Variant value;
    std::string error;
    EXPECT_EQ(host.Eval(expression, &value, &error), ovhost::kAutomationOk)
        << expression << ": " << error;
    return value.Text();
}

} // namespace ovtest
