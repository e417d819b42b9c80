#include "file_scan.h"

#include <QCoreApplication>
#include <QDir>

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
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
    bool link = false; // reached through a symbolic link
};

// The folder's entries in name order, with their attributes; "." and ".." included, as the
// system's listing has them.
std::vector<Entry> List(const std::string &directory) {
    std::vector<Entry> entries;
    std::unique_ptr<DIR, int (*)(DIR *)> dir(opendir(directory.c_str()), closedir);
    if (!dir)
        return entries;
    while (dirent *d = readdir(dir.get())) {
        Entry e;
        e.rec.Name = d->d_name;
        const std::string path = directory + e.rec.Name;
        struct stat linkInfo {}, info {};
        if (lstat(path.c_str(), &linkInfo) != 0)
            continue;
        e.link = S_ISLNK(linkInfo.st_mode);
        if (stat(path.c_str(), &info) != 0)
            info = linkInfo; // a dangling link is listed as itself
        e.rec.Size = int64_t(info.st_size);
        e.rec.Time = info.st_mtime;
        if (S_ISDIR(info.st_mode))
            e.rec.Attr |= faDirectory;
        if (!e.rec.Name.empty() && e.rec.Name[0] == '.')
            e.rec.Attr |= faHidden;
        if (access(path.c_str(), W_OK) != 0)
            e.rec.Attr |= faReadOnly;
        entries.push_back(std::move(e));
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry &a, const Entry &b) { return a.rec.Name < b.rec.Name; });
    return entries;
}

// A pattern as the file dialogs take it: "*.*" is every name; letter case does not count.
bool Matches(const std::string &pattern, const std::string &name) {
    if (pattern == "*.*" || pattern == "*")
        return true;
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

std::string Upper(std::string text) {
    for (char &c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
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
        grouped.insert(0, "-");
    if (grouped.size() < 12)
        grouped.insert(0, 12 - grouped.size(), ' ');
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
    const std::vector<Entry> entries = List(directory);
    for (const std::string &pattern : SplitSpecs(FileSpecs)) {
        for (const Entry &entry : entries) {
            const TSearchRec &rec = entry.rec;
            if ((rec.Attr & ~asked & kExcludable) != 0 || !Matches(pattern, rec.Name))
                continue;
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
    if (!IncSubDir)
        return true;
    const unsigned folderAsked = DirTypeAttributes(DirType);
    for (const Entry &entry : entries) {
        const TSearchRec &rec = entry.rec;
        if (!(rec.Attr & faDirectory) || (rec.Attr & ~folderAsked & kExcludable) != 0 ||
            rec.Name.find('.') != std::string::npos || entry.link)
            continue;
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
        const int found = ContentMatch(directory + rec.Name);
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
    std::vector<std::string> remaining = SearchStrings;
    std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file)
        return -1;
    struct stat info {};
    if (fstat(fileno(file.get()), &info) != 0 || S_ISDIR(info.st_mode))
        return -1;
    bool found = false;
    // The tail of the block before, kept so that a text across the boundary is found: as many
    // bytes as the longest remaining text, and one more for the character before it.
    std::string buffer;
    size_t carried = 0;
    std::vector<char> block(kBlockSize);
    while (!found) {
        const size_t read = std::fread(block.data(), 1, block.size(), file.get());
        if (read < block.size() && std::ferror(file.get()))
            return -2;
        if (read == 0)
            break;
        buffer.append(block.data(), read);
        const int64_t start = carried > 0 ? 1 : 0;
        for (size_t i = 0; i < remaining.size() && !found;) {
            const std::string &text = remaining[i];
            if (OnBeforeBufferScan)
                OnBeforeBufferScan(path, text, buffer.data(), int64_t(buffer.size()), CaseSense);
            // Occurrences in the carried tail were seen with the block before.
            const bool hit = FindInBlock(text, buffer.data(), int64_t(buffer.size()), start);
            if (OnAfterBufferScan)
                OnAfterBufferScan(path, text, buffer.data(), int64_t(buffer.size()), CaseSense,
                                  false);
            if (!hit) {
                ++i;
                continue;
            }
            if (SearchType != st_And) {
                found = true;
            } else {
                remaining.erase(remaining.begin() + std::ptrdiff_t(i));
                found = remaining.empty();
            }
        }
        size_t longest = 0;
        for (const std::string &text : remaining)
            longest = std::max(longest, text.size());
        carried = std::min(buffer.size(), longest + 1);
        buffer.erase(0, buffer.size() - carried);
    }
    if (SearchType == st_Not)
        return found ? 0 : 1;
    return found ? 1 : 0;
}

bool TFileScan::FindInBlock(const std::string &text, const char *block, int64_t count,
                            int64_t from) const {
    if (text.empty() || count <= 0)
        return false;
    const std::string wanted = CaseSense ? text : Upper(text);
    const char *end = block + count;
    for (const char *piece = block; piece < end;) {
        const char *pieceEnd = std::find(piece, end, '\0');
        std::string haystack(piece, pieceEnd);
        if (!CaseSense)
            haystack = Upper(std::move(haystack));
        for (size_t at = haystack.find(wanted); at != std::string::npos;
             at = haystack.find(wanted, at + 1)) {
            const char *where = piece + at;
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
        piece = pieceEnd + 1;
    }
    return false;
}

} // namespace ovdesk
