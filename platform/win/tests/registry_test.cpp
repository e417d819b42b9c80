/*
 * Exercises the registry calls against a text file that stands in for the system registry,
 * checking both the returned codes and the exact bytes on disk. The fixture points an environment
 * variable at a store in a private temporary directory, and tests switch to a copy of that store
 * to force a fresh load. Other tests damage the file, limit its size, or write to it from several
 * threads and processes. The batch tests add RewriteCounter, which watches the directory for
 * renames, to show that grouped changes reach the disk in one step or not at all. The variable is
 * process-wide, so only one test may run at a time in a process.
 */
#include "ovwin/last_error.h"
#include "ovwin/registry.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace win;

namespace {

const char kKey[] = "Software\\Brivane\\Ovrelle";

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string &path, const std::string &text) {
    // Rewrites the same file in place, as an editor might, whereas the store's own writes arrive
    // by rename. The stream closes at the end of the statement, so the next registry call sees all
    // the bytes.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Counts the rewrites of a store: each one is a rename into place in its folder. The temporary
// files' creations are watched too, so that no two renames queue next to each other, which the
// kernel may merge into one event.
class RewriteCounter {
public:
    RewriteCounter(const std::string &folder, const std::string &name) : name_(name) {
        // Non-blocking mode is what lets Take end: once the queue is empty, read fails instead of
        // waiting for another event.
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0)
            inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_CREATE);
    }
    ~RewriteCounter() {
        if (fd_ >= 0)
            close(fd_);
    }
    bool Works() const { return fd_ >= 0; }
    // The rewrites since the last call; every rename has been queued when rename returned.
    int Take() {
        int count = 0;
        // Events are read in place through a cast pointer, so the buffer needs the alignment of
        // the event structure.
        alignas(struct inotify_event) char buffer[16384];
        for (;;) {
            ssize_t got = read(fd_, buffer, sizeof buffer);
            if (got <= 0)
                return count;
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + at);
                // Creation events also arrive and are passed over, as are renames of other files.
                // A length of zero means the event carries no name; otherwise the name ends in a
                // zero byte and can be compared as text.
                if ((event->mask & IN_MOVED_TO) && event->len > 0 && name_ == event->name)
                    ++count;
                // Events vary in size: a fixed header is followed by len bytes of name, padding
                // included.
                at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
            }
        }
    }

private:
    int fd_ = -1;
    std::string name_;
};

// Each test gets a store of its own in a folder it removes again.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char *old = std::getenv("OVRELLE_REGISTRY");
        hadOld_ = old != nullptr;
        // Copied now because the setenv call in UseStore may invalidate the pointer that getenv
        // returned.
        if (hadOld_)
            old_ = old;
        std::string pattern = (fs::temp_directory_path() / "ovwin-registry-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        UseStore(dir_ + "/registry");
    }
    void TearDown() override {
        if (hadOld_)
            setenv("OVRELLE_REGISTRY", old_.c_str(), 1);
        else
            unsetenv("OVRELLE_REGISTRY");
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    // Can be called in the middle of a test: later registry calls are expected to follow the
    // variable to the new path. store_ is kept in step so that tests can compare the file itself.
    void UseStore(const std::string &path) {
        store_ = path;
        setenv("OVRELLE_REGISTRY", path.c_str(), 1);
    }
    // A store with keys and values of every kind.
    void Fill() {
        // The text holds quotes, a backslash and a line break, which the file must escape to keep
        // one value on one line. A failed assertion here leaves only Fill, and the calling test
        // goes on.
        ASSERT_TRUE(RegWriteString(kKey, "DefaultName", "Terrain \"A\"\\B\r\nnext"));
        ASSERT_TRUE(RegWriteDWord(kKey, "smooth plines", 1));
        // Zero bytes at both ends would be lost if the data were handled as a C string.
        ASSERT_TRUE(RegWriteBinary(std::string(kKey) + "\\Colour Picker", "Custom Colours",
                                   std::vector<uint8_t>{0, 0xFF, 0x10, 0}));
        ASSERT_TRUE(
            RegWriteString(std::string(kKey) + "\\GRD Profiles\\Terrain", "Type", "Percent"));
        // The value name is empty, and the key is spelled in capitals although "Software" already
        // exists, so it must land under that same key.
        ASSERT_TRUE(RegWriteString("SOFTWARE\\Other", "", "default value"));
    }

    std::string dir_;
    std::string store_;
    bool hadOld_ = false;
    std::string old_;
};

