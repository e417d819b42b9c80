#include "file_scan.h"

#include <QCoreApplication>
#include <QDir>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <strings.h>
#include <memory>

#include "ovforms/controls.h"
#include "ovforms/form.h"

namespace ovdesk {
namespace {

constexpr int64_t kBlockSize = 30000;
constexpr const char *kLimitLine = "  *** Search Match Limit has been meet!  Search Stopped.";
constexpr const char *kErrorLine = "*** Error Scanning: ";
constexpr unsigned kExcludable = faHidden | faSysFile | faVolumeID | faDirectory;

bool LeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 31; // no month chosen: no month length applies
    return month == 2 && LeapYear(year) ? 29 : days[month - 1];
}

// Local midnight of a date; a date that does not exist throws as the run-time library's date
// conversion does.
std::time_t Midnight(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month))
        throw std::runtime_error("Invalid argument to date encode");
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// The end of today (today plus 0.99999 of a day), the reference of the age test.
std::time_t EndOfToday() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    tm.tm_isdst = -1;
    return std::mktime(&tm) + std::time_t(0.99999 * 86400);
}

bool Compare(TFileComp comparison, int64_t value, int64_t with) {
    switch (comparison) {
    case fctEqual:
        return value == with;
    case fctGreaterThan:
        return value > with;
    case fctLessThan:
        return value < with;
    case fctGreaterThanOrEqual:
        return value >= with;
    case fctLessThanOrEqual:
        return value <= with;
    case fctNone:
        break;
    }
    return true;
}

unsigned FileTypeAttributes(unsigned fileType) {
    unsigned attr = 0;
    if (fileType & ftReadOnly)
        attr |= faReadOnly;
    if (fileType & ftHidden)
        attr |= faHidden;
    if (fileType & ftSystem)
        attr |= faSysFile;
    if (fileType & ftVolumeID)
        attr |= faVolumeID;
    if (fileType & ftArchive)
        attr |= faArchive;
    return attr;
}

unsigned DirTypeAttributes(unsigned dirType) {
    unsigned attr = faDirectory;
    if (dirType & dtReadOnly)
        attr |= faReadOnly;
    if (dirType & dtHidden)
        attr |= faHidden;
    if (dirType & dtSystem)
        attr |= faSysFile;
    if (dirType & dtArchive)
        attr |= faArchive;
    return attr;
}

struct Entry {
    TSearchRec rec;
    bool link = false;    // reached through a symbolic link
    bool statted = false; // size, time and read-only bit known
};

// The folder's entries in name order, with their attributes; "." and ".." included, as the
// system's listing has them.
// Whether the user may write the entry, from its owner, group and mode (the test access()
// makes, without a call per entry).
bool Writable(const struct stat &info) {
    static const uid_t user = geteuid();
    static const std::vector<gid_t> groups = [] {
        std::vector<gid_t> list(size_t(std::max(getgroups(0, nullptr), 0)));
        if (!list.empty())
            list.resize(size_t(std::max(getgroups(int(list.size()), list.data()), 0)));
        list.push_back(getegid());
        return list;
    }();
    if (user == 0)
        return true;
    if (info.st_uid == user)
        return info.st_mode & S_IWUSR;
    if (std::find(groups.begin(), groups.end(), info.st_gid) != groups.end())
        return info.st_mode & S_IWGRP;
    return info.st_mode & S_IWOTH;
}

// The folder's entries in name order, with their attributes; "." and ".." included, as the
// system's listing has them.
void FillFromStat(Entry &e, const struct stat &info) {
    e.rec.Size = int64_t(info.st_size);
    e.rec.Time = info.st_mtime;
    if (S_ISDIR(info.st_mode))
        e.rec.Attr |= faDirectory;
    if (!Writable(info))
        e.rec.Attr |= faReadOnly;
    e.statted = true;
}

