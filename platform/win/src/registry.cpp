// The registry store: one text file per user, read whenever it changed on disk and replaced
// as a whole on every change.
//
// The file reads
//
//     Ovrelle registry 1
//
//     [Software\Brivane\Ovrelle]
//     "DefaultName"="Terrain"
//     "smooth plines"=dword:00000001
//     "Custom Colours"=hex:ff,00,00,00
//     "Other"=hex(7):61,00,00
//     end
//
// with one section per key in creation order ("[]" for values of the root), text values in
// quotes with \\, \", \r, \n and \0 escaped, and "end" as its last line, so that a cut-off file
// is recognised as damaged and never taken for a smaller store.
#include <cstdint>
#include <string>
#include <vector>

// The root handle is a variable: its visibility can only be given where it is first declared.
// The handle type itself stays internal.
namespace win {
struct RegKeyHandle;
}
#pragma GCC visibility push(default)
#include "ovwin/registry.h"
#include "posix_io.h"
#pragma GCC visibility pop

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>

#include "ovwin/environment.h"
#include "ovwin/export.h"
#include "ovwin/last_error.h"

// A handle names its key by path and id and not by pointer, because a change or a re-read can put
// a new tree in place of the old one and leave a pointer dangling.
struct win::RegKeyHandle {
    std::vector<std::string> path; // key names below the root, in their stored case
    uint64_t id = 0;               // the key's identity, so a deleted key is not found again
};

