// An input text read in large blocks, as lines of bounded length or as tokens separated by
// white space.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ingest {

class TextSource {
public:
    // Opens path for reading; Valid() tells whether that worked.
    explicit TextSource(const std::string &path);
    ~TextSource();
    TextSource(const TextSource &) = delete;
    TextSource &operator=(const TextSource &) = delete;

    bool Valid() const { return fd_ >= 0; }
    // The file's size in bytes, or -1.
    long long Size() const;

    // The next line without its line end, at most limit characters: a longer line is cut there
    // and its rest is the next line. false at the end of the text.
    bool ReadLine(std::string *line, size_t limit);
    // The rest of the current line is skipped beyond limit characters.
    bool ReadWholeLine(std::string *line, size_t limit);

    enum class Token { Found, End, TooLong };
    // The next run of characters other than white space. A token of more than kTokenLimit
    // characters is not taken.
    Token NextToken(std::string_view *token);
    // Skips white space, line ends included.
    void SkipSpace();

    static constexpr size_t kTokenLimit = 512;

private:
    bool Fill(); // more bytes after end_; false at the end of the file or on an error
    int Peek();  // the next byte or -1
    int fd_ = -1;
    std::vector<char> buffer_;
    size_t pos_ = 0, end_ = 0;
    bool eof_ = false;
};

} // namespace ingest
