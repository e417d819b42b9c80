/*
 * Checks that win::UserName takes USERNAME first, then USER, and is empty when neither is set.
 */
#include "ovwin/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(Environment, UserNamePrefersUSERNAME) {
    std::string savedUsername = win::GetEnvironmentVariable("USERNAME");
    std::string savedUser = win::GetEnvironmentVariable("USER");
    // The two values differ, so the answer shows which variable was read.
    setenv("USERNAME", "analyst", 1);
    setenv("USER", "unixuser", 1);
    EXPECT_EQ(win::UserName(), "analyst");
    unsetenv("USERNAME");
    EXPECT_EQ(win::UserName(), "unixuser");
    unsetenv("USER");
    EXPECT_EQ(win::UserName(), "");
    if (!savedUsername.empty())
        setenv("USERNAME", savedUsername.c_str(), 1);
    if (!savedUser.empty())
        setenv("USER", savedUser.c_str(), 1);
}

}  // namespace
