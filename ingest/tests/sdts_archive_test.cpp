// The SDTS reader through the library's reader list: archives written by the tests (tar
// members of generated transfers, compressed with gzip) are unpacked in a temporary folder
// of their own, converted, and cleaned up; unsafe or foreign files are refused.
#include "grid_cells.h"
#include "ingest_module.h"
#include "recorded_callback.h"

#include "sdts_transfer.h"
#include "tar_writer.h"

#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace ingest_test {
namespace {

using ovtest::SdtsTransfer;
using ovtest::TarMember;

constexpr int kSdtsPlace = 9;
constexpr uint32_t kNotUnpacked = 0x08000200u;

SdtsTransfer Sample() {
    SdtsTransfer t;
    t.rows = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
    return t;
}

// The transfer's modules as members named prefix + module + suffix, under folder.
std::vector<TarMember> Members(const SdtsTransfer &t, const std::string &prefix = "1234",
                               const std::string &suffix = ".DDF",
                               const std::string &folder = "") {
    std::vector<TarMember> members;
    if (!folder.empty())
        members.push_back({folder, "", '5'});
    for (const auto &[name, bytes] : ovtest::SdtsModules(t))
        members.push_back({folder + (folder.empty() ? "" : "/") + prefix + name + suffix, bytes});
    return members;
}

class SdtsReader : public ScratchTest {
protected:
    void SetUp() override {
        ScratchTest::SetUp();
        const char *tmp = ::getenv("TMPDIR");
        savedTmp_ = tmp ? tmp : "";
        hadTmp_ = tmp != nullptr;
        fs::create_directories(dir_ / "tmp");
        ::setenv("TMPDIR", P("tmp").c_str(), 1);
        cwd_ = fs::current_path();
    }
    void TearDown() override {
        if (hadTmp_)
            ::setenv("TMPDIR", savedTmp_.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        ScratchTest::TearDown();
    }
    ImportReader Reader() const {
        const ImportReader *table = nullptr;
        Ingest::Get().getImpFns(&table);
        return table[kSdtsPlace];
    }
    std::string Archive(const std::vector<TarMember> &members, const std::string &name) {
        WriteFile(P(name), ovtest::Gzip(ovtest::TarArchive(members)));
        return P(name);
    }
    uint32_t Identify(const std::string &path, IMPORTINFO *info, ImportReader reader = nullptr) {
        std::memset(info, 0xAB, sizeof *info);
        return uint32_t((reader ? reader : Reader())(1, info, path.c_str(), "", nullptr, nullptr));
    }
    uint32_t Import(const std::string &path, Recorded *recorded = nullptr) {
        return uint32_t(Reader()(2, nullptr, path.c_str(), P("out/").c_str(),
                                 recorded ? Record : nullptr, recorded));
    }
    // After every call: the working folder as before, nothing left in the temporary folder.
    void ExpectCleanedUp(const char *what) {
        EXPECT_EQ(fs::current_path(), cwd_) << what;
        EXPECT_TRUE(fs::is_empty(dir_ / "tmp")) << what;
    }

    fs::path cwd_;
    std::string savedTmp_;
    bool hadTmp_ = false;
};

TEST_F(SdtsReader, IdentifiesAndImportsAnArchive) {
    const std::string archive = Archive(Members(Sample()), "dem.tar.gz");
    IMPORTINFO info;
    ASSERT_EQ(Identify(archive, &info), IMPORT_OK);
    ExpectCleanedUp("identification");
    EXPECT_EQ(+info.typeId, 2u);
    EXPECT_EQ(+info.ncols, 3u);
    EXPECT_EQ(+info.nrows, 3u);
    EXPECT_STREQ(info.coordSys,
                 "CoordSys Earth Projection 8, 62, \"m\", -105, 0, 0.9996, 500000, 0");

    Recorded recorded;
    ASSERT_EQ(Import(archive, &recorded), IMPORT_OK);
    ExpectCleanedUp("import");
    EXPECT_EQ(recorded.messages, std::vector<std::string>{"Writing dem..."});
    ASSERT_TRUE(fs::exists(P("out/dem.tab")));
    const std::vector<float> cells = GridCells(P("out/dem.grd"), 3, 3);
    ASSERT_EQ(cells.size(), 9u);
    for (size_t i = 0; i < 9; ++i)
        EXPECT_NEAR(cells[i], 10.0 * double(i + 1), 0.01) << i;

    // The walk of the reader list reaches the reader last and stops at its answer.
    ASSERT_EQ(Ingest::Get().import(1, &info, archive.c_str(), "", nullptr, nullptr), IMPORT_OK);
    EXPECT_EQ(+info.typeId, 2u);
    ExpectCleanedUp("walk");
}

TEST_F(SdtsReader, ModuleNamesInAnyCaseGiveOnePrefix) {
    for (const char *suffix : {"IDEN.DDF", "iden.ddf"}) {
        std::vector<TarMember> members = Members(Sample());
        for (TarMember &m : members)
            if (m.name == "1234IDEN.DDF")
                m.name = std::string("1234") + suffix;
        const std::string archive = Archive(members, "case.tgz");
        IMPORTINFO info;
        EXPECT_EQ(Identify(archive, &info), IMPORT_OK) << suffix;
        ExpectCleanedUp(suffix);
    }
    std::vector<TarMember> lower = Members(Sample(), "abcd", ".ddf");
    EXPECT_EQ(Import(Archive(lower, "lower.tgz")), IMPORT_OK);
    EXPECT_TRUE(fs::exists(P("out/lower.grd")));
}

TEST_F(SdtsReader, AnArchiveOfAFolderWithItsDotEntryImports) {
    // As "tar -czf dem.tgz ." makes it: the folder itself first, every name under "./".
    std::vector<TarMember> members = {{"./", "", '5'}};
    for (TarMember m : Members(Sample())) {
        m.name = "./" + m.name;
        members.push_back(m);
    }
    ASSERT_EQ(Import(Archive(members, "dotted.tgz")), IMPORT_OK);
    ExpectCleanedUp("dotted");
    EXPECT_EQ(GridCells(P("out/dotted.grd"), 3, 3).size(), 9u);
}

TEST_F(SdtsReader, FilesThatAreNoTransferArchiveAreNotMine) {
    struct Case {
        const char *what, *name;
        std::string bytes;
    } cases[] = {
        {"a plain text file", "plain.txt", "ncols 3\nnrows 3\n"},
        {"an empty file", "empty.tgz", ""},
        {"gzip of something that is no tar", "notar.tar.gz", ovtest::Gzip("just some text\n")},
        {"a tar that is not compressed", "plain.tar", ovtest::TarArchive(Members(Sample()))},
        {"modules in a subfolder",
         "nested.tgz", ovtest::Gzip(ovtest::TarArchive(Members(Sample(), "1234", ".DDF", "sub")))},
        {"no identification module", "noiden.tgz", [] {
             std::vector<TarMember> m = Members(Sample());
             m.erase(m.begin() + 3); // IDEN, in name order CEL0 DDOM DDSH IDEN ...
             return ovtest::Gzip(ovtest::TarArchive(m));
         }()},
        {"a damaged gzip", "damaged.tgz", [] {
             std::string z = ovtest::Gzip(ovtest::TarArchive(Members(Sample())));
             z[z.size() / 2] ^= 0x55;
             return z;
         }()},
    };
    for (const Case &c : cases) {
        WriteFile(P(c.name), c.bytes);
        IMPORTINFO info;
        EXPECT_EQ(Identify(P(c.name), &info), kNotUnpacked) << c.what;
        EXPECT_EQ(Import(P(c.name)), kNotUnpacked) << c.what;
        ExpectCleanedUp(c.what);
        EXPECT_TRUE(fs::is_empty(dir_ / "out")) << c.what;
    }
}

TEST_F(SdtsReader, UnsafeMembersAreRefusedBeforeAnythingIsUnpacked) {
    fs::create_directories(dir_ / "victim");
    const std::string victim = P("victim");
    struct Case {
        const char *what;
        TarMember member;
    } cases[] = {
        {"a link out of the folder", {"escape", "", '2', victim}},
        {"a name climbing out", {"../../../victim/planted", "x"}},
        {"an absolute name", {victim + "/planted", "x"}},
        {"a hard link", {"hard", "", '1', victim + "/planted"}},
    };
    for (const Case &c : cases) {
        std::vector<TarMember> members = Members(Sample());
        members.insert(members.begin(), c.member);
        members.push_back({"escape/planted", "x"});
        const std::string archive = Archive(members, "unsafe.tgz");
        IMPORTINFO info;
        EXPECT_EQ(Identify(archive, &info), kNotUnpacked) << c.what;
        ExpectCleanedUp(c.what);
        EXPECT_TRUE(fs::is_empty(dir_ / "victim")) << c.what;
    }
}

TEST_F(SdtsReader, APathWithShellCharactersIsOnlyAPath) {
    // The quote stands in the folder: a grid's .tab cannot name a file holding one.
    const std::string folder = "odd \"$(touch x)\" dir";
    fs::create_directories(dir_ / folder);
    const std::string archive = Archive(Members(Sample()), folder + "/a b $(touch x);x.tar.gz");
    IMPORTINFO info;
    ASSERT_EQ(Identify(archive, &info), IMPORT_OK);
    ASSERT_EQ(Import(archive), IMPORT_OK);
    ExpectCleanedUp("odd path");
    for (const fs::path &where : {cwd_, dir_, dir_ / folder, dir_ / "out"})
        EXPECT_FALSE(fs::exists(where / "x")) << where;
    EXPECT_TRUE(fs::exists(P("out/a b $(touch x);x.grd")));
}

TEST_F(SdtsReader, WithoutItsGnuFolderTheReaderKnowsNoFile) {
    // A copy of the library in a folder of its own has no gzip or tar beside it.
    fs::create_directories(dir_ / "lib");
    fs::copy_file(std::string(OV_BIN_DIR) + "/ovingest.so", dir_ / "lib" / "ovingest.so");
    win::Module copy = win::LoadLibrary(P("lib/ovingest.dll"));
    ASSERT_NE(copy, nullptr) << win::LastLoaderMessage();
    auto getImpFns = reinterpret_cast<GetImpFnsFn>(win::GetProcAddress(copy, "GetImpFns"));
    const ImportReader *table = nullptr;
    ASSERT_NE(getImpFns, nullptr);
    getImpFns(&table);
    const std::string archive = Archive(Members(Sample()), "dem.tar.gz");
    IMPORTINFO info;
    EXPECT_EQ(Identify(archive, &info, table[kSdtsPlace]), kNotUnpacked);
    ExpectCleanedUp("no gnu folder");
    win::FreeLibrary(copy);
}

} // namespace
} // namespace ingest_test
