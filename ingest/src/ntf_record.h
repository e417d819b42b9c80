// The records of an NTF transfer: characters up to the end-of-record character, at most 80 of
// them, with carriage returns and line feeds skipped wherever they stand.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ingest {

constexpr size_t kNtfRecordLimit = 80;

struct NtfRecord {
    char text[kNtfRecordLimit + 1] = {}; // zero-terminated
    size_t length = 0;
    // Ended by the end-of-record character, not by the limit or the end of the file.
    bool wellFormed = false;

    std::string_view View() const { return {text, length}; }
    bool Is(const char *type) const {
        return length >= 2 && text[0] == type[0] && text[1] == type[1];
    }
    // The continuation mark: '1' when a continuation record follows.
    char Mark() const { return length ? text[length - 1] : '\0'; }
    // The character of column (from 1), or '\0' beyond the record.
    char At(size_t column) const {
        return column >= 1 && column <= length ? text[column - 1] : '\0';
    }
};

class NtfRecordReader {
public:
    // Reads the open descriptor fd from where it stands; the descriptor stays the caller's.
    explicit NtfRecordReader(int fd) : fd_(fd) {}
    // The next count characters whatever they are (line breaks skipped); how many there were.
    size_t ReadCharacters(char *out, size_t count);
    void SetEndOfRecord(char c) { endOfRecord_ = c; }
    // The next record; false when the file has no character left.
    bool Read(NtfRecord *record);

private:
    int Next(); // -1 at the end of the file or after a read error

    int fd_;
    char endOfRecord_ = '%';
    unsigned char buffer_[1024];
    size_t position_ = 0, filled_ = 0;
    bool ended_ = false;
};

} // namespace ingest