TEST_F(RegistryTest, StorePathFollowsTheEnvironment) {
    EXPECT_EQ(RegistryStorePath(), store_);
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    // Saved as a copy, since the setenv and unsetenv calls below can invalidate the pointer.
    const std::string savedXdg = xdg ? xdg : "";
    unsetenv("OVRELLE_REGISTRY");
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(RegistryStorePath(), "/cfg/ovrelle/registry");
    unsetenv("XDG_CONFIG_HOME");
    const char *home = std::getenv("HOME");
    if (home && *home) {
        EXPECT_EQ(RegistryStorePath(), std::string(home) + "/.config/ovrelle/registry");
    }
    // TearDown restores only the store variable, so this one is put back here. If it was unset at
    // the start, it already is again.
    if (xdg)
        setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
}

TEST_F(RegistryTest, ValuesOfEveryTypeRoundTripThroughTheFile) {
    Fill();
    // Another path with the same bytes makes the store read everything back from the file.
    fs::copy_file(store_, dir_ + "/copy");
    UseStore(dir_ + "/copy");

    std::string text;
    EXPECT_TRUE(RegReadString(kKey, "DefaultName", &text));
    EXPECT_EQ(text, "Terrain \"A\"\\B\r\nnext");
    uint32_t number = 0;
    EXPECT_TRUE(RegReadDWord(kKey, "smooth plines", &number));
    EXPECT_EQ(number, 1u);
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(RegReadBinary(std::string(kKey) + "\\Colour Picker", "Custom Colours", &bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0xFF, 0x10, 0}));
    EXPECT_TRUE(RegReadString("Software\\Other", "", &text));
    EXPECT_EQ(text, "default value");

    // The wrong type is refused.
    EXPECT_FALSE(RegReadDWord(kKey, "DefaultName", &number));
    // A value of another type and a value that does not exist must stay distinguishable, so the
    // two failures set different codes.
    EXPECT_EQ(GetLastError(), kErrorInvalidData);
    EXPECT_FALSE(RegReadString(kKey, "missing", &text));
    EXPECT_EQ(GetLastError(), kErrorFileNotFound);
}

TEST_F(RegistryTest, TheFileIsReadableText) {
    Fill();
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Odd", &key), kErrorSuccess);
    // Type 7 has no notation of its own in the file, and one byte is too short for a DWORD. Both
    // are therefore written as hex with the type in brackets: 'a' and zero become hex(7):61,00,
    // and the single byte becomes hex(4):61.
    const uint8_t other[] = {'a', 0};
    ASSERT_EQ(RegSetValueEx(key, "seven", 7, other, sizeof other), kErrorSuccess);
    ASSERT_EQ(RegSetValueEx(key, "short", REG_DWORD, other, 1), kErrorSuccess);
    RegCloseKey(key);
    const std::string text = ReadFile(store_);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind("Ovrelle registry 1\n", 0), 0u);
    EXPECT_NE(text.find("\n[Software\\Brivane\\Ovrelle]\n"
                        "\"DefaultName\"=\"Terrain \\\"A\\\"\\\\B\\r\\nnext\"\n"
                        "\"smooth plines\"=dword:00000001\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n[Software\\Brivane\\Ovrelle\\Colour Picker]\n"
                        "\"Custom Colours\"=hex:00,ff,10,00\n"),
              std::string::npos);
    EXPECT_NE(text.find("\"seven\"=hex(7):61,00\n\"short\"=hex(4):61\n"), std::string::npos);
    // The closing line proves that a file is complete; without it a cut-off store could pass for a
    // smaller one.
    EXPECT_EQ(text.substr(text.size() - 4), "end\n");

    // Odd types keep their type and bytes.
    fs::copy_file(store_, dir_ + "/copy");
    UseStore(dir_ + "/copy");
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "odd", &key), kErrorSuccess);
    uint32_t type = 0, size = 0;
    // A null buffer asks for the type and size only.
    EXPECT_EQ(RegQueryValueEx(key, "short", &type, nullptr, &size), kErrorSuccess);
    EXPECT_EQ(type, static_cast<uint32_t>(REG_DWORD));
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(RegQueryValueEx(key, "seven", &type, nullptr, &size), kErrorSuccess);
    EXPECT_EQ(type, 7u);
    EXPECT_EQ(size, 2u);
    RegCloseKey(key);
}

TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheirCase) {
    // Backslashes at either end of a path are ignored. The second write, in other case, must
    // replace 10 with 20 in the same value instead of adding another.
    ASSERT_TRUE(RegWriteDWord("\\Software\\Brivane\\Ovrelle\\", "GIT", 10));
    ASSERT_TRUE(RegWriteDWord("software\\BRIVANE\\ovrelle", "git", 20));
    uint32_t number = 0;
    EXPECT_TRUE(RegReadDWord("SOFTWARE\\Brivane\\Ovrelle", "Git", &number));
    EXPECT_EQ(number, 20u);

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE", &key), kErrorSuccess);
    std::string name;
    EXPECT_EQ(RegEnumKeyEx(key, 0, &name), kErrorSuccess);
    EXPECT_EQ(name, "Brivane");
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kKey, &key), kErrorSuccess);
    uint32_t type = 0;
    EXPECT_EQ(RegEnumValue(key, 0, &name, &type), kErrorSuccess);
    // The spelling of the first write is kept, although the second one supplied the current
    // number.
    EXPECT_EQ(name, "GIT");
    EXPECT_EQ(type, static_cast<uint32_t>(REG_DWORD));
    // Nothing at index 1 confirms that both writes went to one value.
    EXPECT_EQ(RegEnumValue(key, 1, &name), kErrorNoMoreItems);
    RegCloseKey(key);
    EXPECT_NE(ReadFile(store_).find("[Software\\Brivane\\Ovrelle]"), std::string::npos);
}

TEST_F(RegistryTest, QueryReportsSizesAndShortBuffers) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kKey, &key), kErrorSuccess);
    // Five bytes are the four letters and the closing zero. The next call passes six letters
    // without one, so the stored size read back later is seven.
    ASSERT_EQ(RegSetValueEx(key, "HelpDir", REG_SZ, "help", 5), kErrorSuccess);
    // A text given without its zero gets one.
    ASSERT_EQ(RegSetValueEx(key, "Help", REG_SZ, "ov.chm", 6), kErrorSuccess);
    uint32_t number = 7;
    ASSERT_EQ(RegSetValueEx(key, "DEC", REG_DWORD, &number, 4), kErrorSuccess);

    uint32_t type = 0, size = 0;
    EXPECT_EQ(RegQueryValueEx(key, "HelpDir", &type, nullptr, &size), kErrorSuccess);
    EXPECT_EQ(type, static_cast<uint32_t>(REG_SZ));
    EXPECT_EQ(size, 5u);
    char small[3] = {'x', 'x', 'x'};
    size = sizeof small;
    // Three bytes cannot hold five: the call reports the size needed and leaves the buffer
    // untouched, which the 'x' checks.
    EXPECT_EQ(RegQueryValueEx(key, "HelpDir", &type, small, &size), kErrorMoreData);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(small[0], 'x');
    char text[16];
    size = sizeof text;
    EXPECT_EQ(RegQueryValueEx(key, "Help", nullptr, text, &size), kErrorSuccess);
    EXPECT_EQ(size, 7u);
    EXPECT_STREQ(text, "ov.chm");
    uint32_t read = 0;
    // The size goes in as the capacity and comes out as the length, so it has to be set again
    // before each call that passes a buffer.
    size = sizeof read;
    EXPECT_EQ(RegQueryValueEx(key, "dec", &type, &read, &size), kErrorSuccess);
    EXPECT_EQ(read, 7u);
    EXPECT_EQ(RegQueryValueEx(key, "missing", &type, nullptr, &size), kErrorFileNotFound);
    // A buffer without a size is refused, since its capacity is unknown. The next check refuses
    // the reverse, a size of four with no data behind it.
    EXPECT_EQ(RegQueryValueEx(key, "Help", &type, text, nullptr), kErrorInvalidParameter);
    EXPECT_EQ(RegSetValueEx(key, "bad", REG_BINARY, nullptr, 4), kErrorInvalidParameter);
    RegCloseKey(key);
}

