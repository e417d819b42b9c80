// "&Colour" on a classified grid with the real libraries: the Dictionary Editor confirmed with
// "&Pack on Exit", the grid rewritten with its classes numbered without gaps and opened again,
// and the original kept whole when the packed grid cannot be written.
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <unistd.h>

#include <string>
#include <vector>

#include "grid_commands_fixture.h"
#include "ovwin/message_box.h"

namespace {

using desktest::GridCommandsRun;
using Labels = std::vector<std::string>;
using Indices = std::vector<uint16_t>;

class PackRun : public GridCommandsRun {
protected:
    // The editor confirmed with the box ticked, from the Grid Manager's "&Colour".
    // Messages shown after the editor are answered with OK.
    void Pack(bool tick = true, int messages = 0) {
        Select(0);
        driver().Set("CheckBox1", tick ? "1" : "0");
        driver().Click("Button_Exit");
        for (int i = 0; i < messages; ++i)
            driver().Answer(win::IDOK);
        Press("ColourButton");
    }
};

TEST_F(PackRun, ClassesAreNumberedWithoutGapsAndTheCellsFollow) {
    const std::string tab = Out("land.tab");
    ClassesWithGaps(tab, 2, {{1, "one", 0}, {3, "three", 0}, {4, "four", 0}}, [](int c, int) {
        return c == 0 ? 0 : c == 1 ? 1 : c == 2 ? 3 : 4;
    });
    Pack();
    ExpectNoFailures();
    EXPECT_EQ(MessagesShown(), "");
    // The table is open again and its grid listed afresh.
    EXPECT_EQ(Eval("NumTables()"), "1");
    ASSERT_EQ(list_->Count(), 1);
    const Classes packed = Read(Out("land.grc"));
    EXPECT_EQ(packed.kind, 2);
    EXPECT_EQ(packed.highest, 3);
    EXPECT_EQ(packed.count, 3);
    EXPECT_EQ(packed.labels, (Labels{"one", "three", "four"}));
    EXPECT_EQ(packed.cells, (Indices{0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}));
    // Nothing of the packed copy is left beside the grid.
    EXPECT_EQ(QDir(QString::fromStdString(Out(""))).entryList({"*~pack*"}, QDir::Files),
              QStringList());
}

TEST_F(PackRun, TenClassesOfATwoByteGridFitOneByte) {
    std::vector<Class> classes;
    for (int i = 100; i <= 109; ++i)
        classes.push_back({i, "c" + std::to_string(i), 0});
    ClassesWithGaps(Out("wide.tab"), 0, classes,
                    [](int c, int r) { return 100 + (r * 4 + c) % 10; });
    ASSERT_EQ(Read(Out("wide.grc")).bytesPerValue, 2);
    Pack();
    ExpectNoFailures();
    const Classes packed = Read(Out("wide.grc"));
    EXPECT_EQ(packed.kind, 2);
    EXPECT_EQ(packed.bytesPerValue, 1);
    EXPECT_EQ(packed.highest, 10);
    EXPECT_EQ(packed.labels.front(), "c100");
    EXPECT_EQ(packed.labels.back(), "c109");
    EXPECT_EQ(packed.cells, (Indices{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 2, 3, 4, 5, 6}));
}

TEST_F(PackRun, AValueDictionaryKeepsItsKindAndValues) {
    ClassesWithGaps(Out("depth.tab"), 18, {{1, "", 10.5}, {3, "", 30.25}},
                    [](int c, int) { return c % 2 ? 3 : 1; });
    Pack();
    ExpectNoFailures();
    EXPECT_EQ(MessagesShown(), "");
    const Classes packed = Read(Out("depth.grc"));
    EXPECT_EQ(packed.kind, 18);
    EXPECT_EQ(packed.highest, 2);
    EXPECT_EQ(packed.values, (std::vector<double>{10.5, 30.25}));
    EXPECT_EQ(packed.cells, (Indices{1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2}));
}

TEST_F(PackRun, WithoutTheBoxTheIndicesStay) {
    ClassesWithGaps(Out("land.tab"), 2, {{1, "one", 0}, {3, "three", 0}},
                    [](int c, int) { return c < 2 ? 1 : 3; });
    Pack(false);
    ExpectNoFailures();
    const Classes kept = Read(Out("land.grc"));
    EXPECT_EQ(kept.labels, (Labels{"one", "-", "three"}));
    EXPECT_EQ(kept.cells[3], 3);
}

// Files may grow no further than a few bytes (as a full disk or a quota stops them, even for
// the superuser): the packed copy is not written, and neither is the original's header after.
TEST_F(PackRun, APackedCopyThatCannotBeWrittenLeavesTheOriginalShown) {
    ClassesWithGaps(Out("g.tab"), 2, {{1, "one", 0}, {3, "three", 0}},
                    [](int c, int) { return c < 2 ? 1 : 3; });
    const QByteArray before = [&] {
        QFile f(QString::fromStdString(Out("g.grc")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_FALSE(before.isEmpty());
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 512;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Pack(true, 2); // the copy, then the original's header
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    ExpectNoFailures();
    EXPECT_EQ(Eval("NumTables()"), "1");
    EXPECT_EQ(list_->Count(), 1);
    QFile after(QString::fromStdString(Out("g.grc")));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
    EXPECT_EQ(QDir(QString::fromStdString(Out(""))).entryList({"*~pack*"}, QDir::Files),
              QStringList());
}

TEST_F(PackRun, AReadOnlyFolderLeavesTheOriginalShown) {
    if (geteuid() == 0)
        GTEST_SKIP() << "the superuser writes into read-only folders";
    const std::string folder = Out("locked/");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    ClassesWithGaps(folder + "g.tab", 2, {{1, "one", 0}, {3, "three", 0}},
                    [](int c, int) { return c < 2 ? 1 : 3; });
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    Pack(true, 1);
    chmod(folder.c_str(), 0755);
    ExpectNoFailures();
    EXPECT_NE(MessagesShown(), "");
    EXPECT_EQ(Eval("NumTables()"), "1");
    EXPECT_EQ(list_->Count(), 1);
    const Classes kept = Read(folder + "g.grc");
    EXPECT_EQ(kept.labels, (Labels{"one", "-", "three"}));
}

} // namespace
