/*
 * Walks a tar file from header to header without unpacking it, and gives a single yes or no for
 * the whole archive. The loop in TarMembersAreSafe advances by one 512-byte header plus the padded
 * data behind it. ChecksumHolds and Octal vet a header before its type or name is used. A GNU
 * long-name entry is not counted as a member: its text is held over and names the header that
 * follows.
 */
#include "tar_check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace ingest {

namespace {

constexpr size_t kBlock = 512;
constexpr uint64_t kMaxLongName = 4096;

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};

// An octal number field as tar writes it: blanks, digits, then blanks or NULs. Base-256
// sizes (GNU's form for files of 8 GB and more) are refused.
bool Octal(const char *field, size_t width, uint64_t *value) {
    size_t i = 0;
    while (i < width && field[i] == ' ')
        ++i;
    uint64_t v = 0;
    bool any = false;
    for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i) {
        v = v * 8 + uint64_t(field[i] - '0');
        any = true;
    }
    for (; i < width; ++i)
        if (field[i] != ' ' && field[i] != '\0')
            return false;
    *value = v;
    return any;
}

// The sum covers all 512 header bytes, with the eight checksum bytes counted as blanks. Either
// reading of the bytes is accepted because some tars summed signed characters: a byte 0xE9 adds
// 233 to one sum and -23 to the other.
bool ChecksumHolds(const unsigned char *h) {
    uint64_t stored;
    if (!Octal(reinterpret_cast<const char *>(h) + 148, 8, &stored))
        return false;
    uint64_t unsignedSum = 0;
    int64_t signedSum = 0;
    for (size_t i = 0; i < kBlock; ++i) {
        const unsigned char c = (i >= 148 && i < 156) ? ' ' : h[i];
        unsignedSum += c;
        signedSum += static_cast<signed char>(c);
    }
    return stored == unsignedSum || int64_t(stored) == signedSum;
}

// A name that fills its field has no closing NUL, so the width bounds the search.
std::string Field(const unsigned char *h, size_t at, size_t width) {
    const char *text = reinterpret_cast<const char *>(h) + at;
    return std::string(text, strnlen(text, width));
}

bool NameIsSafe(const std::string &name) {
    if (name.empty() || name[0] == '/')
        return false;
    size_t start = 0;
    // The bound includes name.size() so that the last component is tested even when it is empty:
    // "a/" gives "a", then "", and stops at start 3.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        if (std::string_view(name).substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// Rounds up to whole blocks: 0 stays 0, 1 becomes 512 and 513 becomes 1024.
uint64_t Padded(uint64_t size) { return (size + kBlock - 1) / kBlock * kBlock; }

} // namespace

bool TarMembersAreSafe(const std::string &path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0)
        return false;
    const long end = std::ftell(file.get());
    if (end < 0)
        return false;
    const uint64_t size = uint64_t(end);
    uint64_t at = 0;
    std::string longName;
    // True between a long-name entry and the header it names; an archive that ends in this state
    // is refused.
    bool haveLongName = false;
    size_t members = 0;
    unsigned char h[kBlock];
    for (;;) {
        // tar stops at the first zero block, or at the end of the file on a block boundary.
        if (at == size)
            return !haveLongName;
        if (size - at < kBlock || std::fseek(file.get(), long(at), SEEK_SET) != 0 ||
            std::fread(h, 1, kBlock, file.get()) != kBlock)
            return false;
        if (std::all_of(h, h + kBlock, [](unsigned char c) { return c == 0; }))
            return !haveLongName;
        uint64_t dataSize;
        if (!ChecksumHolds(h) || !Octal(reinterpret_cast<const char *>(h) + 124, 12, &dataSize))
            return false;
        // A whole header block is known to remain here, so the subtraction cannot wrap. The
        // padding must be present too: 100 bytes of data with only 300 left in the file fail.
        if (dataSize > size - at - kBlock || Padded(dataSize) > size - at - kBlock)
            return false;
        const char type = char(h[156]);
        if (type == 'L') {
            if (dataSize > kMaxLongName)
                return false;
            longName.assign(dataSize, '\0');
            if (std::fread(longName.data(), 1, dataSize, file.get()) != dataSize)
                return false;
            // The stored size may count a closing NUL, so the name is cut at the first one.
            longName.resize(strnlen(longName.c_str(), longName.size()));
            haveLongName = true;
            at += kBlock + Padded(dataSize);
            continue;
        }
        std::string name;
        if (haveLongName) {
            name = longName;
        } else {
            name = Field(h, 0, 100);
            // Only the POSIX form has a prefix field; GNU's keeps times there.
            if (std::memcmp(h + 257, "ustar\0", 6) == 0) {
                const std::string prefix = Field(h, 345, 155);
                if (!prefix.empty())
                    name = prefix + "/" + name;
            }
        }
        haveLongName = false;
        const bool regular = type == '0' || type == '\0' || type == '7';
        const bool folder = type == '5';
        // This also rules out an empty name, which name.back() below relies on.
        if (!NameIsSafe(name) || ++members > kMaxTarMembers)
            return false;
        // A regular member named like a folder would be unpacked as one; a folder with data
        // would be read differently by other tars.
        if (!(regular || folder) || (regular && name.back() == '/') || (folder && dataSize != 0))
            return false;
        at += kBlock + Padded(dataSize);
    }
}

} // namespace ingest
