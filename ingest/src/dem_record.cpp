/*
 * Cuts the byte stream of a descriptor into text records. ReadDemRecord takes bytes from Next,
 * which steps past what Peek shows, and Peek refills the shared buffer when it is used up. After a
 * read error no further read is tried.
 */
#include "dem_record.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace ingest {

int DemRecordReader::Peek() {
    if (position_ == filled_) {
        if (failed_)
            return -1;
        ssize_t n;
        // A read interrupted by a signal is repeated, not taken as a failure.
        do
            n = ::read(fd_, buffer_, sizeof buffer_);
        while (n < 0 && errno == EINTR);
        if (n < 0)
            failed_ = true;
        position_ = 0;
        filled_ = n > 0 ? size_t(n) : 0;
        if (filled_ == 0)
            return -1;
    }
    return buffer_[position_];
}

int DemRecordReader::Next() {
    const int c = Peek();
    if (c >= 0)
        ++position_;
    return c;
}

size_t DemRecordReader::ReadDemRecord(char *buffer, size_t capacity) {
    capacity = std::min(capacity, kDemRecordLength);
    for (;;) {
        size_t n = 0;
        bool ended = false; // by a line break or the end of the file
        while (n < capacity) {
            const int c = Next();
            if (c < 0 || c == '\r' || c == '\n') {
                ended = c < 0;
                break;
            }
            buffer[n++] = char(c);
        }
        while (n > 0 && std::isspace(static_cast<unsigned char>(buffer[n - 1])))
            --n;
        buffer[n] = '\0';
        if (n > 0)
            return n;
        // A line break after a full-length record leaves an empty one, which the loop skips.
        if (ended)
            return 0;
    }
}

} // namespace ingest
