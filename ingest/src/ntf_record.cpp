/*
 * Cuts a byte stream into records. Next refills the buffer and drops line breaks; ReadCharacters
 * and Read both draw on it, so a start of fixed length and the records after it share one
 * position.
 */
#include "ntf_record.h"

#include <unistd.h>

#include <cerrno>

namespace ingest {

int NtfRecordReader::Next() {
    for (;;) {
        if (position_ == filled_) {
            if (ended_)
                return -1;
            ssize_t n;
            do
                n = ::read(fd_, buffer_, sizeof buffer_);
            while (n < 0 && errno == EINTR);
            position_ = 0;
            filled_ = n > 0 ? size_t(n) : 0;
            // A read error ends the stream just as the end of the file does.
            if (filled_ == 0) {
                ended_ = true;
                return -1;
            }
        }
        const int c = buffer_[position_++];
        if (c != '\r' && c != '\n')
            return c;
    }
}

size_t NtfRecordReader::ReadCharacters(char *out, size_t count) {
    size_t n = 0;
    for (int c; n < count && (c = Next()) >= 0;)
        out[n++] = char(c);
    return n;
}

bool NtfRecordReader::Read(NtfRecord *record) {
    record->length = 0;
    record->wellFormed = false;
    record->text[0] = '\0';
    bool any = false;
    // The longest well-formed record has 79 characters, its end mark being the 80th; after 80 the
    // loop stops without looking for one.
    while (record->length < kNtfRecordLimit) {
        const int c = Next();
        if (c < 0)
            break;
        any = true;
        if (char(c) == endOfRecord_) {
            record->wellFormed = true;
            break;
        }
        record->text[record->length++] = char(c);
    }
    record->text[record->length] = '\0';
    return any;
}

} // namespace ingest
