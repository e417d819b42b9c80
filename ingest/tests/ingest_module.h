// The importer as its callers see it: loaded by file name from the program directory, with a
// scratch folder per test.
#pragma once
#include "ovingest/ovingest.h"

#include "ovwin/module.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace ingest_test {

namespace fs = std::filesystem;

// The members are initialised in declaration order and each Bind call reads module, so module must
// stay the first field.
struct Ingest {
    win::Module module = win::LoadLibrary(std::string(OV_BIN_DIR) + "/ovingest.dll");
    // The cast checks nothing: Fn has to match the export's real signature and calling convention,
    // and a wrong type shows up only when the pointer is called.
    template <typename Fn> Fn Bind(const char *name) const {
        return reinterpret_cast<Fn>(win::GetProcAddress(module, name));
    }
    ovGetImpTypeCntFn typeCount = Bind<ovGetImpTypeCntFn>("ovGetImpTypeCnt");
    ovGetImpTypesFn types = Bind<ovGetImpTypesFn>("ovGetImpTypes");
    ovGetImpTypeNameFn typeName = Bind<ovGetImpTypeNameFn>("ovGetImpTypeName");
    GetImpFnsFn getImpFns = Bind<GetImpFnsFn>("GetImpFns");
    ovAddImportFnFn addImportFn = Bind<ovAddImportFnFn>("ovAddImportFn");
    ovImportFn import = Bind<ovImportFn>("ovImport");
    ovImportVarAFn importVarA = Bind<ovImportVarAFn>("ovImportVarA");
    ovImportVarAFn importVarAStdCall = Bind<ovImportVarAFn>("ovImportVarAStdCall");
    GetNameFn getName = Bind<GetNameFn>("GetName");

    // The library stays loaded for the whole test program, as it does in a host session.
    static const Ingest &Get() {
        // Built at the first call, so a failed load surfaces inside a running test, where SetUp
        // can report it.
        static const Ingest ingest;
        return ingest;
    }
};

inline std::string ReadFile(const fs::path &path) {
    // Binary mode keeps line ends as they are on disk. A file that cannot be opened reads as an
    // empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const fs::path &path, const std::string &text) {
    // The temporary stream closes at the end of this statement, so the bytes are on disk before a
    // reader opens the file.
    std::ofstream(path, std::ios::binary) << text;
}

class ScratchTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("ovingest_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted run with the same process id and test name may have left.
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "out");
        ASSERT_NE(Ingest::Get().module, nullptr) << win::LastLoaderMessage();
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string P(const std::string &relative) const { return (dir_ / relative).string(); }
    fs::path dir_;
};

} // namespace ingest_test
