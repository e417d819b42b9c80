// The logical records of a USGS DEM file. A record ends after 1024 characters, at a carriage
// return or line feed (which is consumed), or at the end of the file; trailing white space is
// cut and records left empty are skipped, so files with one record per line, with no line
// breaks and with blank lines between records read alike.
#pragma once
#include <cstddef>
#include <cstdint>

namespace ingest {

constexpr size_t kDemRecordLength = 1024;

class DemRecordReader {
public:
    // Reads the open descriptor fd from where it stands; the descriptor stays the caller's.
    explicit DemRecordReader(int fd) : fd_(fd) {}
    // The next record into buffer (room for capacity + 1 characters; capacity is at most
    // 1024), zero-terminated: its length, 0 at the end of the file or after a read error.
    size_t ReadDemRecord(char *buffer, size_t capacity);
    // A read of the file failed (the records so far stand).
    bool Failed() const { return failed_; }

private:
    // The next byte, or -1 at the end of the file.
    int Next();
    int Peek();

    int fd_;
    unsigned char buffer_[4096];
    size_t position_ = 0, filled_ = 0;
    bool failed_ = false;
};

} // namespace ingest