TEST_F(RegistryTest, EnumerationDeletionAndHandles) {
    HKEY root = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "A", &root), kErrorSuccess);
    for (const char *name : {"Zeta", "alpha", "Mid"}) {
        HKEY sub = nullptr;
        // Creating a path also creates the keys missing along the way, so one call makes both the
        // named key and "Deep".
        ASSERT_EQ(RegCreateKeyEx(root, std::string(name) + "\\Deep", &sub), kErrorSuccess);
        ASSERT_EQ(RegSetValueEx(sub, "v", REG_SZ, "x", 2), kErrorSuccess);
        RegCloseKey(sub);
    }
    std::vector<std::string> names;
    std::string name;
    for (uint32_t i = 0; RegEnumKeyEx(root, i, &name) == kErrorSuccess; ++i)
        names.push_back(name);
    // Keys are listed in the order they were made. These names are not in alphabetical order, so a
    // sorted listing would fail here.
    EXPECT_EQ(names, (std::vector<std::string>{"Zeta", "alpha", "Mid"}));
    EXPECT_EQ(RegEnumKeyEx(root, 3, &name), kErrorNoMoreItems);

    HKEY deep = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "a\\ALPHA\\deep", &deep), kErrorSuccess);
    EXPECT_EQ(RegDeleteValue(deep, "V"), kErrorSuccess);
    EXPECT_EQ(RegDeleteValue(deep, "v"), kErrorFileNotFound);

    // Deleting a key takes everything below it; handles to those keys fail from then on,
    // also once a key of the same name exists again.
    EXPECT_EQ(RegDeleteKey(root, "Alpha"), kErrorSuccess);
    HKEY gone = nullptr;
    EXPECT_EQ(RegOpenKeyEx(root, "alpha\\Deep", &gone), kErrorFileNotFound);
    EXPECT_EQ(gone, nullptr);
    EXPECT_EQ(RegSetValueEx(deep, "v", REG_SZ, "y", 2), kErrorKeyDeleted);
    HKEY again = nullptr;
    ASSERT_EQ(RegCreateKeyEx(root, "alpha\\Deep", &again), kErrorSuccess);
    // The old handle stays dead although its path exists again, while the new handle to the same
    // path works. Handles are thus bound to a particular key and not just to its name.
    EXPECT_EQ(RegEnumValue(deep, 0, &name), kErrorKeyDeleted);
    EXPECT_EQ(RegEnumValue(again, 0, &name), kErrorNoMoreItems);
    EXPECT_EQ(RegDeleteKey(root, "Missing"), kErrorFileNotFound);
    // An empty path would mean the key behind the handle itself, which cannot be deleted this way.
    EXPECT_EQ(RegDeleteKey(root, ""), kErrorInvalidParameter);

    EXPECT_EQ(RegCloseKey(deep), kErrorSuccess);
    // A second close must be recognised as such, so a closed handle may not be treated as a live
    // one.
    EXPECT_EQ(RegCloseKey(deep), kErrorInvalidHandle);
    EXPECT_EQ(RegCloseKey(nullptr), kErrorInvalidHandle);
    // Closing the predefined root succeeds but does not use it up: the create call below still
    // gets as far as rejecting the name.
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), kErrorSuccess);
    EXPECT_EQ(RegOpenKeyEx(nullptr, "A", &gone), kErrorInvalidHandle);
    // A line break in a key name would split its heading in the line-based file, so the name is
    // refused.
    EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Bad\nName", &gone), kErrorInvalidParameter);
    RegCloseKey(again);
    RegCloseKey(root);
}

TEST_F(RegistryTest, ChangesOnDiskAreSeen) {
    Fill();
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kKey, &key), kErrorSuccess);
    // Edited in place at once: same size, same inode, most likely the same file time.
    std::string text = ReadFile(store_);
    size_t at = text.find("dword:00000001");
    ASSERT_NE(at, std::string::npos);
    // Both texts are 14 characters long, six for "dword:" and eight hex digits, so the file size
    // stays the same. Hex 2a is the 42 expected below. Size and time alone could therefore miss
    // the edit.
    text.replace(at, 14, "dword:0000002a");
    WriteFile(store_, text);
    uint32_t number = 0;
    EXPECT_TRUE(RegReadDWord(kKey, "smooth plines", &number));
    EXPECT_EQ(number, 42u);
    // The handle survives the re-read; the file removed is an empty store.
    EXPECT_EQ(RegQueryValueEx(key, "smooth plines", nullptr, nullptr, nullptr), kErrorSuccess);
    fs::remove(store_);
    // The handle reports a deleted key, whereas the helper below starts from the path and reports
    // that nothing was found.
    EXPECT_EQ(RegQueryValueEx(key, "smooth plines", nullptr, nullptr, nullptr), kErrorKeyDeleted);
    EXPECT_FALSE(RegReadDWord(kKey, "smooth plines", &number));
    EXPECT_EQ(GetLastError(), kErrorFileNotFound);
    RegCloseKey(key);
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing) {
    // Written before the fork so that both processes start from the same store. From then on each
    // one's writes make the other's earlier view out of date, and a writer that did not re-read
    // first would drop the other's values.
    ASSERT_TRUE(RegWriteDWord(kKey, "start", 1));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // In the loop the write stands to the left of &&, so it is still carried out after an
        // earlier failure.
        bool ok = true;
        for (int i = 0; i < 20; ++i)
            ok = RegWriteDWord(kKey, "child " + std::to_string(i), static_cast<uint32_t>(i)) && ok;
        // Leaves without the exit handlers and buffered output inherited from the parent, which
        // would otherwise run or appear twice.
        _exit(ok ? 0 : 1);
    }
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(RegWriteDWord(kKey, "parent " + std::to_string(i), static_cast<uint32_t>(i)));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int i = 0; i < 20; ++i) {
        // 99 is outside the 0 to 19 that are written, so a read that sets nothing cannot pass by
        // chance.
        uint32_t number = 99;
        EXPECT_TRUE(RegReadDWord(kKey, "child " + std::to_string(i), &number));
        EXPECT_EQ(number, static_cast<uint32_t>(i));
        EXPECT_TRUE(RegReadDWord(kKey, "parent " + std::to_string(i), &number));
    }
}