namespace win {
namespace {

const char kHeader[] = "Ovrelle registry 1";
const char kTrailer[] = "end";

// The data holds the raw bytes, including the closing NUL of a text and the low-byte-first bytes
// of a number. The type decides how they are written to the file and which typed reader accepts
// them.
struct Value {
    std::string name;
    uint32_t type = REG_NONE;
    std::string data;
};

struct Key {
    std::string name;
    uint64_t id = 0;
    // Subkeys are held by pointer so that a Key stays at its address when the vector grows; Parse
    // keeps such addresses while it adds keys.
    std::vector<std::unique_ptr<Key>> subkeys;
    std::vector<Value> values;
};

char Lower(char c) {
    // Folds ASCII letters only and ignores the locale, so names compare the same in every process.
    // Bytes outside A to Z, such as those of UTF-8 letters, must match exactly.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(const std::string &a, const std::string &b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

Key *FindSubkey(const Key &key, const std::string &name) {
    for (const auto &subkey : key.subkeys)
        if (SameName(subkey->name, name))
            return subkey.get();
    return nullptr;
}

// The result points into the vector of values: adding or erasing a value of this key makes it
// invalid.
Value *FindValue(Key &key, const std::string &name) {
    for (Value &value : key.values)
        if (SameName(value.name, name))
            return &value;
    return nullptr;
}

// "\Software\Brivane\Ovrelle\" names the same key as "Software\Brivane\Ovrelle".
std::vector<std::string> SplitKeyPath(const std::string &path) {
    std::vector<std::string> names;
    size_t start = 0;
    // Empty pieces are dropped, so leading, trailing and doubled backslashes do not matter. A path
    // with no names at all gives an empty list, which stands for the starting key itself.
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            names.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// A key name must fit one line of the store.
bool ValidKeyName(const std::string &name) {
    // The length of 3 is given because the NUL to search for would otherwise end the literal after
    // two characters.
    return name.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

// Copies the whole subtree with its ids, so existing handles resolve in the copy just as in the
// original.
std::unique_ptr<Key> Clone(const Key &key) {
    auto copy = std::make_unique<Key>();
    copy->name = key.name;
    copy->id = key.id;
    copy->values = key.values;
    for (const auto &subkey : key.subkeys)
        copy->subkeys.push_back(Clone(*subkey));
    return copy;
}

// ---- The text form ----

void AppendEscaped(std::string *out, const std::string &text) {
    for (char c : text) {
        switch (c) {
        case '\\':
            *out += "\\\\";
            break;
        case '"':
            *out += "\\\"";
            break;
        // Line ends must be escaped: Parse splits at every newline and drops a carriage return
        // before it, so raw ones would break the value.
        case '\r':
            *out += "\\r";
            break;
        case '\n':
            *out += "\\n";
            break;
        case '\0':
            *out += "\\0";
            break;
        default:
            *out += c;
        }
    }
}

void AppendHex(std::string *out, const std::string &bytes) {
    static const char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            *out += ',';
        auto byte = static_cast<unsigned char>(bytes[i]);
        *out += kDigits[byte >> 4];
        *out += kDigits[byte & 15];
    }
}

// Picks the most readable form that gives back the same bytes and the same type. Whatever fits
// none of the special forms is written as hex with its type number.
void AppendValue(std::string *out, const Value &value) {
    *out += '"';
    AppendEscaped(out, value.name);
    *out += "\"=";
    const std::string &data = value.data;
    // The quoted form leaves out the closing NUL, so it is used only when that is the one NUL in
    // the data. A text without it, or with another inside, goes out as hex and keeps its exact
    // bytes.
    if (value.type == REG_SZ && !data.empty() && data.back() == '\0' &&
        data.find('\0') == data.size() - 1) {
        *out += '"';
        AppendEscaped(out, data.substr(0, data.size() - 1));
        *out += '"';
    } else if (value.type == REG_DWORD && data.size() == 4) {
        // The lowest byte is stored first, so the loop starts at the last one: 01 00 00 00 gives 1
        // and is written as dword:00000001.
        uint32_t number = 0;
        for (int i = 3; i >= 0; --i)
            number = (number << 8) | static_cast<unsigned char>(data[static_cast<size_t>(i)]);
        char text[16];
        std::snprintf(text, sizeof text, "dword:%08x", number);
        *out += text;
    } else if (value.type == REG_BINARY) {
        *out += "hex:";
        AppendHex(out, data);
    } else {
        char text[24];
        std::snprintf(text, sizeof text, "hex(%x):", value.type);
        *out += text;
        AppendHex(out, data);
    }
    *out += '\n';
}

void AppendKey(std::string *out, const Key &key, const std::string &path) {
    // A key without values still gets its section, or it would vanish at the next read. The root
    // exists anyway and is written only when it has values.
    if (!path.empty() || !key.values.empty()) {
        *out += "\n[" + path + "]\n";
        for (const Value &value : key.values)
            AppendValue(out, value);
    }
    for (const auto &subkey : key.subkeys)
        AppendKey(out, *subkey, path.empty() ? subkey->name : path + "\\" + subkey->name);
}

// An empty tree gives just the header line and the end line, which Parse accepts again.
std::string Serialize(const Key &root) {
    std::string text = std::string(kHeader) + "\n";
    AppendKey(&text, root, std::string());
    text += std::string(kTrailer) + "\n";
    return text;
}

// Reads a quoted, escaped text starting at line[*at] == '"'; *at ends past the closing quote.
bool ParseQuoted(const std::string &line, size_t *at, std::string *text) {
    if (*at >= line.size() || line[*at] != '"')
        return false;
    text->clear();
    for (size_t i = *at + 1; i < line.size(); ++i) {
        char c = line[i];
        if (c == '"') {
            *at = i + 1;
            return true;
        }
        if (c != '\\') {
            *text += c;
            continue;
        }
        // The character after a backslash is consumed with it, so an escaped quote does not end
        // the text. A line that stops right after the backslash is refused.
        if (++i >= line.size())
            return false;
        switch (line[i]) {
        case '\\':
            *text += '\\';
            break;
        case '"':
            *text += '"';
            break;
        case 'r':
            *text += '\r';
            break;
        case 'n':
            *text += '\n';
            break;
        case '0':
            *text += '\0';
            break;
        default:
            return false;
        }
    }
    // The line ended before the closing quote; *at is then unchanged, but text may hold a part.
    return false;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool ParseHexBytes(const std::string &text, std::string *bytes) {
    bytes->clear();
    if (text.empty())
        return true;
    // Each byte takes two digits and all but the last a comma, so n bytes take 3n - 1 characters.
    // 61,00,00 has 8, and 8 + 1 divides by 3; a trailing comma, as in ff, with its 3 characters,
    // does not.
    if ((text.size() + 1) % 3 != 0)
        return false;
    for (size_t i = 0; i < text.size(); i += 3) {
        int high = HexDigit(text[i]);
        int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0 || (i + 2 < text.size() && text[i + 2] != ','))
            return false;
        bytes->push_back(static_cast<char>(high * 16 + low));
    }
    return true;
}

bool ParseNumber(const std::string &text, uint32_t *number) {
    // Eight hex digits fill 32 bits exactly, so the limit also keeps the sum from overflowing.
    if (text.empty() || text.size() > 8)
        return false;
    uint32_t result = 0;
    for (char c : text) {
        int digit = HexDigit(c);
        if (digit < 0)
            return false;
        result = result * 16 + static_cast<uint32_t>(digit);
    }
    *number = result;
    return true;
}

bool ParseValue(const std::string &line, Value *value) {
    size_t at = 0;
    if (!ParseQuoted(line, &at, &value->name) || at >= line.size() || line[at] != '=')
        return false;
    ++at;
    if (at < line.size() && line[at] == '"') {
        if (!ParseQuoted(line, &at, &value->data) || at != line.size())
            return false;
        // AppendValue writes a text with an inner NUL as hex, so a quoted one is not its work.
        if (value->data.find('\0') != std::string::npos)
            return false;
        value->type = REG_SZ;
        // Puts back the NUL that the quoted form leaves out: Terrain has 7 characters in the file
        // and 8 bytes in memory.
        value->data += '\0';
        return true;
    }
    std::string rest = line.substr(at);
    if (rest.compare(0, 6, "dword:") == 0) {
        uint32_t number = 0;
        // The prefix takes 6 characters and the number exactly 8, so shorter numbers are refused
        // here although ParseNumber would take them.
        if (rest.size() != 14 || !ParseNumber(rest.substr(6), &number))
            return false;
        value->type = REG_DWORD;
        value->data.clear();
        for (int i = 0; i < 4; ++i)
            value->data += static_cast<char>((number >> (8 * i)) & 0xFF);
        return true;
    }
    if (rest.compare(0, 4, "hex:") == 0) {
        value->type = REG_BINARY;
        return ParseHexBytes(rest.substr(4), &value->data);
    }
    if (rest.compare(0, 4, "hex(") == 0) {
        size_t close = rest.find("):", 4);
        // The type is read as hex, matching the %x it was written with.
        if (close == std::string::npos || !ParseNumber(rest.substr(4, close - 4), &value->type))
            return false;
        return ParseHexBytes(rest.substr(close + 2), &value->data);
    }
    return false;
}

// Parses the whole store; false for anything that this code would not have written.
bool Parse(const std::string &text, Key *root) {
    // An empty file counts as an empty store, not as a damaged one.
    if (text.empty())
        return true;
    // With a newline at the very end, the search below finds an end for every line.
    if (text.back() != '\n')
        return false;
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        // Accepts files saved with Windows line ends; nothing is lost, since carriage returns
        // inside values are escaped.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    if (lines.size() < 2 || lines.front() != kHeader || lines.back() != kTrailer)
        return false;

    // Sections already seen. A key made only as the parent of another is not in here, so its own
    // section may still follow, while a second section for the same key makes the file damaged.
    std::unordered_set<const Key *> declared;
    Key *current = nullptr;
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::string &line = lines[i];
        if (line.empty())
            continue;
        if (line.front() == '[') {
            if (line.size() < 2 || line.back() != ']')
                return false;
            const std::string path = line.substr(1, line.size() - 2);
            Key *key = root;
            for (const std::string &name : SplitKeyPath(path)) {
                Key *next = FindSubkey(*key, name);
                if (!next) {
                    // Missing parents are made on the way. Their ids stay 0 here; Settle hands out
                    // the real ones when it takes the tree over.
                    key->subkeys.push_back(std::make_unique<Key>());
                    next = key->subkeys.back().get();
                    next->name = name;
                }
                key = next;
            }
            if (!declared.insert(key).second)
                return false;
            current = key;
            continue;
        }
        Value value;
        if (!current || line.front() != '"' || !ParseValue(line, &value))
            return false;
        // Names that differ only in case count as the same value, and a duplicate makes the whole
        // file damaged.
        if (FindValue(*current, value.name))
            return false;
        current->values.push_back(std::move(value));
    }
    return true;
}

// ---- The store ----

struct FileStamp {
    // False stands for a missing file; two such stamps are equal, so a store that stays missing is
    // not loaded again each time.
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified = {};
    // Shows a rewrite even if the modification time was set back afterwards.
    struct timespec changed = {};

    bool operator==(const FileStamp &other) const {
        return exists == other.exists && device == other.device && inode == other.inode &&
               size == other.size && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

// A file changed within the last moments may change again without its stamp showing it (the
// clock behind file times is coarse), so its bytes are compared instead.
bool Recent(const FileStamp &stamp) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    // Whole seconds are compared: a file changed at second 100 is recent at 101 and no longer at
    // 102. A time in the future gives a negative difference and counts as recent.
    return now.tv_sec - stamp.modified.tv_sec < 2;
}

FileStamp StampOf(const struct stat &st) {
    FileStamp stamp;
    stamp.exists = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modified = st.st_mtim;
    stamp.changed = st.st_ctim;
    return stamp;
}

using detail::Fd;

// Full disk, exhausted quota and too large a file become one code; any other failure is reported
// as denied access.
long WriteError(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG ? kErrorDiskFull
                                                                : kErrorAccessDenied;
}

// Gives . for a bare name and / for a file in the root folder. Both are their own parent, which is
// where MakeFolders stops climbing.
std::string FolderOf(const std::string &path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Creates the missing folders from the top down, each parent before its child; returns 0 or an
// errno value.
int MakeFolders(const std::string &folder) {
    struct stat st;
    if (::stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT)
        return errno;
    std::string parent = FolderOf(folder);
    if (parent != folder) {
        int error = MakeFolders(parent);
        if (error != 0)
            return error;
    }
    // Another process may create the folder between the stat and this call, so finding it there is
    // a success.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return errno;
    return 0;
}

using detail::WriteAll;

// Takes the store's lock file, which keeps two processes from interleaving their
// read-modify-write; kErrorSuccess or the error of every change.
long LockStore(const std::string &path, Fd *lock) {
    // Without a path nothing can be saved, so every change is refused, while Refresh still offers
    // an empty store for reading.
    if (path.empty())
        return kErrorAccessDenied;
    int error = MakeFolders(FolderOf(path));
    if (error != 0)
        return WriteError(error);
    // The lock is on a file of its own because ReplaceFile puts a new file in the store's place: a
    // lock on the store would stay with the old one and no longer keep others out.
    Fd fd(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (fd.get() < 0)
        return WriteError(errno);
    while (::flock(fd.get(), LOCK_EX) != 0)
        if (errno != EINTR)
            return kErrorAccessDenied;
    // The lock lasts as long as this descriptor is open, so it is handed to the caller, who gives
    // the lock up by closing it.
    lock->reset(fd.release());
    return kErrorSuccess;
}

// Writes the store beside itself and renames it into place; 0 or the errno of the failure.
int ReplaceFile(const std::string &path, const std::string &text) {
    // The temporary file must be in the store's own folder, since rename does not work across file
    // systems.
    std::string temporary = path + ".XXXXXX";
    Fd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0)
        return errno;
    int error = 0;
    struct stat old;
    // mkostemp creates a file for the owner only, so the permissions of the store being replaced
    // are carried over; a new store stays private.
    mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 0777) : 0600;
    if (!WriteAll(fd.get(), text))
        error = errno;
    if (!error && ::fchmod(fd.get(), mode) != 0)
        error = errno;
    // The bytes go to disk before the rename, so that a crash does not leave the store's name on
    // an incomplete file.
    if (!error && ::fsync(fd.get()) != 0)
        error = errno;
    // close can report a late write error, so it is checked before the rename. release keeps the
    // destructor from closing the descriptor again.
    if (!error && ::close(fd.release()) != 0)
        error = errno;
    if (!error && ::rename(temporary.c_str(), path.c_str()) != 0)
        error = errno;
    if (error) {
        ::unlink(temporary.c_str());
        return error;
    }
    // Syncing the folder makes the rename itself last. A failure here is ignored, because the new
    // store is already in place.
    Fd folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get());
    return 0;
}

// Keeps the last tree read or written and, during a batch, a second tree that collects the
// changes. Reads call Refresh and then Root. Writes go through Change, which takes the lock file,
// reads the store again, alters a copy and publishes it, so a failed write leaves the old tree in
// use.
class Store {
public:
    // Guards all the state below between threads; callers hold it while they use the store and the
    // keys it returns. The lock file does the same between processes, for writes only.
    std::mutex mutex;

    // Brings the tree up to the file on disk. Returns 0, or the error every call gives.
    long Refresh() {
        // The thread's batch holds the lock: the store is the one it loaded and changes.
        if (InBatch())
            return kErrorSuccess;
        const std::string path = RegistryStorePath();
        struct stat st;
        FileStamp stamp;
        if (path.empty() || ::stat(path.c_str(), &st) != 0) {
            // A missing file or folder means an empty store. Any other failure is an error, so
            // that an unreadable store is not taken for an empty one.
            if (!path.empty() && errno != ENOENT && errno != ENOTDIR)
                return Settle(path, stamp, kErrorAccessDenied, nullptr);
        } else {
            stamp = StampOf(st);
        }
        // The usual quick way out: an unchanged file gives the last result again, including an
        // error, without being opened.
        if (loaded_ && path == path_ && stamp == stamp_ && !Recent(stamp))
            return state_;
        // The old bytes are taken out first, so after a failed read no text is left that a later
        // read could match by mistake.
        const std::optional<std::string> previous = std::move(text_);
        text_.reset();
        if (!stamp.exists)
            return Settle(path, stamp, kErrorSuccess, std::make_unique<Key>());

        Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0)
            return Settle(path, stamp, kErrorAccessDenied, nullptr);
        // The file may have been replaced since the first stat; the stamp is taken from the open
        // descriptor so that it belongs to the bytes read.
        stamp = StampOf(st);
        std::string text;
        char buffer[16384];
        for (;;) {
            ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return Settle(path, stamp, kErrorAccessDenied, nullptr);
            if (got == 0)
                break;
            text.append(buffer, static_cast<size_t>(got));
        }
        // The same bytes need no parsing, so the tree and the last result stay. This also holds
        // for a damaged file, which stays damaged until its bytes change.
        if (loaded_ && path == path_ && text == previous) {
            stamp_ = stamp;
            text_ = std::move(text);
            return state_;
        }
        auto root = std::make_unique<Key>();
        bool parsed = Parse(text, root.get());
        text_ = std::move(text);
        if (!parsed)
            return Settle(path, stamp, kErrorBadDatabase, nullptr);
        return Settle(path, stamp, kErrorSuccess, std::move(root));
    }

    // The tree the calling thread sees: its batch's while it has one.
    Key &Root() { return InBatch() ? *pending_ : *root_; }

    // The key a handle names, or null when it was deleted.
    Key *Resolve(Key &root, const RegKeyHandle *handle) {
        Key *key = &root;
        for (const std::string &name : handle->path) {
            key = FindSubkey(*key, name);
            if (!key)
                return nullptr;
        }
        // The path alone is not enough: a key deleted and created again under the same name has a
        // new id, and a handle to the old one must report it as deleted.
        return key->id == handle->id ? key : nullptr;
    }

    uint64_t NewId() { return nextId_++; }

    // Runs change on a copy of the tree, then writes the copy and takes it over; in the
    // thread's batch, runs it on the batch's tree. Another thread's batch is waited for.
    long Change(std::unique_lock<std::mutex> &held, const std::function<long(Key &root)> &change) {
        // A batch has no copy to fall back on, so a change that fails must do so before it touches
        // the tree.
        if (InBatch()) {
            long status = change(*pending_);
            if (status == kErrorSuccess)
                batchChanged_ = true;
            return status;
        }
        const std::string path = RegistryStorePath();
        Fd lock;
        long status = LockAndRefresh(held, path, &lock);
        if (status != kErrorSuccess)
            return status;
        // Changing a copy leaves the current tree as it was if the change or the write fails.
        std::unique_ptr<Key> copy = Clone(*root_);
        status = change(*copy);
        if (status != kErrorSuccess)
            return status;
        return Publish(path, std::move(copy));
    }

    // Opens a batch for the calling thread, or joins the one it has.
    long BeginBatch(std::unique_lock<std::mutex> &held) {
        // A nested batch only adds a level; it shares the tree and the lock of the outer one.
        if (InBatch()) {
            ++batchDepth_;
            return kErrorSuccess;
        }
        const std::string path = RegistryStorePath();
        Fd lock;
        long status = LockAndRefresh(held, path, &lock);
        if (status != kErrorSuccess)
            return status;
        pending_ = Clone(*root_);
        // The lock moves out of the local variable, whose destructor would give it up on return.
        // Other processes therefore cannot write until the batch ends.
        batchLock_.reset(lock.release());
        // Kept so that the batch writes to the store it locked, even if the environment names
        // another one by then.
        batchPath_ = path;
        batchOwner_ = std::this_thread::get_id();
        batchDepth_ = 1;
        batchChanged_ = false;
        return kErrorSuccess;
    }

    // Ends one level of the thread's batch; the outermost writes what changed, once.
    long EndBatch() {
        if (!InBatch())
            return kErrorInvalidHandle;
        // With two nested batches the depth goes 1, 2, 1, 0: the inner end writes nothing and
        // reports success, and only the step to 0 saves.
        if (--batchDepth_ > 0)
            return kErrorSuccess;
        long status = kErrorSuccess;
        std::unique_ptr<Key> tree = std::move(pending_);
        // A batch without a successful change leaves the file alone. If the write fails, the batch
        // ends all the same and its changes are dropped.
        if (batchChanged_)
            status = Publish(batchPath_, std::move(tree));
        batchLock_.reset(-1); // closing it gives the lock up
        batchOwner_ = std::thread::id();
        batchChanged_ = false;
        // Wakes the writers waiting in LockAndRefresh; they go on once the caller lets go of the
        // mutex.
        batchEnded_.notify_all();
        return status;
    }

    bool IsLive(const RegKeyHandle *handle) const {
        // The handle is looked up by its address and not dereferenced, so one already closed or
        // never issued can be refused.
        return handle == HKEY_LOCAL_MACHINE || handles_.count(handle) > 0;
    }
    HKEY NewHandle(std::vector<std::string> path, uint64_t id) {
        auto *handle = new RegKeyHandle{std::move(path), id};
        handles_.insert(handle);
        return handle;
    }
    bool DropHandle(RegKeyHandle *handle) {
        // Only handles issued by NewHandle are in the set, so a second close or a foreign pointer
        // does not reach the delete.
        if (handles_.erase(handle) == 0)
            return false;
        delete handle;
        return true;
    }

private:
    // Both parts matter: other threads go on seeing the tree without the batch's unsaved changes.
    bool InBatch() const { return batchDepth_ > 0 && batchOwner_ == std::this_thread::get_id(); }

    // The opening of every write: another thread's batch is waited for, the store at path is
    // locked (held in *lock) and read again.
    long LockAndRefresh(std::unique_lock<std::mutex> &held, const std::string &path, Fd *lock) {
        // This wait must come before the lock file. flock treats another descriptor of the same
        // process as a rival, so LockStore would block with the mutex held while the batch needs
        // that mutex to end. The wait itself lets the mutex go.
        batchEnded_.wait(held, [this] { return batchDepth_ == 0; });
        long status = LockStore(path, lock);
        if (status != kErrorSuccess)
            return status;
        // Another process may have written before the lock was obtained; without this read its
        // changes would be overwritten.
        return Refresh();
    }

    // Writes tree as the store at path and takes it over; nothing changes when the write fails.
    long Publish(const std::string &path, std::unique_ptr<Key> tree) {
        std::string text = Serialize(*tree);
        int error = ReplaceFile(path, text);
        if (error != 0)
            return WriteError(error);
        struct stat st;
        FileStamp stamp;
        // If stat fails, the stamp stays that of a missing file, which makes the next Refresh look
        // at the disk again.
        if (::stat(path.c_str(), &st) == 0)
            stamp = StampOf(st);
        root_ = std::move(tree);
        path_ = path;
        stamp_ = stamp;
        // A file just written counts as recent, so the next Refresh compares bytes; with the text
        // kept here it finds them equal and need not parse.
        text_ = std::move(text);
        return kErrorSuccess;
    }

    // Keys keep their identity across a re-read when their path is still there.
    void CarryIds(const Key *old, Key &key) {
        // Without an old key of that name the whole branch gets new ids, since null is passed down
        // to its subkeys.
        key.id = old ? old->id : NewId();
        for (auto &subkey : key.subkeys)
            CarryIds(old ? FindSubkey(*old, subkey->name) : nullptr, *subkey);
    }

    long Settle(const std::string &path, const FileStamp &stamp, long state,
                std::unique_ptr<Key> root) {
        if (root) {
            std::unique_ptr<Key> old = std::move(root_);
            root_ = std::move(root);
            // The root has the fixed id 0, the one rootHandle holds, so the root handle outlives
            // every re-read.
            root_->id = 0;
            for (auto &subkey : root_->subkeys)
                CarryIds(old ? FindSubkey(*old, subkey->name) : nullptr, *subkey);
        } else if (!root_) {
            // After an error without a new tree the previous one is kept, so Root has something to
            // refer to; the state returned here keeps callers from using it.
            root_ = std::make_unique<Key>();
        }
        loaded_ = true;
        path_ = path;
        stamp_ = stamp;
        state_ = state;
        return state;
    }

    bool loaded_ = false;
    std::string path_;
    FileStamp stamp_;
    std::optional<std::string> text_; // the bytes the tree was read from or written as
    // The result of the last load, given again while the file stays the same.
    long state_ = kErrorSuccess;
    std::unique_ptr<Key> root_ = std::make_unique<Key>();
    // Starts at 1 because 0 belongs to the root.
    uint64_t nextId_ = 1;
    // The handles given out and not yet closed; the store owns them and DropHandle deletes them.
    std::unordered_set<const RegKeyHandle *> handles_;

    // The open batch: its thread, its nesting, the tree its changes go to, the lock it holds.
    std::thread::id batchOwner_;
    int batchDepth_ = 0;
    bool batchChanged_ = false;
    std::unique_ptr<Key> pending_;
    Fd batchLock_;
    std::string batchPath_;
    std::condition_variable batchEnded_;
};

Store &TheStore() {
    // Never destroyed: handles may be closed by other libraries' destructors at exit.
    static Store *store = new Store;
    return *store;
}

// An empty path and the id 0 make Resolve return the root of whichever tree it is given.
RegKeyHandle rootHandle;

// The common opening of every call on a handle: the store is held for the call, the handle is
// known, the store is sound, and the key still exists (status says which failed).
struct KeyCall {
    explicit KeyCall(HKEY target) : handle(target) { status = Enter(); }