// The folder's entries in name order, with their attributes; "." and ".." included, as the
// system's listing has them. Size, time and the read-only bit wait for Stat unless the
// listing could not tell a folder from a file.
std::vector<Entry> List(const std::string &directory) {
    std::vector<Entry> entries;
    std::unique_ptr<DIR, int (*)(DIR *)> dir(opendir(directory.c_str()), closedir);
    if (!dir)
        return entries;
    const int fd = dirfd(dir.get());
    while (dirent *d = readdir(dir.get())) {
        Entry e;
        e.rec.Name = d->d_name;
        if (!e.rec.Name.empty() && e.rec.Name[0] == '.')
            e.rec.Attr |= faHidden;
        if (d->d_type == DT_DIR) {
            e.rec.Attr |= faDirectory;
        } else if (d->d_type != DT_REG) {
            struct stat info {};
            if (fstatat(fd, d->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            e.link = S_ISLNK(info.st_mode);
            struct stat target {};
            if (e.link && fstatat(fd, d->d_name, &target, 0) == 0)
                info = target; // a dangling link is listed as itself
            FillFromStat(e, info);
        }
        entries.push_back(std::move(e));
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry &a, const Entry &b) { return a.rec.Name < b.rec.Name; });
    return entries;
}

// Size, time and the read-only bit of an entry listed without them.
void Stat(Entry &e, int folder, const std::string &directory) {
    if (e.statted)
        return;
    struct stat info {};
    const int result = folder >= 0 ? fstatat(folder, e.rec.Name.c_str(), &info, 0)
                                   : stat((directory + e.rec.Name).c_str(), &info);
    if (result == 0)
        FillFromStat(e, info);
    e.statted = true;
}

// A pattern as the file dialogs take it: "*.*" is every name; letter case does not count.
bool Matches(const std::string &pattern, const std::string &name) {
    if (pattern == "*.*" || pattern == "*")
        return true;
    // "*.tab" and the like: the name's end, without letter case.
    if (pattern.size() > 1 && pattern[0] == '*' &&
        pattern.find_first_of("*?[", 1) == std::string::npos) {
        const size_t n = pattern.size() - 1;
        return name.size() >= n &&
               strncasecmp(name.data() + name.size() - n, pattern.data() + 1, n) == 0;
    }
    return fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD | FNM_NOESCAPE) == 0;
}

std::vector<std::string> SplitSpecs(const std::string &specs) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= specs.size()) {
        size_t end = specs.find(';', start);
        if (end == std::string::npos)
            end = specs.size();
        std::string part = specs.substr(start, end - start);
        part.erase(0, part.find_first_not_of(' '));
        part.erase(part.find_last_not_of(' ') + 1);
        if (!part.empty())
            parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

// ASCII letters in upper case, as the content search compares without letter case; written
// so that the compiler can do many bytes at once.
void UpperInto(const char *from, size_t count, char *to) {
    for (size_t i = 0; i < count; ++i) {
        const uint8_t c = static_cast<uint8_t>(from[i]);
        const uint8_t lower = uint8_t(uint8_t(c - uint8_t('a')) < uint8_t(26));
        to[i] = char(uint8_t(c - uint8_t(lower << 5)));
    }
}

bool IsLetter(char c) {
    return uint8_t((c | 0x20) - 'a') < 26;
}

// The next place at or after from where wanted stands in the piece; with fold, wanted is in
// upper case, does not begin with a letter and the piece is compared without letter case.
size_t Occurrence(std::string_view piece, const std::string &wanted, size_t from, bool fold) {
    if (!fold)
        return piece.find(wanted, from);
    for (size_t at = piece.find(wanted[0], from); at != std::string_view::npos;
         at = piece.find(wanted[0], at + 1)) {
        if (piece.size() - at < wanted.size())
            return std::string_view::npos;
        size_t i = 1;
        while (i < wanted.size()) {
            const char c = piece[at + i];
            if ((IsLetter(c) ? char(c & ~0x20) : c) != wanted[i])
                break;
            ++i;
        }
        if (i == wanted.size())
            return at;
    }
    return std::string_view::npos;
}

std::string Upper(const std::string &text) {
    std::string upper(text.size(), '\0');
    UpperInto(text.data(), text.size(), upper.data());
    return upper;
}

// "%12.0n": the whole number with thousands separators, right-aligned in twelve places.
std::string GroupedSize(int64_t size) {
    std::string digits = std::to_string(size < 0 ? -size : size), grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    if (size < 0)
        grouped.insert(grouped.begin(), '-');
    if (grouped.size() < 12)
        return std::string(12 - grouped.size(), ' ') + grouped;
    return grouped;
}

} // namespace