TEST_F(RegistryTest, ThreadsWritingAtOnceLoseNothing) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The index is captured by value because the loop changes it while the threads run. Each
        // thread has its own key, and the text tells thread and round apart: thread 2 in round 7
        // writes "207".
        threads.emplace_back([t] {
            for (int i = 0; i < 10; ++i)
                RegWriteString(std::string(kKey) + "\\T" + std::to_string(t),
                               std::string("v").append(std::to_string(i)),
                               std::to_string(t * 100 + i));
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 10; ++i) {
            std::string text;
            EXPECT_TRUE(RegReadString(std::string(kKey) + "\\T" + std::to_string(t),
                                      std::string("v").append(std::to_string(i)), &text));
            EXPECT_EQ(text, std::to_string(t * 100 + i));
        }
    }
}

// Every call answers kErrorBadDatabase and the file keeps its bytes.
void ExpectDamaged(const std::string &store, const std::string &bytes) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software", &key), kErrorBadDatabase);
    EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "New", &key), kErrorBadDatabase);
    EXPECT_EQ(key, nullptr);
    std::string name;
    EXPECT_EQ(RegEnumKeyEx(HKEY_LOCAL_MACHINE, 0, &name), kErrorBadDatabase);
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "Software"), kErrorBadDatabase);
    EXPECT_FALSE(RegWriteDWord(kKey, "x", 1));
    EXPECT_EQ(GetLastError(), kErrorBadDatabase);
    std::string text;
    EXPECT_FALSE(RegReadString(kKey, "DefaultName", &text));
    EXPECT_EQ(GetLastError(), kErrorBadDatabase);
    // Three of the calls above try to change the store, and none may replace the damaged bytes,
    // which someone could still repair.
    EXPECT_EQ(ReadFile(store), bytes);
}

TEST_F(RegistryTest, DamagedStoreIsNeverUsedNorOverwritten) {
    Fill();
    const std::string good = ReadFile(store_);
    HKEY key = nullptr;
    // Opened while the store is good and held through all the damage, to show at the end that it
    // comes back to life.
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kKey, &key), kErrorSuccess);

    // The length is given because the text contains zero bytes, which would otherwise end it
    // early. The literal is split so that the E is not read as another digit of the hex escape.
    const std::string garbage = std::string("\x7f"
                                            "ELF\x02\x01\x01\0\0garbage\n",
                                            17);
    WriteFile(store_, garbage);
    ExpectDamaged(store_, garbage);
    EXPECT_EQ(RegSetValueEx(key, "x", REG_SZ, "y", 2), kErrorBadDatabase);

    // In order: a DWORD with too few digits, an open quote, an unknown escape, a one-digit byte, a
    // value name repeated in other case, a value before any key, a key repeated in other case, a
    // different number in the heading, and text after the end line.
    const char *const broken[] = {
        "Ovrelle registry 1\n[Software]\n\"a\"=dword:1\nend\n",
        "Ovrelle registry 1\n[Software]\n\"a\"=\"unterminated\nend\n",
        "Ovrelle registry 1\n[Software]\n\"a\"=\"bad \\q escape\"\nend\n",
        "Ovrelle registry 1\n[Software]\n\"a\"=hex:0,1\nend\n",
        "Ovrelle registry 1\n[Software]\n\"a\"=dword:00000001\n\"A\"=dword:00000002\nend\n",
        "Ovrelle registry 1\n\"orphan\"=dword:00000001\nend\n",
        "Ovrelle registry 1\n[A]\n[a]\nend\n",
        "Ovrelle registry 2\nend\n",
        "Ovrelle registry 1\nend\ntrailing\n",
    };
    for (const char *text : broken) {
        WriteFile(store_, text);
        SCOPED_TRACE(text);
        ExpectDamaged(store_, text);
    }

    // Every cut-off form of a good store is damaged, never a smaller store.
    for (size_t length = 1; length < good.size(); ++length) {
        const std::string prefix = good.substr(0, length);
        WriteFile(store_, prefix);
        HKEY probe = nullptr;
        // ASSERT stops at the first bad length, which is printed, instead of repeating the failure
        // for each later one.
        ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software", &probe), kErrorBadDatabase)
            << length;
        ASSERT_FALSE(RegWriteDWord(kKey, "x", 1));
        ASSERT_EQ(ReadFile(store_), prefix);
    }

    // Mended on disk, the store and the old handle work again.
    WriteFile(store_, good);
    EXPECT_EQ(RegQueryValueEx(key, "smooth plines", nullptr, nullptr, nullptr), kErrorSuccess);
    EXPECT_EQ(RegCloseKey(key), kErrorSuccess);
}

