/*
 * Serves a regular file through one buffer whose unread bytes lie between pos_ and end_. Fill
 * moves those bytes to the front and appends what the next read gives, while the line and token
 * readers consume by advancing pos_. A token is a view into that buffer, so it must be used or
 * copied before the next call that may refill it.
 */
#include "text_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ingest {

namespace {

constexpr size_t kBlock = size_t(1) << 20;

inline bool Space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

TextSource::TextSource(const std::string &path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd_);
        fd_ = -1;
    }
    // Fill is asked for more only when at most kTokenLimit bytes are unread, so after the move
    // there is room for at least a block.
    if (fd_ >= 0)
        buffer_.resize(kBlock + kTokenLimit + 1);
}

TextSource::~TextSource() {
    if (fd_ >= 0)
        ::close(fd_);
}

long long TextSource::Size() const {
    struct stat st {};
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

bool TextSource::Fill() {
    if (eof_ || fd_ < 0)
        return false;
    // Keep the unread bytes at the front so that a token cut by the block end stays whole.
    if (pos_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
    }
    if (end_ >= buffer_.size())
        return false;
    for (;;) {
        ssize_t n = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            eof_ = true;
            return false;
        }
        end_ += static_cast<size_t>(n);
        return true;
    }
}

int TextSource::Peek() {
    if (pos_ == end_ && !Fill())
        return -1;
    return static_cast<unsigned char>(buffer_[pos_]);
}

bool TextSource::ReadLine(std::string *line, size_t limit) {
    line->clear();
    // Peeking first tells an empty line, which returns true, from the end of the text.
    int c = Peek();
    if (c < 0)
        return false;
    while (line->size() < limit && (c = Peek()) >= 0) {
        ++pos_;
        if (c == '\n')
            break;
        line->push_back(static_cast<char>(c));
    }
    if (!line->empty() && line->back() == '\r')
        line->pop_back();
    return true;
}

bool TextSource::ReadWholeLine(std::string *line, size_t limit) {
    if (!ReadLine(line, limit))
        return false;
    if (line->size() == limit) {
        int c;
        while ((c = Peek()) >= 0) {
            ++pos_;
            if (c == '\n')
                break;
        }
    }
    return true;
}

void TextSource::SkipSpace() {
    for (;;) {
        while (pos_ < end_ && Space(buffer_[pos_]))
            ++pos_;
        // Stops at a visible character or with pos_ == end_, which NextToken takes as the end.
        if (pos_ < end_ || !Fill())
            return;
    }
}

TextSource::Token TextSource::NextToken(std::string_view *token) {
    SkipSpace();
    if (pos_ == end_)
        return Token::End;
    size_t i = pos_;
    for (;;) {
        while (i < end_ && !Space(buffer_[i]))
            ++i;
        // pos_ still marks the token's start, so another call gives TooLong again.
        if (i - pos_ > kTokenLimit)
            return Token::TooLong;
        if (i < end_)
            break;
        // Fill may shift the token to the front, so only its length survives: pos_ 1000 and i 1010
        // become 0 and 10.
        size_t taken = i - pos_;
        if (!Fill()) {
            i = pos_ + taken;
            break;
        }
        i = pos_ + taken;
    }
    *token = std::string_view(buffer_.data() + pos_, i - pos_);
    pos_ = i;
    return Token::Found;
}

} // namespace ingest