    // Runs change on the handle's key in the tree that Store::Change gives.
    long Change(const std::function<long(Key &key)> &change) {
        return store.Change(lock, [&](Key &root) {
            // The key found on entry belongs to another tree than the one to be changed, and the
            // store may have been read again since. It is therefore looked up anew, and the change
            // must use the key passed to it.
            Key *target = store.Resolve(root, handle);
            if (!target)
                return static_cast<long>(kErrorKeyDeleted);
            return change(*target);
        });
    }

    // The order of these members matters: the lock needs the store, and both are ready when the
    // constructor's body calls Enter. The lock is held until the KeyCall goes out of scope.
    Store &store = TheStore();
    std::unique_lock<std::mutex> lock{store.mutex};
    HKEY handle;
    Key *key = nullptr;
    long status = kErrorSuccess;

private:
    long Enter() {
        // The handle is checked before the store is read, so a bad handle is reported as such even
        // when the store is damaged.
        if (!handle || !store.IsLive(handle))
            return kErrorInvalidHandle;
        long refreshed = store.Refresh();
        if (refreshed != kErrorSuccess)
            return refreshed;
        key = store.Resolve(store.Root(), handle);
        return key ? kErrorSuccess : kErrorKeyDeleted;
    }
};

// Walks names below key; creates the missing ones when create is set.
Key *Walk(Store &store, Key *key, const std::vector<std::string> &names, bool create,
          std::vector<std::string> *path) {
    for (const std::string &name : names) {
        Key *next = FindSubkey(*key, name);
        if (!next) {
            if (!create)
                return nullptr;
            key->subkeys.push_back(std::make_unique<Key>());
            next = key->subkeys.back().get();
            next->name = name;
            // A key created here gets its id at once, because a handle to it may be issued before
            // the file is read again.
            next->id = store.NewId();
        }
        // Collects the stored spelling, not the one asked for. When a name is missing, the names
        // found before it remain in the path.
        path->push_back(next->name);
        key = next;
    }
    return key;
}

// Copies the value out while the mutex is held, so the caller can use it afterwards. A missing key
// and a missing value give the same error.
long ReadValue(const std::string &keyPath, const std::string &name, Value *out) {
    Store &store = TheStore();
    std::unique_lock<std::mutex> lock(store.mutex);
    long status = store.Refresh();
    if (status != kErrorSuccess)
        return status;
    std::vector<std::string> path;
    Key *key = Walk(store, &store.Root(), SplitKeyPath(keyPath), false, &path);
    if (!key)
        return kErrorFileNotFound;
    Value *value = FindValue(*key, name);
    if (!value)
        return kErrorFileNotFound;
    *out = *value;
    return kErrorSuccess;
}

// Creates the missing keys on the way. The names are checked before the store is touched, since
// one bad name would make the saved file unreadable.
long WriteValue(const std::string &keyPath, const std::string &name, uint32_t type,
                std::string data) {
    std::vector<std::string> names = SplitKeyPath(keyPath);
    for (const std::string &keyName : names)
        if (!ValidKeyName(keyName))
            return kErrorInvalidParameter;
    Store &store = TheStore();
    std::unique_lock<std::mutex> lock(store.mutex);
    return store.Change(lock, [&](Key &root) {
        std::vector<std::string> path;
        Key *key = Walk(store, &root, names, true, &path);
        // An existing value keeps its place and the spelling of its name; type and data are both
        // replaced.
        if (Value *value = FindValue(*key, name)) {
            value->type = type;
            value->data = data;
        } else {
            key->values.push_back(Value{name, type, data});
        }
        return static_cast<long>(kErrorSuccess);
    });
}

// Turns a status into the true or false of the simple calls. On success the thread's last error
// stays as it was.
bool Succeeded(long status) {
    if (status == kErrorSuccess)
        return true;
    SetLastError(static_cast<uint32_t>(status));
    return false;
}

std::string TextBytes(const std::string &text) {
    return text + '\0';
}

// Lowest byte first on any machine: 0x12345678 becomes 78 56 34 12.
std::string NumberBytes(uint32_t number) {
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((number >> (8 * i)) & 0xFF);
    return bytes;
}

} // namespace

HKEY const HKEY_LOCAL_MACHINE = &rootHandle;

// Joins the changes of this thread into one write. The batch belongs to the thread that opens it,
// so it must also be ended there.
OV_EXPORT RegistryBatch::RegistryBatch() {
    Store &store = TheStore();
    std::unique_lock<std::mutex> lock(store.mutex);
    begun_ = store.BeginBatch(lock);
    // If the batch could not be opened, Commit returns that error, and the thread's changes are
    // written one by one as without a batch.
    open_ = begun_ == kErrorSuccess;
    result_ = begun_;
}

// Leaving the scope saves the changes, also when an exception is the cause. A caller who needs the
// result calls Commit first.
OV_EXPORT RegistryBatch::~RegistryBatch() {
    Commit();
}

OV_EXPORT long RegistryBatch::Commit() {
    if (!open_)
        return result_;
    // Marked as closed before the end, so a later Commit or the destructor does not end an outer
    // batch; it gets the stored result instead.
    open_ = false;
    Store &store = TheStore();
    std::unique_lock<std::mutex> lock(store.mutex);
    result_ = store.EndBatch();
    return result_;
}

OV_EXPORT std::string RegistryStorePath() {
    std::string path = GetEnvironmentVariable("OVRELLE_REGISTRY");
    if (!path.empty())
        return path;
    std::string config = GetEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative path here is ignored, as the store would otherwise move with the current folder.
    if (!config.empty() && config[0] == '/')
        return config + "/ovrelle/registry";
    std::string home = GetEnvironmentVariable("HOME");
    if (home.empty()) {
        struct passwd entry;
        struct passwd *found = nullptr;
        char buffer[4096];
        // The call also returns 0 when the user has no entry, so the pointer has to be checked
        // too. The folder name lies in the local buffer and is copied before that goes away.
        if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found &&
            found->pw_dir)
            home = found->pw_dir;
    }
    if (home.empty())
        return std::string();
    return home + "/.config/ovrelle/registry";
}

