// The conversion of older grid files end to end: the host's menu item 121028 calls
// callConvertGrid, the dialog's folder tree and file list pick version-1 files, and the real
// spatial library's ovUpdateGrid writes version-2.0 grids.
#include <QDir>
#include <QFileInfo>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "desk_run_fixture.h"
#include "ovforms/controls.h"
#include "ovforms/form.h"
#include "ovwin/message_box.h"

namespace {

constexpr int32_t kConvertItem = 121028;

// Copies the bytes of v over the buffer, and the type of the argument sets the width: 1.5f fills 4
// bytes and 0.0 fills 8. The two cell counts name uint16_t because a plain 11 would be an int and
// spill into the next field. Nothing is resized or checked, so offset plus the size of v must stay
// inside the buffer.
template <typename T> void Put(std::string &bytes, size_t offset, T v) {
    std::memcpy(&bytes[offset], &v, sizeof v);
}

// A version-1 numeric grid file of 11 x 6 cells ("DOZE1", version 1.5).
std::string VersionOneFile() {
    // The header is 1024 zero bytes, so a field not set below reads as zero and the texts copied
    // without a terminator still end in one.
    std::string b(1024, '\0');
    std::memcpy(&b[0], "DOZE1", 5);
    Put(b, 0x005, 1.5f);
    Put<uint16_t>(b, 0x009, 11);
    Put<uint16_t>(b, 0x00B, 6);
    // The four doubles lie end to end from 0x00D, 8 bytes apart, and the floats follow from 0x02D,
    // 4 bytes apart. Many offsets are unaligned, hence the byte copies.
    Put(b, 0x00D, 0.0);
    Put(b, 0x015, 110.0);
    Put(b, 0x01D, 0.0);
    Put(b, 0x025, 60.0);
    Put(b, 0x02D, 0.0f);
    Put(b, 0x031, 100.0f);
    Put(b, 0x035, 0.0f);
    Put(b, 0x039, 100.0f);
    std::memcpy(&b[0x03D], "old heights", 11);
    const char *plane = "CoordSys NonEarth Units \"m\" Bounds (-10000, -10000) (10000, 10000)";
    std::memcpy(&b[0x100], plane, std::strlen(plane));
    b[0x200] = 9;
    b[0x3FF] = 3;
    // One 16-bit code for each of the 11 x 6 = 66 cells, starting at 0x400 right after the header.
    // The codes run from 1 to 65 * 7 + 1 = 456, and the file ends up 1024 + 132 = 1156 bytes long.
    for (size_t i = 0; i < 66; ++i) {
        const auto code = static_cast<uint16_t>(i * 7 + 1);
        b.append(reinterpret_cast<const char *>(&code), 2);
    }
    return b;
}

// Runs a conversion through the host's menu while a queue of driver steps works the dialog. A test
// writes its input files, queues the steps in the order the dialog will need them, and then calls
// RunConversion. ExpectNoFailures and Version afterwards judge the steps and the written grids.
class ConvertRun : public desktest::DeskRun {
protected:
    void SetUp() override {
        DeskRun::SetUp();
        // A fatal assertion in the base SetUp returns from that function but not from this one, so
        // both pointers are tested before use.
        if (host_ && program_)
            host_->SetMacroHandlers(program_.get());
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Folder())));
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Out("converted"))));
    }
    void TearDown() override {
        // The handlers are taken away before the base tear-down, so the host holds no pointer to
        // the program while that runs.
        if (host_)
            host_->SetMacroHandlers(nullptr);
        DeskRun::TearDown();
    }
    std::string Folder() { return Out("old"); }
    void WriteOld(const std::string &name, const std::string &bytes) {
        // The temporary stream closes at the end of the statement, so the bytes are on file before
        // the dialog looks. Binary mode keeps them unchanged.
        std::ofstream(Folder() + "/" + name, std::ios::binary) << bytes;
    }
    void RunConversion() {
        ovhost::Variant result;
        std::string error;
        EXPECT_EQ(host_->Application().RunMenuCommand(kConvertItem, &result, &error), 0) << error;
        EXPECT_EQ(program_->LastFailure(), "");
    }
    void ExpectNoFailures() {
        const QStringList failures = driver().TakeFailures();
        EXPECT_TRUE(failures.isEmpty()) << failures.join("\n").toStdString();
        // A step left in the queue, such as an answer to a message box that did not appear, fails
        // the test too.
        EXPECT_EQ(driver().Pending(), 0u);
    }
    // The version a grid file's header gives, or 0 when there is no such file.
    static float Version(const std::string &grd) {
        std::ifstream in(grd, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        float version = 0;
        // The version is a 4-byte float after the 5-byte signature, so 9 bytes are needed. A
        // shorter file gives 0, like a missing one.
        if (bytes.size() >= 9)
            std::memcpy(&version, bytes.data() + 5, sizeof version);
        return version;
    }
};

