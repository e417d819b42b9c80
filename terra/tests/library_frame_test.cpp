/*
 * Exercises the parts of bvterra that surround its grid work: counted starts and stops, message
 * texts, progress calls passed on to ovdesk, host callback adapters and the check that a table
 * opens. A ModuleDouble plays ovdesk.dll or ovraster.rhl for the length of its scope and records
 * the calls it gets, so whether a forwarder finds the user interface depends on whether a double
 * is alive. The start count, the character set and the callback slots belong to the process and
 * are shared by the tests. A test that starts the library must therefore stop it as often.
 */
#include "bvterra/bvterra.h"

#include "bvtables32.h"
#include "module_doubles.h"
#include "terra_test_support.h"

#include "ovwin/last_error.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Runs first in this program: nothing has started bvterra yet.
TEST(LibraryFrame, CharacterSetNameBeforeAndAfterStart) {
    EXPECT_STREQ(GetCharSetName(), "");
    // A null name selects WindowsLatin1.
    ASSERT_EQ(ovInit(nullptr, 0), 0);
    EXPECT_STREQ(GetCharSetName(), "WindowsLatin1");
    EXPECT_EQ(ovTerm(), 1);
    ASSERT_EQ(ovInit("WindowsJapanese", 1), 0);
    EXPECT_STREQ(GetCharSetName(), "WindowsJapanese");
    ovTerm();
    EXPECT_DOUBLE_EQ(ovGetRevision(), 3.0);
}

TEST(LibraryFrame, StartsAndStopsNestByCount) {
    ModuleDouble raster("ovraster.rhl");
    ASSERT_EQ(ovInit("WindowsLatin1", 0), 0);
    // The second start raises the count to 2. The first stop below then returns 0 and leaves the
    // grid ids alone, and the second one ends the library.
    ASSERT_EQ(ovInit("WindowsLatin1", 0), 0);
    EXPECT_EQ(raster.Count("rhRegisterOpenGrids"), 1);  // only the first start tells the display
    EXPECT_EQ(ovTerm(), 0);
    EXPECT_EQ(raster.Count("rhForgetGridIds"), 0);
    EXPECT_EQ(ovTerm(), 1);  // the table library's own result of its end
    EXPECT_EQ(raster.Count("rhForgetGridIds"), 1);
    // A stop without a matching start acts as a last stop.
    EXPECT_EQ(ovTerm(), 1);
    EXPECT_EQ(raster.Count("rhForgetGridIds"), 2);
    EXPECT_EQ(ovInitStdCall(nullptr, 0), 0);
    EXPECT_EQ(ovTermStdCall(), 1);
}

TEST(LibraryFrame, OwnMessageTexts) {
    EXPECT_STREQ(ovApiGetString(2), "\\Ov\\Date");
    EXPECT_STREQ(ovApiGetString(1208), "\\Ov\\Viewshed\\Viewshed  Offset");
    EXPECT_STREQ(ovApiGetString(2211), "\\Ov\\Variogram Modeling\\Nested Structure ");
    EXPECT_STREQ(ovApiGetString(401), "Ovrelle Error #%d");
    for (int id : {1107, 1414, 1422})
        EXPECT_STREQ(ovApiGetString(id), "Degrees") << id;
    // Numbers without a text give an empty string and not null, so a caller can print the result
    // without a test.
    for (int id : {0, 2202, -1, 99999}) {
        ASSERT_NE(ovApiGetString(id), nullptr);
        EXPECT_STREQ(ovApiGetString(id), "") << id;
    }
}

TEST(LibraryFrame, ProgressForwardersWithoutTheUserInterface) {
    win::SetLastError(0);
    // The functions return a signed number, and the cast lets it be compared with the code in its
    // unsigned form. The code is stored as the last error too.
    EXPECT_EQ(uint32_t(ovUpdateProgress(50)), 0x20000187u);
    EXPECT_EQ(win::GetLastError(), 0x20000187u);
    EXPECT_EQ(uint32_t(ovInitProgress("Working", 0)), 0x20000187u);
    EXPECT_EQ(uint32_t(ovUpdateProgressText("Step")), 0x20000187u);
    EXPECT_EQ(uint32_t(ovDestroyProgress()), 0x20000187u);
    EXPECT_EQ(ovGetProgressCallback(), nullptr);
    EXPECT_EQ(ovGetProgressTextCallback(), nullptr);
    EXPECT_EQ(ovGetCurrentGrid(), nullptr);
}