// The new handle is separate from its parent and needs its own RegCloseKey. An empty subKey gives
// a second handle to the parent's key.
OV_EXPORT long RegOpenKeyEx(HKEY parent, const std::string &subKey, HKEY *result) {
    if (!result)
        return kErrorInvalidParameter;
    *result = nullptr;
    KeyCall call(parent);
    if (call.status != kErrorSuccess)
        return call.status;
    std::vector<std::string> path = parent->path;
    Key *key = Walk(call.store, call.key, SplitKeyPath(subKey), false, &path);
    if (!key)
        return kErrorFileNotFound;
    *result = call.store.NewHandle(std::move(path), key->id);
    return kErrorSuccess;
}

OV_EXPORT long RegCreateKeyEx(HKEY parent, const std::string &subKey, HKEY *result) {
    if (!result)
        return kErrorInvalidParameter;
    *result = nullptr;
    std::vector<std::string> names = SplitKeyPath(subKey);
    for (const std::string &name : names)
        if (!ValidKeyName(name))
            return kErrorInvalidParameter;
    KeyCall call(parent);
    if (call.status != kErrorSuccess)
        return call.status;
    std::vector<std::string> path = parent->path;
    // An existing key is just opened, which avoids the lock file and a rewrite of the store.
    if (Key *existing = Walk(call.store, call.key, names, false, &path)) {
        *result = call.store.NewHandle(std::move(path), existing->id);
        return kErrorSuccess;
    }
    uint64_t id = 0;
    long status = call.Change([&](Key &start) {
        // The first walk may have left names in the path. With parent Software, names A and B, and
        // only A present, it holds Software, A; going on from there would give Software, A, A, B.
        path = parent->path;
        id = Walk(call.store, &start, names, true, &path)->id;
        return static_cast<long>(kErrorSuccess);
    });
    if (status != kErrorSuccess)
        return status;
    *result = call.store.NewHandle(std::move(path), id);
    return kErrorSuccess;
}

