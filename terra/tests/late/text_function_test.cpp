// bvterra loaded after ovdesk takes its texts from ovdesk's catalogue. This program does not
// link bvterra, so that it can load the user-interface double first.
#include "module_doubles.h"

#include "ovwin/module.h"

#include <gtest/gtest.h>

namespace {

TEST(TextFunction, ChosenAtLoadFromTheUserInterface) {
    ModuleDouble desk("ovdesk.dll");
    desk.SetText("ovStringTranslate", 2, "\\Ov\\Datum");
    win::Module terra = win::LoadLibrary(std::string(OV_BIN_DIR) + "/bvterra.so");
    ASSERT_NE(terra, nullptr) << win::LastLoaderMessage();
    auto text = reinterpret_cast<const char* (*)(int32_t)>(win::GetProcAddress(terra, "ovApiGetString"));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text(2), "\\Ov\\Datum");
    EXPECT_STREQ(text(3), "");  // the catalogue's answer for a text it does not hold
    EXPECT_EQ(desk.Count("ovStringTranslate"), 2);
    win::FreeLibrary(terra);
}

}  // namespace

namespace {

TEST(TextFunction, OwnTableOnceTheUserInterfaceIsGone) {
    win::Module terra = nullptr;
    {
        ModuleDouble desk("ovdesk.dll");
        desk.SetText("ovStringTranslate", 2, "from the catalogue");
        terra = win::LoadLibrary(std::string(OV_BIN_DIR) + "/bvterra.so");
        ASSERT_NE(terra, nullptr);
    }
    // ovdesk was there at bvterra's load and is unloaded now: never call into it again.
    auto text = reinterpret_cast<const char* (*)(int32_t)>(win::GetProcAddress(terra, "ovApiGetString"));
    EXPECT_STREQ(text(2), "\\Ov\\Date");
    win::FreeLibrary(terra);
}

}  // namespace