TFileScan::TFileScan(QWidget *owner) : Directory(QDir::homePath().toStdString()) {
    if (auto *form = qobject_cast<forms::TForm *>(owner)) {
        const QList<forms::TLabel *> labels = form->findChildren<forms::TLabel *>();
        if (!labels.isEmpty())
            CurrInfoLabel = labels.last();
    }
}

TFileScan::~TFileScan() {
    Results.clear();
}

void TFileScan::SetStartYear(int value) {
    if (value == startYear_)
        return;
    if (value != 0 && value <= 1900)
        throw EInvalidStartEndDate("Invalid Start Year: Year Must be > 1900 - Or Equal 0");
    startYear_ = value;
}

void TFileScan::SetStartMonth(int value) {
    if (value == startMonth_)
        return;
    if (value < 0 || value > 12)
        throw EInvalidStartEndDate(
            "Invalid Start Month: Month Must be 0 < Month > 13 - Or Equal to 0");
    startMonth_ = value;
}

void TFileScan::SetStartDay(int value) {
    if (value == startDay_)
        return;
    if (value < 0 || value > DaysInMonth(startYear_, startMonth_))
        throw EInvalidStartEndDate("Invalid Start Day: Day Must be 0 > Day < (Max for Month)");
    startDay_ = value;
}

void TFileScan::SetEndYear(int value) {
    if (value == endYear_)
        return;
    if (value != 0 && value <= 1900)
        throw EInvalidStartEndDate("Invalid End Year: Year Must be > 1900 or Equal 0");
    endYear_ = value;
}

void TFileScan::SetEndMonth(int value) {
    if (value == endMonth_)
        return;
    if (value < 0 || value > 12)
        throw EInvalidStartEndDate(
            "Invalid End Month: Month Must be 0 < Month > 13 - Or Equal to 0");
    endMonth_ = value;
}

void TFileScan::SetEndDay(int value) {
    if (value == endDay_)
        return;
    if (value < 0 || value > DaysInMonth(endYear_, endMonth_))
        throw EInvalidStartEndDate("Invalid End Day: Day Must be 0 > Day < (Max for Month)");
    endDay_ = value;
}

void TFileScan::SetStartScan(bool on) {
    if (!on)
        return;
    if (!AppendItems)
        Results.clear();
    if (OnStartSearch)
        OnStartSearch();
    if (SearchAllDrives)
        ScanDirectory("/");
    else
        ScanDirectory(Directory);
    if (OnEndSearch)
        OnEndSearch();
}