OV_EXPORT long RegCloseKey(HKEY key) {
    // The root handle is a static object and not in the set of handles, so closing it does
    // nothing.
    if (key == HKEY_LOCAL_MACHINE)
        return kErrorSuccess;
    Store &store = TheStore();
    std::unique_lock<std::mutex> lock(store.mutex);
    return key && store.DropHandle(key) ? kErrorSuccess : kErrorInvalidHandle;
}

// Without a buffer the call reports type and size, so a caller can ask first and allocate then.
OV_EXPORT long RegQueryValueEx(HKEY key, const std::string &name, uint32_t *type, void *data,
                               uint32_t *size) {
    if (data && !size)
        return kErrorInvalidParameter;
    KeyCall call(key);
    if (call.status != kErrorSuccess)
        return call.status;
    const Value *value = FindValue(*call.key, name);
    if (!value)
        return kErrorFileNotFound;
    if (type)
        *type = value->type;
    const auto needed = static_cast<uint32_t>(value->data.size());
    if (data) {
        // For an 8-byte value and a buffer of 4, size becomes 8 and nothing is copied; the type
        // has already been set.
        if (*size < needed) {
            *size = needed;
            return kErrorMoreData;
        }
        std::memcpy(data, value->data.data(), needed);
    }
    if (size)
        *size = needed;
    return kErrorSuccess;
}