TEST_F(ConvertRun, OneFileIsConvertedUnderTheProposedName) {
    WriteOld("old.grd", VersionOneFile());
    driver().TakeLog();
    driver().Set("PTShellTree1", QString::fromStdString(Folder()));
    driver().Set("PTShellList1", "old.grd");
    QString proposed;
    // This step runs between choosing the file and pressing Button2, while the proposal still
    // stands in the edit field.
    driver().Run(
        [&](forms::TForm &form) { proposed = form.findChild<forms::TEdit *>("Edit1")->Text(); });
    driver().Click("Button2");
    driver().Answer(win::IDOK, "File Converted.");
    driver().Click("Button3");
    RunConversion();
    ExpectNoFailures();
    EXPECT_EQ(proposed.toStdString(), Folder() + "/old_ov2.Tab");
    EXPECT_EQ(Version(Folder() + "/old_ov2.grd"), 2.0f);
}

TEST_F(ConvertRun, TheTestErrorChoiceShowsItsTextAndWritesNothing) {
    WriteOld("old.grd", VersionOneFile());
    driver().TakeLog();
    driver().Set("PTShellTree1", QString::fromStdString(Folder()));
    driver().Set("PTShellList1", "old.grd");
    driver().Set("ComboBox1", "Test Error Message");
    driver().Click("Button2");
    driver().Answer(win::IDOK, "The z units chosen are not valid.");
    driver().Click("Button3");
    RunConversion();
    ExpectNoFailures();
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Folder() + "/old_ov2.grd")));
}

TEST_F(ConvertRun, TwoSelectedFilesDisableTheNameAndABatchIntoItsOwnFolderIsRefused) {
    WriteOld("a.grd", VersionOneFile());
    WriteOld("b.grd", VersionOneFile());
    driver().TakeLog();
    driver().Set("PTShellTree1", QString::fromStdString(Folder()));
    driver().Set("PTShellList1", "a.grd|b.grd");
    // Starts as true so that the final check fails if the step below does not run.
    bool nameEnabled = true;
    driver().Run([&](forms::TForm &form) {
        nameEnabled = form.findChild<forms::TEdit *>("Edit1")->isEnabled();
    });
    driver().Click("Button2");
    driver().ChooseFile(QString::fromStdString(Folder()));
    driver().Answer(win::IDOK, "You cannot convert these files in the same directory");
    driver().Click("Button3");
    RunConversion();
    ExpectNoFailures();
    EXPECT_FALSE(nameEnabled);
    // The two inputs are the only files in the folder, so the refused batch left nothing behind.
    EXPECT_EQ(QDir(QString::fromStdString(Folder())).entryList(QDir::Files).size(), 2);
}

TEST_F(ConvertRun, ABatchReportsTheFailingFileAndConvertsTheOthers) {
    WriteOld("a.grd", VersionOneFile());
    std::string broken = VersionOneFile();
    // Only the 5 signature bytes change. The bad file stands between two good ones, so c.grd shows
    // that the batch goes on after a failure.
    std::memcpy(&broken[0], "NOTOV", 5);
    WriteOld("b.grd", broken);
    WriteOld("c.grd", VersionOneFile());
    const std::string target = Out("converted");
    driver().TakeLog();
    driver().Set("PTShellTree1", QString::fromStdString(Folder()));
    driver().Set("PTShellList1", "a.grd|b.grd|c.grd");
    driver().Click("Button2");
    driver().ChooseFile(QString::fromStdString(target));
    driver().Answer(win::IDOK, QString::fromStdString("Error for Grid: " + Folder() + "/b.grd"));
    driver().Answer(win::IDOK);
    driver().Answer(win::IDOK, "Files Converted.");
    driver().Click("Button3");
    RunConversion();
    ExpectNoFailures();
    EXPECT_EQ(Version(target + "/a.grd"), 2.0f);
    EXPECT_EQ(Version(target + "/b.grd"), 0.0f);
    EXPECT_EQ(Version(target + "/c.grd"), 2.0f);
}

} // namespace
