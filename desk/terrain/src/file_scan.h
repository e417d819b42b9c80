// TFileScan: lists the entries of a folder (and, optionally, of its subfolders or of the whole
// file system) that match file patterns and pass optional tests on size, age, a date range
// and content. Accepted files become text lines of Results; events report each accepted file
// and each folder entered. The Open Grid dialog finds the grids' .tab files with it.
//
// On this platform an entry is read-only when it cannot be written, hidden when its name
// starts with "."; system, volume and archive are never set. Hidden entries are listed only
// when the hidden type is asked for; read-only ones always. A folder reached through a
// symbolic link is not entered, so a link to a folder above cannot make the walk endless.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class QWidget;

namespace forms {
class TLabel;
}

namespace ovdesk {

class EInvalidStartEndDate : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The attribute sets: extra attributes of the folders to enter, and of the entries to list.
enum TDirTypeFlag : unsigned { dtReadOnly = 1, dtHidden = 2, dtSystem = 4, dtArchive = 8 };
enum TFileTypeFlag : unsigned {
    ftReadOnly = 1,
    ftHidden = 2,
    ftSystem = 4,
    ftVolumeID = 8,
    ftArchive = 16,
    ftNormal = 32
};
enum TSearchStringType { sst_Normal, sst_Word, sst_Prefix, sst_Suffix };
enum TSearchType { st_And, st_Or, st_Not };
enum TFileComp {
    fctNone,
    fctEqual,
    fctGreaterThan,
    fctLessThan,
    fctGreaterThanOrEqual,
    fctLessThanOrEqual
};

// The attribute bits of a search record.
enum TFileAttr : unsigned {
    faReadOnly = 1,
    faHidden = 2,
    faSysFile = 4,
    faVolumeID = 8,
    faDirectory = 16,
    faArchive = 32
};

// One directory entry: its name, size, attributes and modification time.
struct TSearchRec {
    std::string Name;
    int64_t Size = 0;
    unsigned Attr = 0;
    std::time_t Time = 0;
};

class TFileScan {
public:
    using FoundEvent = std::function<void(const std::string &directory, const TSearchRec &entry)>;
    using SearchEvent = std::function<void()>;
    using BeforeBufferEvent =
        std::function<void(const std::string &file, const std::string &text, const char *buffer,
                           int64_t count, bool caseSense)>;
    using AfterBufferEvent =
        std::function<void(const std::string &file, const std::string &text, const char *buffer,
                           int64_t count, bool caseSense, bool success)>;

    // With a form as owner, CurrInfoLabel is the last label among the form's controls.
    explicit TFileScan(QWidget *owner = nullptr);
    ~TFileScan();

    unsigned DirType = 0;
    unsigned FileType = ftNormal;
    bool IncSubDir = true;
    std::string Directory; // the user's home folder
    bool SearchAllDrives = false; // scans "/"
    std::string FileSpecs = "*.*";
    std::vector<std::string> SearchStrings;
    TSearchStringType SearchStringType = sst_Normal;
    TSearchType SearchType = st_Or;
    bool CaseSense = false;
    int64_t FileSize = 0;
    TFileComp FileSizeComp = fctNone;
    int FileAge = 0;
    TFileComp FileAgeComp = fctNone;
    forms::TLabel *CurrInfoLabel = nullptr;
    bool ShowSize = false, ShowDate = false, ShowAttr = false;
    bool AppendItems = false;
    bool IncDirName = true;
    int MatchLimit = 0;

    FoundEvent OnFoundFile, OnFoundDirectory;
    SearchEvent OnStartSearch, OnEndSearch;
    BeforeBufferEvent OnBeforeBufferScan;
    AfterBufferEvent OnAfterBufferScan;

    std::vector<std::string> Results;

    // True runs one scan to its end; reads false.
    void SetStartScan(bool on);
    bool StartScan() const { return false; }

    // The date range; each setter throws EInvalidStartEndDate for a value out of range.
    int StartYear() const { return startYear_; }
    int StartMonth() const { return startMonth_; }
    int StartDay() const { return startDay_; }
    int EndYear() const { return endYear_; }
    int EndMonth() const { return endMonth_; }
    int EndDay() const { return endDay_; }
    void SetStartYear(int value);
    void SetStartMonth(int value);
    void SetStartDay(int value);
    void SetEndYear(int value);
    void SetEndMonth(int value);
    void SetEndDay(int value);

    // 1 match, 0 no match, -1 the file cannot be opened, -2 a read failed.
    int ContentMatch(const std::string &path);

private:
    // ContentMatch of the file name in the open folder (AT_FDCWD: the working folder); path
    // is what the events are told.
    int ContentMatchAt(int folder, const std::string &name, const std::string &path);
    // False when the match limit ended the scan.
    bool ScanDirectory(std::string directory);
    bool Accepted(const std::string &directory, const TSearchRec &entry, std::time_t reference);
    std::string ResultLine(const std::string &directory, const TSearchRec &entry) const;
    // wanted as compared (upper case without CaseSense) in the block as compared. Occurrences
    // starting before from (the tail carried from the block before, already searched) do not
    // count; the character before from still decides a prefix.
    bool FindInBlock(const std::string &wanted, const char *block, int64_t count,
                     int64_t from) const;

    // A file's block with the tail of the one before, and its upper-case copy; kept between
    // files.
    std::unique_ptr<char[]> buffer_, upper_;
    size_t capacity_ = 0;
    int folderFd_ = -1; // the folder being scanned, for opening its files
    bool fold_ = false; // the block searched as read, compared without letter case
    int startYear_ = 0, startMonth_ = 0, startDay_ = 0;
    int endYear_ = 0, endMonth_ = 0, endDay_ = 0;
};

} // namespace ovdesk