OV_EXPORT long RegSetValueEx(HKEY key, const std::string &name, uint32_t type, const void *data,
                             uint32_t size) {
    if (!data && size > 0)
        return kErrorInvalidParameter;
    std::string bytes = data ? std::string(static_cast<const char *>(data), size) : std::string();
    // A text always ends in NUL, as the readers and the quoted form expect: abc with size 3 is
    // stored as 4 bytes, and an empty text as 1.
    if (type == REG_SZ && (bytes.empty() || bytes.back() != '\0'))
        bytes += '\0';
    KeyCall call(key);
    if (call.status != kErrorSuccess)
        return call.status;
    return call.Change([&](Key &target) {
        if (Value *value = FindValue(target, name)) {
            value->type = type;
            value->data = bytes;
        } else {
            target.values.push_back(Value{name, type, bytes});
        }
        return static_cast<long>(kErrorSuccess);
    });
}

OV_EXPORT long RegDeleteValue(HKEY key, const std::string &name) {
    KeyCall call(key);
    if (call.status != kErrorSuccess)
        return call.status;
    // Asking for a missing value ends here, without taking the lock file.
    if (!FindValue(*call.key, name))
        return kErrorFileNotFound;
    return call.Change([&](Key &target) {
        for (auto it = target.values.begin(); it != target.values.end(); ++it) {
            if (SameName(it->name, name)) {
                target.values.erase(it);
                return static_cast<long>(kErrorSuccess);
            }
        }
        // Reached when the value was there on entry but had gone when the store was read again
        // under the lock.
        return static_cast<long>(kErrorFileNotFound);
    });
}