TEST_F(RegistryTest, UnwritableStoreFailsAndChangesNothing) {
    // The store's folder is a regular file, so nothing can be created there.
    WriteFile(dir_ + "/plain", "not a folder");
    // Neither path relies on permission bits, which would not stop a test run as root.
    for (const std::string &store : {dir_ + "/plain/registry", std::string("/proc/ovrelle/r")}) {
        SCOPED_TRACE(store);
        UseStore(store);
        EXPECT_FALSE(RegWriteString(kKey, "DefaultName", "x"));
        EXPECT_EQ(GetLastError(), kErrorAccessDenied);
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kKey, &key), kErrorAccessDenied);
        EXPECT_EQ(key, nullptr);
        // Reading differs from writing here: a store that does not exist reads as empty, so the
        // key is merely not found.
        EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software", &key), kErrorFileNotFound);
        std::string text;
        EXPECT_FALSE(RegReadString(kKey, "DefaultName", &text));
        EXPECT_EQ(GetLastError(), kErrorFileNotFound);
    }
    EXPECT_EQ(ReadFile(dir_ + "/plain"), "not a folder");
}

TEST_F(RegistryTest, FullDiskKeepsTheStoreAsItWas) {
    Fill();
    const std::string good = ReadFile(store_);
    // A file size limit makes the next write fail as a full disk would.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write returns an error that the store can report.
    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    struct rlimit limit = old;
    // Only the soft limit is lowered, so it can be raised again without privileges. The 16 spare
    // bytes cannot hold 4096 more bytes written as hex, so the rewrite fails partway.
    limit.rlim_cur = good.size() + 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    bool written = RegWriteBinary(kKey, "big", std::vector<uint8_t>(4096, 0xAB));
    // Fetched at once, before the clean-up calls and assertions can change it.
    uint32_t error = GetLastError();
    // Lifted before any expectation runs, because the limit applies to the whole process,
    // including test output written to a file.
    setrlimit(RLIMIT_FSIZE, &old);
    sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_FALSE(written);
    EXPECT_EQ(error, kErrorDiskFull);
    EXPECT_EQ(ReadFile(store_), good);
    std::vector<uint8_t> bytes;
    // The failed change must be gone from memory too, or readers would see a value that the file
    // never held.
    EXPECT_FALSE(RegReadBinary(kKey, "big", &bytes));
    EXPECT_EQ(GetLastError(), kErrorFileNotFound);
    uint32_t number = 0;
    EXPECT_TRUE(RegReadDWord(kKey, "smooth plines", &number));
    // No temporary file is left beside the store.
    for (const auto &entry : fs::directory_iterator(dir_)) {
        std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "registry" || name == "registry.lock") << name;
    }
}