bool TFileScan::ScanDirectory(std::string directory) {
    const std::time_t reference = EndOfToday();
    if (directory.empty() || directory.back() != '/')
        directory += '/';
    const unsigned asked = FileTypeAttributes(FileType);
    std::vector<Entry> entries = List(directory);
    // What a file is asked before its content: when nothing needs its size, time or mode,
    // the scan does without them.
    const bool needStat = FileSizeComp != fctNone || FileAgeComp != fctNone || startYear_ != 0 ||
                          endYear_ != 0 || ShowSize || ShowDate || ShowAttr || OnFoundFile ||
                          OnFoundDirectory;
    // Files are opened beside the folder's own handle, not by their whole path.
    struct Folder {
        int fd;
        ~Folder() {
            if (fd >= 0)
                ::close(fd);
        }
    } folder{::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    folderFd_ = folder.fd;
    for (const std::string &pattern : SplitSpecs(FileSpecs)) {
        for (Entry &entry : entries) {
            const TSearchRec &rec = entry.rec;
            if ((rec.Attr & ~asked & kExcludable) != 0 || !Matches(pattern, rec.Name))
                continue;
            if (needStat)
                Stat(entry, folder.fd, directory);
            if (CurrInfoLabel) {
                CurrInfoLabel->setText(QString::fromStdString(directory + rec.Name) +
                                       QString(78, QChar(' ')));
                CurrInfoLabel->repaint();
            }
            if (Accepted(directory, rec, reference)) {
                if (OnFoundFile)
                    OnFoundFile(directory, rec);
                Results.push_back(ResultLine(directory, rec));
            }
            if (QCoreApplication::instance())
                QCoreApplication::processEvents();
            if (MatchLimit >= 1 && int64_t(Results.size()) >= MatchLimit) {
                Results.push_back(kLimitLine);
                return false;
            }
        }
    }
    folderFd_ = -1;
    if (!IncSubDir)
        return true;
    const unsigned folderAsked = DirTypeAttributes(DirType);
    for (Entry &entry : entries) {
        const TSearchRec &rec = entry.rec;
        if (!(rec.Attr & faDirectory) || (rec.Attr & ~folderAsked & kExcludable) != 0 ||
            rec.Name.find('.') != std::string::npos || entry.link)
            continue;
        if (needStat)
            Stat(entry, folder.fd, directory);
        if (OnFoundDirectory)
            OnFoundDirectory(directory, rec);
        if (!ScanDirectory(directory + rec.Name))
            return false;
    }
    return true;
}

bool TFileScan::Accepted(const std::string &directory, const TSearchRec &rec,
                         std::time_t reference) {
    if (FileSizeComp != fctNone && !Compare(FileSizeComp, rec.Size, FileSize))
        return false;
    if (FileAgeComp != fctNone) {
        const int64_t age = int64_t((reference - rec.Time) / 86400);
        if (!Compare(FileAgeComp, age, FileAge))
            return false;
    }
    if (endYear_ != 0 && startYear_ == 0) {
        // Set directly: the start year's own test refuses 1900.
        startYear_ = 1900;
        startMonth_ = 1;
        startDay_ = 1;
    }
    if (startYear_ != 0 && endYear_ != 0) {
        const std::time_t start = Midnight(startYear_, startMonth_, startDay_);
        const std::time_t end = Midnight(endYear_, endMonth_, endDay_);
        if (!(start < rec.Time && rec.Time < end))
            return false;
    }
    if (!SearchStrings.empty()) {
        const int found = ContentMatchAt(folderFd_ >= 0 ? folderFd_ : AT_FDCWD,
                                         folderFd_ >= 0 ? rec.Name : directory + rec.Name,
                                         directory + rec.Name);
        if (found < 0)
            Results.push_back(kErrorLine + directory + rec.Name);
        if (found < 1)
            return false;
    }
    return true;
}

std::string TFileScan::ResultLine(const std::string &directory, const TSearchRec &rec) const {
    std::string line = IncDirName ? directory + rec.Name : rec.Name;
    char text[96];
    if (ShowSize)
        line += "  " + GroupedSize(rec.Size);
    if (ShowDate) {
        std::tm tm{};
        localtime_r(&rec.Time, &tm);
        char date[32], time[32];
        std::snprintf(date, sizeof date, "%4.2d/%2.2d/%2.2d", tm.tm_year + 1900, tm.tm_mon + 1,
                      tm.tm_mday);
        std::snprintf(time, sizeof time, "%2.2d:%2.2d:%2.2d", tm.tm_hour, tm.tm_min, tm.tm_sec);
        std::snprintf(text, sizeof text, "  %10s  %8s", date, time);
        line += text;
    }
    if (ShowAttr) {
        static const struct {
            unsigned bit;
            char letter;
        } letters[] = {{faReadOnly, 'R'}, {faHidden, 'H'},    {faSysFile, 'S'},
                       {faVolumeID, 'V'}, {faDirectory, 'D'}, {faArchive, 'A'}};
        line += "  ";
        for (const auto &l : letters)
            line += (rec.Attr & l.bit) ? l.letter : '-';
    }
    return line;
}

int TFileScan::ContentMatch(const std::string &path) {
    return ContentMatchAt(AT_FDCWD, path, path);
}

int TFileScan::ContentMatchAt(int folder, const std::string &name, const std::string &path) {
    std::vector<std::string> remaining = SearchStrings;
    std::vector<std::string> wanted; // as compared: in upper case without CaseSense
    for (const std::string &text : remaining)
        wanted.push_back(CaseSense ? text : Upper(text));
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    bool found = false;
    // The tail of the block before is kept so that a text across the boundary is found: as
    // many bytes as the longest remaining text, and one more for the character before it.
    size_t longest = 0;
    for (const std::string &text : remaining)
        longest = std::max(longest, text.size());
    const size_t capacity = longest + 1 + size_t(kBlockSize);
    if (capacity_ < capacity) {
        buffer_.reset(new char[capacity]);
        upper_.reset(new char[capacity]);
        capacity_ = capacity;
    }
    char *buffer = buffer_.get();
    size_t carried = 0;
    while (!found) {
        ssize_t read = 0;
        do
            read = ::read(fd, buffer + carried, size_t(kBlockSize));
        while (read < 0 && errno == EINTR);
        if (read < 0)
            return -2;
        if (read == 0)
            break;
        const size_t size = carried + size_t(read);
        // Texts that begin with a letter are searched in an upper-case copy; the others are
        // found by their first character in the block itself and compared without case.
        const char *haystack = buffer;
        fold_ = !CaseSense;
        for (const std::string &text : wanted)
            if (!CaseSense && !text.empty() && IsLetter(text[0]))
                fold_ = false;
        if (!CaseSense && !fold_) {
            UpperInto(buffer, size, upper_.get());
            haystack = upper_.get();
        }
        const int64_t start = carried > 0 ? 1 : 0;
        for (size_t i = 0; i < remaining.size() && !found;) {
            if (OnBeforeBufferScan)
                OnBeforeBufferScan(path, remaining[i], buffer, int64_t(size), CaseSense);
            // Occurrences in the carried tail were seen with the block before.
            const bool hit = FindInBlock(wanted[i], haystack, int64_t(size), start);
            if (OnAfterBufferScan)
                OnAfterBufferScan(path, remaining[i], buffer, int64_t(size), CaseSense, false);
            if (!hit) {
                ++i;
                continue;
            }
            if (SearchType != st_And) {
                found = true;
            } else {
                remaining.erase(remaining.begin() + std::ptrdiff_t(i));
                wanted.erase(wanted.begin() + std::ptrdiff_t(i));
                found = remaining.empty();
            }
        }
        longest = 0;
        for (const std::string &text : remaining)
            longest = std::max(longest, text.size());
        const size_t keep = std::min(size, longest + 1);
        std::memmove(buffer, buffer + size - keep, keep);
        carried = keep;
        // A short read of a file is its end.
        if (read < kBlockSize)
            break;
    }
    if (SearchType == st_Not)
        return found ? 0 : 1;
    return found ? 1 : 0;
}

bool TFileScan::FindInBlock(const std::string &wanted, const char *block, int64_t count,
                            int64_t from) const {
    if (wanted.empty() || count <= 0)
        return false;
    const std::string_view all(block, size_t(count));
    const char *end = block + count;
    for (size_t pieceStart = 0; pieceStart < all.size();) {
        size_t pieceEnd = all.find('\0', pieceStart);
        if (pieceEnd == std::string_view::npos)
            pieceEnd = all.size();
        const std::string_view piece = all.substr(pieceStart, pieceEnd - pieceStart);
        for (size_t at = Occurrence(piece, wanted, 0, fold_); at != std::string_view::npos;
             at = Occurrence(piece, wanted, at + 1, fold_)) {
            const char *where = piece.data() + at;
            if (where - block < from)
                continue;
            if (SearchStringType == sst_Normal)
                return true;
            // A piece begins the text as the block's start does.
            const bool prefix = where == block || where[-1] == ' ' || where[-1] == '\0';
            const char *after = where + wanted.size();
            const bool suffix = after == end || *after == ' ' || *after == ',' || *after == '.';
            if ((SearchStringType == sst_Prefix && prefix) ||
                (SearchStringType == sst_Suffix && suffix) ||
                (SearchStringType == sst_Word && prefix && suffix))
                return true;
        }
        pieceStart = pieceEnd + 1;
    }
    return false;
}

} // namespace ovdesk
