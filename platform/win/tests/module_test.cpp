/*
 * Checks how modules are found, loaded, searched for entries and freed, and which error number a
 * failure leaves. ModuleDouble objects stand in for real modules and are loaded for as long as the
 * object lives, so a test can look before, during and after. Other tests load files themselves and
 * pair a successful LoadLibrary with FreeLibrary. The last test shows that the error number these
 * checks rely on belongs to one thread.
 */
#include "module_doubles.h"

#include "ovwin/export.h"
#include "ovwin/last_error.h"
#include "ovwin/module.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <thread>

namespace {

// Just the ending is mapped, in any case: .dll becomes .so and .exe is dropped. The rest of the
// name keeps its case, and a .dll in the middle stays.
TEST(ModuleFileName, MapsWindowsNames) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"ovdesk.dll", "ovdesk.so"},     {"BVCELLS.DLL", "BVCELLS.so"},
        {"Kestrane.exe", "Kestrane"},    {"ovraster.rhl", "ovraster.rhl"},
        {"/opt/ov/ovgate.dll", "/opt/ov/ovgate.so"}, {"a.dll.txt", "a.dll.txt"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(win::MapModuleFileName(c.in), c.out) << c.in;
}

TEST(Modules, FindsOnlyLoadedModulesByFileName) {
    // The lookup must fail first, or finding the module below would not show that the double
    // brought it in.
    EXPECT_EQ(win::GetModuleHandle("ovdesk.dll"), nullptr);
    EXPECT_EQ(win::GetLastError(), win::kErrorModNotFound);
    {
        ModuleDouble desk("ovdesk.dll");
        win::Module found = win::GetModuleHandle("OVDESK.DLL");
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found, desk.Handle());
        EXPECT_NE(win::GetProcAddress(found, "ovUpdateProgress"), nullptr);
        // The full file name of a module must lead back to that same module.
        EXPECT_EQ(win::ModuleFileName(found),
                  win::ModuleFileName(win::GetModuleHandle(win::ModuleFileName(found))));
    }
    // Finding took no reference: once the double is freed it is gone.
    EXPECT_EQ(win::GetModuleHandle("ovdesk.dll"), nullptr);
}

TEST(Modules, LoadsAFileWhoseNameDiffersOnlyInCase) {
    namespace fs = std::filesystem;
    // The process number keeps test runs at the same time out of each other's folder.
    const fs::path dir = fs::path(::testing::TempDir()) / ("nocase_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::copy_file(fs::path(OV_DOUBLES_DIR) / "ovdesk.so", dir / "OvDesk_Mixed.so",
                  fs::copy_options::overwrite_existing);
    // Two steps are needed here: .DLL is mapped to .so, then the folder is searched for a name
    // that differs in case.
    win::Module module = win::LoadLibrary((dir / "ovdesk_mixed.DLL").string());
    ASSERT_NE(module, nullptr) << win::LastLoaderMessage();
    EXPECT_NE(win::GetProcAddress(module, "ovUpdateProgress"), nullptr);
    // The reported name is the one on disk, not the one asked for.
    EXPECT_EQ(win::ModuleFileName(module), (dir / "OvDesk_Mixed.so").string());
    EXPECT_TRUE(win::FreeLibrary(module));
    // One letter is missing, so this shows that a similar name is not accepted, just another case.
    EXPECT_EQ(win::LoadLibrary((dir / "ovdesk_mixe.DLL").string()), nullptr);
    EXPECT_EQ(win::GetLastError(), win::kErrorModNotFound);
    // A bare name in the program directory, in any case.
    win::Module own = win::LoadLibrary("OVWIN.DLL");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(win::ModuleFileName(own), win::ProgramDirectory() + "ovwin.so");
    EXPECT_TRUE(win::FreeLibrary(own));
    fs::remove_all(dir);
}

TEST(Modules, BindsNumberedEntries) {
    ModuleDouble raster("ovraster.rhl");
    win::Module module = win::GetModuleHandle("ovraster.rhl");
    ASSERT_NE(module, nullptr);
    using SetDisplayMode = int (*)(void*, uint32_t); // as ovraster/ovraster.h binds it
    // The cast fixes the argument types of the call, so it must match the entry's real signature.
    // The number 121 leads to the entry that the double records as rhSetDisplayMode.
    auto fn = reinterpret_cast<SetDisplayMode>(win::GetProcByNumber(module, 121));
    ASSERT_NE(fn, nullptr);
    // The address of a local serves as a handle that can be recognised in the recorded call.
    int marker = 0;
    EXPECT_EQ(fn(&marker, 2), 1);
    auto calls = raster.Calls("rhSetDisplayMode");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0], reinterpret_cast<intptr_t>(&marker));
    EXPECT_EQ(calls[0].args[1], 2);
    // A number without an entry gives null and the same error as an unknown name.
    EXPECT_EQ(win::GetProcByNumber(module, 119), nullptr);
    EXPECT_EQ(win::GetLastError(), win::kErrorProcNotFound);
}

TEST(Modules, ReportsMissingModulesAndSymbols) {
    EXPECT_EQ(win::LoadLibrary("/nonexistent/folder/nothing.dll"), nullptr);
    EXPECT_EQ(win::GetLastError(), win::kErrorModNotFound);
    EXPECT_EQ(win::LoadLibrary("no_such_module_anywhere.dll"), nullptr);
    EXPECT_EQ(win::GetLastError(), win::kErrorModNotFound);

    // A file that exists but is no module.
    std::string junk = ::testing::TempDir() + "junk_module.so";
    // The temporary stream closes here, so the text is in the file before the load.
    std::ofstream(junk) << "not an ELF file";
    // The file is found but cannot be loaded, which must give another error than a missing one.
    EXPECT_EQ(win::LoadLibrary(junk), nullptr);
    EXPECT_EQ(win::GetLastError(), win::kErrorBadExeFormat);
    EXPECT_FALSE(win::LastLoaderMessage().empty());
    std::remove(junk.c_str());

    ModuleDouble desk("ovdesk.dll");
    EXPECT_EQ(win::GetProcAddress(desk.Handle(), "noSuchEntry"), nullptr);
    EXPECT_EQ(win::GetLastError(), win::kErrorProcNotFound);
    EXPECT_EQ(win::GetProcAddress(nullptr, "ovUpdateProgress"), nullptr);
    EXPECT_FALSE(win::FreeLibrary(nullptr));
}

TEST(Modules, KnowsTheirOwnPaths) {
    std::string path = win::ModulePathOf(reinterpret_cast<const void*>(&win::LoadLibrary));
    EXPECT_NE(path.find("/ovwin.so"), std::string::npos) << path;
    // The program directory is the folder of ovwin.so itself, ending in a slash.
    EXPECT_EQ(win::ProgramDirectory(), win::DirectoryOf(path));
    EXPECT_EQ(win::ProgramDirectory(), std::string(OV_BIN_DIR) + "/");
    EXPECT_EQ(win::DirectoryOf("name.so"), "");
    EXPECT_NE(win::GetModuleHandle(""), nullptr);
}

TEST(LastError, IsPerThread) {
    win::SetLastError(42);
    std::thread other([] {
        // A new thread starts at 0 although this one has set 42.
        EXPECT_EQ(win::GetLastError(), 0u);
        win::SetLastError(7);
        EXPECT_EQ(win::GetLastError(), 7u);
    });
    other.join();
    // The 7 set by the other thread must not show here; the join makes sure it was set before this
    // check.
    EXPECT_EQ(win::GetLastError(), 42u);
}

}  // namespace