OV_EXPORT long RegDeleteKey(HKEY parent, const std::string &subKey) {
    std::vector<std::string> names = SplitKeyPath(subKey);
    // An empty path would mean the parent itself, which cannot be deleted through its own handle.
    if (names.empty())
        return kErrorInvalidParameter;
    KeyCall call(parent);
    if (call.status != kErrorSuccess)
        return call.status;
    std::vector<std::string> path;
    if (!Walk(call.store, call.key, names, false, &path))
        return kErrorFileNotFound;
    const std::string last = names.back();
    // Without the last name the walk ends at the key that owns the one to delete.
    names.pop_back();
    return call.Change([&](Key &start) {
        std::vector<std::string> ignored;
        Key *owner = Walk(call.store, &start, names, false, &ignored);
        if (owner) {
            for (auto it = owner->subkeys.begin(); it != owner->subkeys.end(); ++it) {
                if (SameName((*it)->name, last)) {
                    // The whole subtree goes with the key, and handles into it report a deleted
                    // key from then on.
                    owner->subkeys.erase(it);
                    return static_cast<long>(kErrorSuccess);
                }
            }
        }
        return static_cast<long>(kErrorFileNotFound);
    });
}

// The index follows creation order and moves up when a key is deleted: after deleting index 0, the
// former 1 is the new 0. A loop that deletes as it goes must therefore keep asking for the same
// index.
OV_EXPORT long RegEnumKeyEx(HKEY key, uint32_t index, std::string *name) {
    if (!name)
        return kErrorInvalidParameter;
    KeyCall call(key);
    if (call.status != kErrorSuccess)
        return call.status;
    if (index >= call.key->subkeys.size())
        return kErrorNoMoreItems;
    *name = call.key->subkeys[index]->name;
    return kErrorSuccess;
}