TEST(LibraryFrame, ProgressForwardersReachTheUserInterface) {
    ModuleDouble desk("ovdesk.dll");
    // The double answers 1 once and 0 from then on, which is why the third call, made through the
    // callback further down, gives 0 as well.
    desk.SetReturnAfter("ovUpdateProgress", 1, 0);
    EXPECT_EQ(ovInitProgress("Loading", 1), 1);
    EXPECT_EQ(ovUpdateProgress(10), 1);
    EXPECT_EQ(ovUpdateProgress(20), 0);  // the user pressed Cancel
    EXPECT_EQ(ovUpdateProgressTextStdCall("Half way"), 1);
    EXPECT_EQ(ovDestroyProgress(), 1);
    auto init = desk.Calls("ovInitProgress");
    ASSERT_EQ(init.size(), 1u);
    EXPECT_EQ(init[0].text, "Loading");
    EXPECT_EQ(init[0].args[0], 1);
    EXPECT_EQ(desk.Calls("ovUpdateProgress")[1].args[0], 20);
    EXPECT_EQ(desk.Calls("ovUpdateProgressText")[0].text, "Half way");
    ProgressCallback callback = ovGetProgressCallback();
    ASSERT_NE(callback, nullptr);
    EXPECT_EQ(callback(30), 0);
    EXPECT_EQ(desk.Count("ovUpdateProgress"), 3);
    int marker = 0;
    // The address of a local serves as a grid pointer that is easy to recognise; it is compared
    // and not followed.
    desk.SetReturn("ovGetCurrentGrid", reinterpret_cast<intptr_t>(&marker));
    EXPECT_EQ(static_cast<void*>(ovGetCurrentGrid()), &marker);
}

int32_t lastNumber = 0;
int32_t NumberCallbackA(int32_t v) { return lastNumber = v, 1; }
// B negates the number and returns 0, so the checks can tell which callback ran and that its
// result came back through the adapter.
int32_t NumberCallbackB(int32_t v) { return lastNumber = -v, 0; }
std::string lastText;
int32_t TextCallback(const char* t) { return lastText = t, 1; }

TEST(LibraryFrame, HostCallbackAdapters) {
    ProgressCallback adapter = VBInitCallBackStdCall(NumberCallbackA);
    EXPECT_EQ(adapter(42), 1);
    EXPECT_EQ(lastNumber, 42);
    // One slot per process: the adapter handed out before now reaches the new callback.
    VBInitCallBackStdCall(NumberCallbackB);
    EXPECT_EQ(adapter(7), 0);
    EXPECT_EQ(lastNumber, -7);
    ProgressTextCallback text = VBInitTextCallBackStdCall(TextCallback);
    EXPECT_EQ(text("caption"), 1);
    EXPECT_EQ(lastText, "caption");
}

TEST(LibraryFrame, TableCheck) {
    terratest::TempDir folder;
    std::string base = folder.File("frame_check");
    uint32_t missing = ovCanTablesOpenTable((base + "_missing.tab").c_str());
    EXPECT_EQ(missing & 0xFFF, 0x191u);
    EXPECT_EQ(missing & 0x20000000u, 0x20000000u);
    // The code has three parts: the low 12 bits name the failure, the bits from 12 up hold the
    // table library's error number, and 0x20000000 is set. An error number of 5 would give
    // 0x20005191.
    EXPECT_EQ(missing >> 12 & 0x3FFF, uint32_t(TableLastError()) & 0x3FFF);

    ColumnDescriptor column{};
    std::snprintf(column.name, sizeof column.name, "Name");
    column.type = kColumnChar;
    column.width = 10;
    TableHandle table = TableCreate((base + ".tab").c_str(), &column, 1, nullptr, kTableCreateOption);
    ASSERT_NE(table, 0);
    ASSERT_NE(TableAppendRow(table, "\"one\"", nullptr, nullptr), 0);
    ASSERT_NE(TableClose(table), 0);
    EXPECT_EQ(ovCanTablesOpenTable((base + ".tab").c_str()), 0u);
    // A table is spread over several files with one base name. A name that does not exist just
    // makes remove fail, and its result is not looked at.
    for (const char* ext : {".tab", ".dat", ".map", ".id", ".ind"})
        std::remove((base + ext).c_str());
}

}  // namespace