TEST_F(RegistryTest, ABatchOfManyChangesRewritesTheStoreOnce) {
    Fill();
    // Created after Fill, so that the writes made there are not counted.
    RewriteCounter rewrites(dir_, "registry");
    ASSERT_TRUE(rewrites.Works());
    // Without a batch every change is a rewrite of its own.
    ASSERT_TRUE(RegWriteDWord(kKey, "single", 1));
    ASSERT_TRUE(RegWriteDWord(kKey, "single", 2));
    EXPECT_EQ(rewrites.Take(), 2);

    const std::string before = ReadFile(store_);
    const std::string profile = std::string(kKey) + "\\GRD Profiles\\Profile1";
    {
        RegistryBatch batch;
        ASSERT_EQ(batch.Status(), kErrorSuccess);
        for (uint32_t n = 1; n <= 500; ++n)
            ASSERT_TRUE(RegWriteDWord(profile, "Value" + std::to_string(n), n));
        ASSERT_TRUE(RegWriteString(profile, "Name", "ramp.ocp"));
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kKey, &key), kErrorSuccess);
        EXPECT_EQ(RegDeleteValue(key, "smooth plines"), kErrorSuccess);
        RegCloseKey(key);
        {
            // A batch inside a batch joins it: its commit writes nothing yet.
            RegistryBatch inner;
            EXPECT_EQ(inner.Status(), kErrorSuccess);
            ASSERT_TRUE(RegWriteString(kKey, "inner", "joined"));
            EXPECT_EQ(inner.Commit(), kErrorSuccess);
        }

        // The batch's own reads see its changes; the file is as it was.
        uint32_t number = 0;
        EXPECT_TRUE(RegReadDWord(profile, "Value500", &number));
        EXPECT_EQ(number, 500u);
        std::string text;
        EXPECT_TRUE(RegReadString(kKey, "inner", &text));
        EXPECT_EQ(text, "joined");
        EXPECT_FALSE(RegReadDWord(kKey, "smooth plines", &number));
        ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, profile, &key), kErrorSuccess);
        std::string name;
        // Values are numbered from zero in the order they were made, so index 499 is the
        // five-hundredth.
        EXPECT_EQ(RegEnumValue(key, 499, &name), kErrorSuccess);
        EXPECT_EQ(name, "Value500");
        RegCloseKey(key);
        EXPECT_EQ(ReadFile(store_), before);
        EXPECT_EQ(rewrites.Take(), 0);

        EXPECT_EQ(batch.Commit(), kErrorSuccess);
        // More than 500 changes, the inner batch's included, arrive as a single rename.
        EXPECT_EQ(rewrites.Take(), 1);
        // A second commit succeeds with nothing left to write. The count taken after the block
        // shows that the batch's destruction adds no rewrite either.
        EXPECT_EQ(batch.Commit(), kErrorSuccess);
    }
    EXPECT_EQ(rewrites.Take(), 0);

    // Read back from the file by a fresh load.
    fs::copy_file(store_, dir_ + "/copy");
    UseStore(dir_ + "/copy");
    // Samples the first, a middle and the last of the values.
    for (uint32_t n : {1u, 250u, 500u}) {
        uint32_t number = 0;
        EXPECT_TRUE(RegReadDWord(profile, "Value" + std::to_string(n), &number)) << n;
        EXPECT_EQ(number, n);
    }
    std::string text;
    EXPECT_TRUE(RegReadString(kKey, "inner", &text));
    EXPECT_TRUE(RegReadString(kKey, "DefaultName", &text));
    uint32_t number = 0;
    EXPECT_FALSE(RegReadDWord(kKey, "smooth plines", &number));

    // A batch that changes nothing writes nothing; the lock is free again afterwards.
    UseStore(dir_ + "/registry");
    {
        // Ends without a Commit call. The successful write after the block would not get through
        // if the batch still held the lock.
        RegistryBatch batch;
        EXPECT_TRUE(RegReadString(kKey, "DefaultName", &text));
    }
    EXPECT_EQ(rewrites.Take(), 0);
    EXPECT_TRUE(RegWriteDWord(kKey, "after", 1));
    EXPECT_EQ(rewrites.Take(), 1);
}

// Blocks until a byte arrives; the end of the pipe and an error both give false.
bool ReadByte(int fd) {
    char c = 0;
    return read(fd, &c, 1) == 1;
}

void WriteByte(int fd, char c) {
    // ASSERT_EQ needs a void function and on failure leaves only this helper, not the test that
    // called it.
    ASSERT_EQ(write(fd, &c, 1), 1);
}

