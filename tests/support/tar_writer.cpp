/*
 * Builds tar archives in memory and compresses bytes to gzip. TarArchive appends a header block
 * for each member, then a regular file's data padded to whole blocks, and Header computes its
 * checksum once the other fields are in place. Gzip is independent of the tar code and works on
 * any bytes.
 */
#include "tar_writer.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace ovtest {

namespace {

constexpr size_t kBlock = 512;

// Zero-padded octal digits with a terminating zero in the last byte: 0644 in a field of 8 becomes
// 0000644.
void Octal(char *field, size_t width, unsigned long long value) {
    std::snprintf(field, width, "%0*llo", int(width - 1), value);
}

std::string Header(const std::string &name, size_t size, char type, const std::string &link,
                   const std::string &prefix) {
    char h[kBlock] = {};
    std::memcpy(h, name.data(), std::min<size_t>(name.size(), 100));
    Octal(h + 100, 8, type == '5' ? 0755 : 0644);
    Octal(h + 108, 8, 0);
    Octal(h + 116, 8, 0);
    Octal(h + 124, 12, size);
    // A fixed time makes equal members give equal bytes on each run.
    Octal(h + 136, 12, 1700000000);
    // The checksum is defined with its own field read as spaces, so they must be there before the
    // sum is taken.
    std::memset(h + 148, ' ', 8);
    h[156] = type;
    std::memcpy(h + 157, link.data(), std::min<size_t>(link.size(), 100));
    // The literal is split so that the digits after the zero byte are not read as part of the
    // octal escape.
    std::memcpy(h + 257, "ustar\0" "00", 8);
    std::memcpy(h + 345, prefix.data(), std::min<size_t>(prefix.size(), 155));
    unsigned sum = 0;
    for (unsigned char c : h)
        sum += c;
    // Six digits and a zero fill seven bytes, and the eighth keeps its space. The largest possible
    // sum, 512 * 255, is 377000 in octal and fits.
    std::snprintf(h + 148, 8, "%06o", sum);
    return std::string(h, kBlock);
}

std::string Padded(const std::string &data) {
    // One byte gets 511 zeros; the outer remainder keeps 512 bytes from gaining an extra block.
    return data + std::string((kBlock - data.size() % kBlock) % kBlock, '\0');
}

} // namespace

std::string TarArchive(const std::vector<TarMember> &members) {
    std::string tar;
    for (const TarMember &m : members) {
        if (m.name.size() > 100) {
            tar += Header("././@LongLink", m.name.size() + 1, 'L', "", "");
            tar += Padded(m.name + '\0');
        }
        // Other types are written without data, so their size must be 0 for a reader to find the
        // next header.
        tar += Header(m.name, m.type == '0' ? m.data.size() : 0, m.type, m.linkName, m.prefix);
        if (m.type == '0')
            tar += Padded(m.data);
    }
    return tar + std::string(2 * kBlock, '\0');
}

std::string Gzip(const std::string &bytes) {
    z_stream z{};
    // Adding 16 to the 15 window bits asks zlib for a gzip wrapper instead of its own.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // The single deflate call below can finish only if the output has room for everything, hence
    // the bound.
    std::string out(deflateBound(&z, uLong(bytes.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
    z.avail_in = uInt(bytes.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    const int done = deflate(&z, Z_FINISH);
    deflateEnd(&z);
    if (done != Z_STREAM_END)
        throw std::runtime_error("deflate");
    out.resize(z.total_out);
    return out;
}

} // namespace ovtest