OV_EXPORT long RegEnumValue(HKEY key, uint32_t index, std::string *name, uint32_t *type) {
    if (!name)
        return kErrorInvalidParameter;
    KeyCall call(key);
    if (call.status != kErrorSuccess)
        return call.status;
    if (index >= call.key->values.size())
        return kErrorNoMoreItems;
    *name = call.key->values[index].name;
    if (type)
        *type = call.key->values[index].type;
    return kErrorSuccess;
}

OV_EXPORT bool RegReadString(const std::string &keyPath, const std::string &name,
                             std::string *value) {
    Value stored;
    if (!Succeeded(ReadValue(keyPath, name, &stored)))
        return false;
    // A value of another type is refused and not converted.
    if (stored.type != REG_SZ) {
        SetLastError(kErrorInvalidData);
        return false;
    }
    if (value)
        *value = stored.data.substr(0, stored.data.find('\0'));
    return true;
}

OV_EXPORT bool RegReadDWord(const std::string &keyPath, const std::string &name, uint32_t *value) {
    Value stored;
    if (!Succeeded(ReadValue(keyPath, name, &stored)))
        return false;
    // The size is checked as well, because RegSetValueEx and the hex form can store a number type
    // with any length.
    if (stored.type != REG_DWORD || stored.data.size() != 4) {
        SetLastError(kErrorInvalidData);
        return false;
    }
    // Undoes NumberBytes from the last byte on: 78 56 34 12 grows through 0x12, 0x1234 and
    // 0x123456 to 0x12345678.
    uint32_t number = 0;
    for (int i = 3; i >= 0; --i)
        number = (number << 8) | static_cast<unsigned char>(stored.data[static_cast<size_t>(i)]);
    if (value)
        *value = number;
    return true;
}

OV_EXPORT bool RegReadBinary(const std::string &keyPath, const std::string &name,
                             std::vector<uint8_t> *value) {
    Value stored;
    if (!Succeeded(ReadValue(keyPath, name, &stored)))
        return false;
    // Values without a type are taken as plain bytes too.
    if (stored.type != REG_BINARY && stored.type != REG_NONE) {
        SetLastError(kErrorInvalidData);
        return false;
    }
    if (value)
        value->assign(stored.data.begin(), stored.data.end());
    return true;
}

// A NUL inside the text is stored, but RegReadString stops at the first one, so ab, NUL, cd reads
// back as ab.
OV_EXPORT bool RegWriteString(const std::string &keyPath, const std::string &name,
                              const std::string &value) {
    return Succeeded(WriteValue(keyPath, name, REG_SZ, TextBytes(value)));
}

OV_EXPORT bool RegWriteDWord(const std::string &keyPath, const std::string &name, uint32_t value) {
    return Succeeded(WriteValue(keyPath, name, REG_DWORD, NumberBytes(value)));
}

OV_EXPORT bool RegWriteBinary(const std::string &keyPath, const std::string &name,
                              const std::vector<uint8_t> &value) {
    return Succeeded(
        WriteValue(keyPath, name, REG_BINARY, std::string(value.begin(), value.end())));
}

} // namespace win