// Other processes and threads see a batch's changes all at once, when it commits.
TEST_F(RegistryTest, ABatchIsSeenWholeOrNotAtAll) {
    ASSERT_TRUE(RegWriteDWord(kKey, "start", 1));
    // go tells the child to look at the store, and answer brings back its count as one byte.
    int go[2], answer[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(answer), 0);
    // Forked before the batch begins, so the child inherits neither the batch nor its changes and
    // has to learn of them from the file.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // How many of the batch's 100 values this process sees, at each signal.
        for (int round = 0; round < 2; ++round) {
            if (!ReadByte(go[0]))
                _exit(1);
            // One byte is enough, as the count cannot exceed 100 and even a signed char reaches
            // 127.
            char seen = 0;
            for (int i = 0; i < 100; ++i) {
                uint32_t number = 0;
                if (RegReadDWord(kKey, "batch " + std::to_string(i), &number) &&
                    number == static_cast<uint32_t>(i))
                    ++seen;
            }
            if (write(answer[1], &seen, 1) != 1)
                _exit(1);
        }
        _exit(0);
    }
    // Starts at a value that the child cannot send, so a missing answer is not taken for a count
    // of zero.
    char seen = -1;
    {
        RegistryBatch batch;
        ASSERT_EQ(batch.Status(), kErrorSuccess);
        for (int i = 0; i < 100; ++i)
            ASSERT_TRUE(
                RegWriteDWord(kKey, "batch " + std::to_string(i), static_cast<uint32_t>(i)));
        WriteByte(go[1], 1);
        // The parent waits here with its batch still open, so the child's reads must not wait for
        // the batch; if they did, both processes would hang.
        ASSERT_EQ(read(answer[0], &seen, 1), 1);
        EXPECT_EQ(seen, 0);

        // Another thread reads the store as it stands on disk ...
        bool readerSaw = true;
        // The pending changes belong to the thread that opened the batch. This thread is joined
        // while the batch is open, so its read must also return without waiting.
        std::thread reader([&] {
            uint32_t number = 0;
            readerSaw = RegReadDWord(kKey, "batch 0", &number);
        });
        reader.join();
        EXPECT_FALSE(readerSaw);
        // ... and its changes wait for the batch to end.
        std::thread writer([] { EXPECT_TRUE(RegWriteDWord(kKey, "thread", 7)); });
        // Has to come before the join, because the writer may be held up until the batch ends. The
        // join still lies inside the block, so Commit itself must let other writers in, not just
        // the batch's destruction.
        EXPECT_EQ(batch.Commit(), kErrorSuccess);
        writer.join();
    }
    WriteByte(go[1], 1);
    ASSERT_EQ(read(answer[0], &seen, 1), 1);
    EXPECT_EQ(seen, 100);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {go[0], go[1], answer[0], answer[1]})
        close(fd);

    // The fresh load shows that both the batch and the waiting thread's write are in the file, so
    // neither replaced the other's result.
    fs::copy_file(store_, dir_ + "/copy");
    UseStore(dir_ + "/copy");
    uint32_t number = 0;
    EXPECT_TRUE(RegReadDWord(kKey, "thread", &number));
    EXPECT_EQ(number, 7u);
    EXPECT_TRUE(RegReadDWord(kKey, "batch 99", &number));
    EXPECT_EQ(number, 99u);
}

TEST_F(RegistryTest, ABatchThatCannotBeWrittenKeepsNoneOfItsChanges) {
    Fill();
    const std::string good = ReadFile(store_);
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct sigaction ignore = {}, previous = {};
    // Keeps the oversized write from ending the process, so that it comes back as an error from
    // Commit.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    long committed = kErrorSuccess;
    HKEY made = nullptr;
    {
        RegistryBatch batch;
        ASSERT_EQ(batch.Status(), kErrorSuccess);
        // This handle outlives the batch on purpose: once the commit fails, the key behind it
        // never came to be.
        ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\New", &made), kErrorSuccess);
        for (int i = 0; i < 50; ++i)
            ASSERT_TRUE(
                RegWriteBinary(kKey, "big " + std::to_string(i), std::vector<uint8_t>(100, 0xAB)));
        // The full disk shows at the one write, at the end.
        struct rlimit limit = old;
        // Set only after all the changes were accepted and lifted right after Commit, so the
        // failure can only come from the final write. Fifty values of 100 bytes are far more than
        // the 16 spare bytes.
        limit.rlim_cur = good.size() + 16;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        committed = batch.Commit();
        setrlimit(RLIMIT_FSIZE, &old);
    }
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_EQ(committed, kErrorDiskFull);
    EXPECT_EQ(ReadFile(store_), good);
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(RegReadBinary(kKey, "big 0", &bytes));
    EXPECT_EQ(GetLastError(), kErrorFileNotFound);
    std::string name;
    // Undoing the batch also removes keys created in it, so the handle now answers as for a
    // deleted key.
    EXPECT_EQ(RegEnumKeyEx(made, 0, &name), kErrorKeyDeleted);
    RegCloseKey(made);
    uint32_t number = 0;
    EXPECT_TRUE(RegReadDWord(kKey, "smooth plines", &number));
    for (const auto &entry : fs::directory_iterator(dir_)) {
        std::string file = entry.path().filename().string();
        EXPECT_TRUE(file == "registry" || file == "registry.lock") << file;
    }
    // The lock was given up: single changes work again.
    EXPECT_TRUE(RegWriteDWord(kKey, "after", 1));

    // A damaged store cannot be batched: the batch says so and the changes fail on their own.
    WriteFile(store_, "damaged\n");
    {
        RegistryBatch batch;
        EXPECT_EQ(batch.Status(), kErrorBadDatabase);
        EXPECT_FALSE(RegWriteDWord(kKey, "x", 1));
        EXPECT_EQ(GetLastError(), kErrorBadDatabase);
        // Commit repeats the error that Status gave, so a caller that checks only the commit still
        // learns that nothing was saved.
        EXPECT_EQ(batch.Commit(), kErrorBadDatabase);
    }
    EXPECT_EQ(ReadFile(store_), "damaged\n");
}

} // namespace
