/*
 * Loads, stores, converts and unpacks packed bitmaps: one byte block holding a 40-byte header,
 * optional masks and colour table, then the pixels, bottom row first. LoadBmpFile brings a file
 * into that form, and StoreBmpFile puts a file header before it. ReformatDib goes through a common
 * form: DecodeColours yields 0x00RRGGBB values, which are packed directly above 8 bits and matched
 * to the palette of MakeDibPalette otherwise. The functions share no state; they agree through
 * DibRowSize, DibColourCount and DibColourTableSize, which fix where the parts of a block begin.
 */
#include "bitmap_utils.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>
#include <unordered_map>

#include <QGuiApplication>

#include "ovforms/application.h"
#include "ovwin/message_box.h"

namespace kestrane {

namespace {

constexpr int32_t kLargestSide = 32768;

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Copies the bytes instead of casting the pointer, because fields and pixels in a block need not
// be aligned for T. The caller must have checked that sizeof(T) bytes are there.
template <typename T> T Read(const uint8_t *p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T> void Put(uint8_t *p, T v) {
    std::memcpy(p, &v, sizeof v);
}

bool ReadAt(std::FILE *f, long offset, void *out, size_t n) {
    return std::fseek(f, offset, SEEK_SET) == 0 && std::fread(out, 1, n, f) == n;
}

// The wait cursor while a conversion runs, when there is an application to show it.
class WaitCursor {
public:
    // The cast gives null when there is no application or only one without a GUI; shown_ then
    // stays false and the destructor leaves the cursor alone. Qt stacks override cursors, so each
    // set needs exactly one restore, which the destructor gives on early returns and exceptions
    // too.
    WaitCursor() : shown_(qobject_cast<QGuiApplication *>(QGuiApplication::instance())) {
        if (shown_)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor() {
        if (shown_)
            QGuiApplication::restoreOverrideCursor();
    }

private:
    bool shown_;
};

bool ValidBitCount(uint32_t bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Run-length coding is tied to one depth each, and masks make sense only where a pixel is a 16-bit
// or 32-bit word. DecodeColours relies on this and does not test the pairs again.
bool CompressionFits(uint32_t bits, uint32_t compression) {
    switch (compression) {
    case BI_RGB:
        return true;
    case BI_RLE8:
        return bits == 8;
    case BI_RLE4:
        return bits == 4;
    case BI_BITFIELDS:
        return bits == 16 || bits == 32;
    default:
        return false;
    }
}

// A header whose picture this library can hold: sides from 1 to 32,768 (no top-down rows),
// a known depth and compression, at most 256 colours.
bool SaneHeader(const BitmapInfoHeader &h) {
    return h.biWidth > 0 && h.biWidth <= kLargestSide && h.biHeight > 0 &&
           h.biHeight <= kLargestSide && ValidBitCount(h.biBitCount) &&
           CompressionFits(h.biBitCount, h.biCompression) && h.biClrUsed <= 256;
}

// The block holds its header, table and image size.
bool BlockComplete(const PackedDib &dib) {
    if (dib.size() < 40)
        return false;
    BitmapInfoHeader h = Read<BitmapInfoHeader>(dib.data());
    if (h.biSize != 40 || !SaneHeader(h))
        return false;
    uint64_t need = 40ull + DibColourTableSize(h);
    uint64_t image = h.biSizeImage ? h.biSizeImage
                                   : uint64_t(DibRowSize(h.biBitCount, h.biWidth)) * h.biHeight;
    // For uncompressed rows the larger of the stated size and the computed one counts, so a header
    // that states too little cannot make DecodeColours read past the block.
    if (h.biCompression == BI_RGB || h.biCompression == BI_BITFIELDS)
        image = std::max<uint64_t>(image, uint64_t(DibRowSize(h.biBitCount, h.biWidth)) *
                                              h.biHeight);
    // The length of run-length data cannot be worked out from the sides, so only header and table
    // are required here; DecodeColours checks the data against the end of the block as it goes.
    return dib.size() >= need + (h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4
                                     ? 0
                                     : image);
}

struct Masks {
    uint32_t red = 0, green = 0, blue = 0;
};

Masks DefaultMasks(uint32_t bits) {
    if (bits == 16)
        return {0x7C00, 0x03E0, 0x001F};
    return {0xFF0000, 0xFF00, 0xFF};
}

// With BI_BITFIELDS the three masks are the 12 bytes right after the header. The block must have
// passed BlockComplete, which counts those bytes through DibColourTableSize.
Masks DibMasks(const PackedDib &dib, const BitmapInfoHeader &h) {
    if (h.biCompression == BI_BITFIELDS)
        return {Read<uint32_t>(dib.data() + 40), Read<uint32_t>(dib.data() + 44),
                Read<uint32_t>(dib.data() + 48)};
    return DefaultMasks(h.biBitCount);
}

// Adding 1 to a solid run of ones carries out of it and leaves no common bit. 0x7C00 shifts down
// to 0x1F, and 0x1F & 0x20 is 0; 0x0500 shifts to 5, and 5 & 6 is 4, so it is refused.
bool UnbrokenRun(uint32_t mask) {
    if (mask == 0)
        return false;
    uint32_t shifted = mask >> std::countr_zero(mask);
    return (shifted & (shifted + 1)) == 0;
}

// A mask cut to its highest 8 set bits, with the shifts that turn its value into a byte.
struct Channel {
    uint32_t mask = 0;
    int low = 0, up = 0;
    uint8_t Of(uint32_t pixel) const { return uint8_t(((pixel & mask) >> low) << up); }
};

// Shorter masks are moved up to the top of the byte with zeros below: five bits give up = 3, so
// full intensity 31 becomes 248, not 255. An empty mask gives 0 for every pixel.
Channel MakeChannel(uint32_t mask) {
    int count = std::popcount(mask);
    while (count > 8) {
        mask &= mask - 1; // clears the lowest set bit
        --count;
    }
    Channel c;
    c.mask = mask;
    c.low = mask ? std::countr_zero(mask) : 0;
    c.up = 8 - count;
    return c;
}

// The table begins after the masks when there are any; DibColourTableSize counts the same 12
// bytes, so the two must change together.
const uint8_t *ColourTable(const PackedDib &dib, const BitmapInfoHeader &h) {
    return dib.data() + 40 + (h.biCompression == BI_BITFIELDS ? 12 : 0);
}

// Every pixel as 0x00RRGGBB, the bottom row first; none when the block is not a whole picture.
std::optional<std::vector<uint32_t>> DecodeColours(const PackedDib &dib) {
    if (!BlockComplete(dib))
        return std::nullopt;
    const BitmapInfoHeader h = DibHeaderInfo(dib);
    const uint32_t w = h.biWidth, ht = h.biHeight, bits = h.biBitCount;
    const uint32_t count = DibColourCount(h);
    const uint8_t *table = ColourTable(dib, h);
    auto entry = [&](uint32_t index) -> uint32_t {
        // A pixel may hold an index beyond a short table; it becomes black instead of reading the
        // pixel data as colours.
        if (index >= count)
            return 0;
        const uint8_t *q = table + index * 4;
        return uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
    };
    // Run-length data may skip pixels or stop early, and whatever it leaves out keeps the colour
    // of entry 0. Without a table this fill is black.
    std::vector<uint32_t> out(size_t(w) * ht, entry(0));
    const uint8_t *bitsStart = dib.data() + 40 + DibColourTableSize(h);
    const uint8_t *end = dib.data() + dib.size();
    if (h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4) {
        const bool four = h.biCompression == BI_RLE4;
        uint32_t x = 0, y = 0;
        const uint8_t *p = bitsStart;
        auto put = [&](uint32_t index) {
            // x goes on counting past the right edge while nothing is stored, so an overlong run
            // is dropped and does not spill into the next row.
            if (x < w && y < ht)
                out[size_t(y) * w + x] = entry(index);
            ++x;
        };
        // Each step takes a pair of bytes. A first byte above 0 is a run length; after a 0 the
        // second byte is an end of row (0), the end of the picture (1), a move (2) or a count of
        // literal indices (3 and up).
        while (p + 1 < end && y < ht) {
            uint8_t n = p[0], v = p[1];
            p += 2;
            if (n > 0) {
                // At 4 bits the value byte holds two indices used in turn, the high half first:
                // the pair 5, 0x12 writes 1, 2, 1, 2, 1.
                for (uint32_t i = 0; i < n; ++i)
                    put(four ? (i % 2 ? v & 0x0F : v >> 4) : v);
            } else if (v == 0) {
                x = 0;
                ++y;
            } else if (v == 1) {
                break;
            } else if (v == 2) {
                if (p + 1 >= end)
                    break;
                x += p[0];
                y += p[1];
                p += 2;
            } else {
                uint32_t bytes = four ? (v + 1u) / 2 : v;
                if (uint64_t(end - p) < bytes)
                    break;
                for (uint32_t i = 0; i < v; ++i)
                    put(four ? (i % 2 ? p[i / 2] & 0x0F : p[i / 2] >> 4) : p[i]);
                // Literal data is padded to an even length: five 4-bit indices take 3 bytes and
                // one of padding. Without the skip every later pair would be read one byte off.
                p += bytes + (bytes % 2);
            }
        }
        return out;
    }
    const uint32_t rowSize = DibRowSize(bits, w);
    Channel red, green, blue;
    if (bits == 16 || bits == 32) {
        Masks m = DibMasks(dib, h);
        // The channels are worked out once here, since the masks hold for the whole picture; the
        // other depths never use them.
        red = MakeChannel(m.red), green = MakeChannel(m.green), blue = MakeChannel(m.blue);
    }
    for (uint32_t y = 0; y < ht; ++y) {
        const uint8_t *row = bitsStart + size_t(y) * rowSize;
        uint32_t *o = out.data() + size_t(y) * w;
        for (uint32_t x = 0; x < w; ++x) {
            switch (bits) {
            case 1:
                // The leftmost pixel of a byte is its highest bit, so pixel 0 is shifted by 7 and
                // pixel 7 by 0.
                o[x] = entry((row[x / 8] >> (7 - x % 8)) & 1);
                break;
            case 4:
                o[x] = entry(x % 2 ? row[x / 2] & 0x0F : row[x / 2] >> 4);
                break;
            case 8:
                o[x] = entry(row[x]);
                break;
            case 24:
                o[x] = uint32_t(row[x * 3 + 2]) << 16 | uint32_t(row[x * 3 + 1]) << 8 | row[x * 3];
                break;
            default: {
                uint32_t pixel =
                    bits == 16 ? Read<uint16_t>(row + x * 2) : Read<uint32_t>(row + x * 4);
                o[x] = uint32_t(red.Of(pixel)) << 16 | uint32_t(green.Of(pixel)) << 8 |
                       blue.Of(pixel);
            }
            }
        }
    }
    return out;
}

uint16_t Colour565(uint32_t rgb) {
    uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

// Counts the pixels in 65,536 bins of 5, 6 and 5 bits and takes the 256 fullest. 0xFF8040 falls
// into bin 0xFC08, which gives back red 0xF8, green 0x80 and blue 0x40; the low bits are lost.
Palette PopularityPalette(const std::vector<uint32_t> &colours) {
    std::vector<uint32_t> counts(65536, 0);
    for (uint32_t rgb : colours) {
        uint32_t &n = counts[Colour565(rgb)];
        // Counts stop at 65,535, so bins fuller than that rank as equal.
        if (n < 65535)
            ++n;
    }
    std::vector<uint32_t> order(65536);
    std::iota(order.begin(), order.end(), 0u);
    // The stable sort settles ties by the lower bin number, which makes the result repeatable. A
    // picture with fewer than 256 filled bins gets the rest from empty ones, starting with the
    // lowest.
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return counts[a] > counts[b]; });
    Palette palette(256);
    for (int i = 0; i < 256; ++i) {
        uint32_t index = order[i];
        palette[i] = {uint8_t((index >> 8) & 0xF8), uint8_t((index >> 3) & 0xFC),
                      uint8_t((index << 3) & 0xF8), 0};
    }
    return palette;
}

// The picture's colours for pixel-based palettes (no table): 16, 24 and 32 bits.
bool ShowMasksMessage() {
    win::MessageBox(forms::ApplicationOwner(),
                    "These DWORD masks look strange!\n\nI'm going to substitute a halftone "
                    "palette.",
                    "Problem?", win::MB_ICONINFORMATION);
    return true;
}

// Finds the palette entry with the smallest squared distance in red, green and blue, and remembers
// the answer for each colour, so the full search runs once per distinct colour. It keeps only a
// reference: the palette must outlive it and stay unchanged, or remembered indices go stale.
class NearestEntry {
public:
    explicit NearestEntry(const Palette &palette) : palette_(palette) {}
    uint8_t Of(uint32_t rgb) {
        auto found = cache_.find(rgb);
        if (found != cache_.end())
            return found->second;
        int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
        long best = -1;
        uint8_t index = 0;
        for (size_t i = 0; i < palette_.size(); ++i) {
            long dr = r - palette_[i].red, dg = g - palette_[i].green, db = b - palette_[i].blue;
            long d = dr * dr + dg * dg + db * db;
            // Only a strictly smaller distance replaces the choice, so of equal entries the first
            // wins; an empty palette gives index 0.
            if (best < 0 || d < best) {
                best = d;
                index = uint8_t(i);
            }
        }
        cache_.emplace(rgb, index);
        return index;
    }

private:
    const Palette &palette_;
    std::unordered_map<uint32_t, uint8_t> cache_;
};

// Run-length rows of indices: encoded runs only, an end of line after each row and the end
// of the picture after the last.
std::vector<uint8_t> EncodeRle(const std::vector<uint8_t> &indices, uint32_t w, uint32_t h,
                               bool four) {
    std::vector<uint8_t> out;
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t *row = indices.data() + size_t(y) * w;
        uint32_t x = 0;
        while (x < w) {
            if (!four) {
                uint32_t n = 1;
                // A run length must fit in one byte, so 300 equal pixels become a run of 255 and
                // one of 45.
                while (x + n < w && n < 255 && row[x + n] == row[x])
                    ++n;
                out.push_back(uint8_t(n));
                out.push_back(row[x]);
                x += n;
            } else {
                // Runs of two alternating indices.
                uint8_t a = row[x], b = x + 1 < w ? row[x + 1] : a;
                uint32_t n = 1;
                // Pixel n must equal a when n is even and b when it is odd. The row 1, 2, 1, 2, 2
                // gives the pairs 4, 0x12 and 1, 0x22. Indices must be below 16, which ReformatDib
                // ensures by cutting the palette first.
                while (x + n < w && n < 255 && row[x + n] == (n % 2 ? b : a))
                    ++n;
                out.push_back(uint8_t(n));
                out.push_back(uint8_t(a << 4 | (b & 0x0F)));
                x += n;
            }
        }
        out.push_back(0);
        // After the last row the end-of-picture mark stands in place of the end of line.
        out.push_back(y + 1 == h ? 1 : 0);
    }
    return out;
}

// Depth 0 means the depth of the source, so a run-length request then passes only if the source
// already has the matching depth. The numbers are the header's own codes: 0 plain, 1 RLE8, 2 RLE4,
// 3 masks.
bool RequestAllowed(uint32_t sourceBits, int bits, int compression) {
    switch (bits) {
    case 0:
        return compression == 0 || (compression == 1 && sourceBits == 8) ||
               (compression == 2 && sourceBits == 4);
    case 1:
    case 24:
        return compression == 0;
    case 4:
        return compression == 0 || compression == 2;
    case 8:
        return compression == 0 || compression == 1;
    case 16:
    case 32:
        return compression == 0 || compression == 3;
    default:
        return false;
    }
}

} // namespace

// Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 is 4
// words, so 16 bytes. The product is formed in 64 bits so that it cannot wrap.
uint32_t DibRowSize(uint32_t bitCount, uint32_t width) {
    return uint32_t((uint64_t(bitCount) * width + 31) / 32 * 4);
}

// A stated count wins at any depth, so a 24-bit picture may carry a table too. A count of 0 means
// the full 2^bits up to 8 bits and no table above.
uint32_t DibColourCount(const BitmapInfoHeader &h) {
    if (h.biClrUsed != 0)
        return h.biClrUsed;
    return h.biBitCount <= 8 ? 1u << h.biBitCount : 0u;
}

// Despite the name, this is the whole distance from the header to the pixels, the 12 bytes of
// masks included.
uint32_t DibColourTableSize(const BitmapInfoHeader &h) {
    uint32_t count = DibColourCount(h) * 4;
    return h.biCompression == BI_BITFIELDS ? count + 12 : count;
}

// Returns a copy with image size and colour count filled in where the block has 0; the block
// itself is not changed. A block shorter than a header gives a default header, so callers that
// need a real one check first.
BitmapInfoHeader DibHeaderInfo(const PackedDib &dib) {
    BitmapInfoHeader h;
    if (dib.size() < 40)
        return h;
    h = Read<BitmapInfoHeader>(dib.data());
    if (h.biSizeImage == 0)
        h.biSizeImage = DibRowSize(h.biBitCount, uint32_t(std::max(h.biWidth, 0))) *
                        uint32_t(std::max(h.biHeight, 0));
    if (h.biClrUsed == 0)
        h.biClrUsed = DibColourCount(h);
    return h;
}

std::optional<PackedDib> LoadBmpFile(const std::string &path) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return std::nullopt;
    std::FILE *f = file.get();
    if (std::fseek(f, 0, SEEK_END) != 0)
        return std::nullopt;
    const long fileSize = std::ftell(f);
    if (fileSize < 0)
        return std::nullopt;
    uint8_t fileHeader[14];
    long start = 0, pixelOffset = -1;
    // The 14-byte file header is optional. Without the letters BM the picture header is expected
    // at offset 0, and the pixels directly after the table.
    if (ReadAt(f, 0, fileHeader, 14) && Read<uint16_t>(fileHeader) == 0x4D42) {
        start = 14;
        pixelOffset = long(Read<uint32_t>(fileHeader + 10));
    }
    uint8_t raw[40];
    if (!ReadAt(f, start, raw, 40))
        return std::nullopt;
    BitmapInfoHeader h;
    const uint32_t headerSize = Read<uint32_t>(raw);
    long position = start + 40;
    // The short 12-byte header has 16-bit sides and no colour count, so a table of full size is
    // assumed for up to 8 bits. From here on both kinds of file share one header form.
    if (headerSize == 12) {
        h.biWidth = Read<uint16_t>(raw + 4);
        h.biHeight = Read<uint16_t>(raw + 6);
        h.biPlanes = Read<uint16_t>(raw + 8);
        h.biBitCount = Read<uint16_t>(raw + 10);
        h.biClrUsed = h.biBitCount <= 8 ? 1u << h.biBitCount : 0u;
        position = start + 12;
    } else if (headerSize == 40) {
        h = Read<BitmapInfoHeader>(raw);
    } else {
        return std::nullopt;
    }
    if (!SaneHeader(h))
        return std::nullopt;
    const uint64_t rowBytes = uint64_t(DibRowSize(h.biBitCount, h.biWidth)) * h.biHeight;
    if (h.biSizeImage == 0)
        h.biSizeImage = uint32_t(rowBytes);
    if (h.biClrUsed == 0)
        h.biClrUsed = DibColourCount(h);
    const bool runLength = h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4;
    // Plain rows need their full size; run-length data may well be smaller.
    if (!runLength && h.biSizeImage < rowBytes)
        return std::nullopt;
    const uint32_t count = h.biClrUsed;
    const uint32_t tableSize = DibColourTableSize(h);
    PackedDib dib;
    try {
        dib.assign(40ull + tableSize + h.biSizeImage, 0);
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
    uint8_t *table = dib.data() + 40;
    if (h.biCompression == BI_BITFIELDS) {
        if (!ReadAt(f, position, table, 12))
            return std::nullopt;
        position += 12;
        table += 12;
    }
    if (headerSize == 12) {
        std::vector<uint8_t> triples(size_t(count) * 3);
        if (count && !ReadAt(f, position, triples.data(), triples.size()))
            return std::nullopt;
        // The short header's table has three bytes per colour. Each is widened to the four-byte
        // entry used in the block, whose last byte is still 0 from the assign above.
        for (uint32_t i = 0; i < count; ++i)
            std::memcpy(table + i * 4, triples.data() + i * 3, 3);
        position += long(count) * 3;
    } else {
        if (count && !ReadAt(f, position, table, size_t(count) * 4))
            return std::nullopt;
        position += long(count) * 4;
    }
    // The offset in the file header overrides the computed position, since a file may have a gap
    // between table and pixels.
    if (pixelOffset >= 0)
        position = pixelOffset;
    if (position < 0 || uint64_t(position) + h.biSizeImage > uint64_t(fileSize))
        return std::nullopt;
    // The block states the 40-byte form and the filled-in sizes whatever the file had, so later
    // readers need to know only one layout.
    h.biSize = 40;
    std::memcpy(dib.data(), &h, 40);
    if (!ReadAt(f, position, dib.data() + 40 + tableSize, h.biSizeImage))
        return std::nullopt;
    return dib;
}

// Returns 1 on success and 0 on failure. Only the header's length is checked; the rest of the
// block is written as it stands. An existing file is emptied on opening, so a failed write does
// not keep its old content.
int StoreBmpFile(const std::string &path, const PackedDib &dib) {
    if (dib.size() < 40)
        return 0;
    File file(std::fopen(path.c_str(), "wb"));
    if (!file)
        return 0;
    const BitmapInfoHeader h = Read<BitmapInfoHeader>(dib.data());
    uint8_t header[14] = {'B', 'M'};
    Put<uint32_t>(header + 2, uint32_t(dib.size() + 14));
    // The offset of the pixels: a 256-colour picture gives 14 + 40 + 1,024 = 1,078.
    Put<uint32_t>(header + 10, 14u + h.biSize + DibColourTableSize(h));
    bool ok = std::fwrite(header, 1, 14, file.get()) == 14 &&
              std::fwrite(dib.data(), 1, dib.size(), file.get()) == dib.size();
    // Buffered data may fail to reach the disk only at closing, so that result counts too. The
    // release hands the file over, so that FileCloser does not close it a second time.
    ok = std::fclose(file.release()) == 0 && ok;
    if (!ok)
        std::remove(path.c_str());
    return ok ? 1 : 0;
}

int StoreBmpAs(const std::string &path, const PackedDib &dib, int bitCount, int compression) {
    const BitmapInfoHeader h = DibHeaderInfo(dib);
    // A block already in the wanted form is written unchanged. So is any block for 0 and 0, even a
    // run-length one, whereas ReformatDib would unpack it for the same request.
    if ((int(h.biBitCount) == bitCount && int(h.biCompression) == compression) ||
        (bitCount == 0 && compression == 0))
        return StoreBmpFile(path, dib);
    WaitCursor wait;
    std::optional<PackedDib> converted = ReformatDib(DuplicateDib(dib), bitCount, compression);
    return converted ? StoreBmpFile(path, *converted) : 0;
}

// The zeroed rows follow the header directly, with no colour table between them.
PackedDib MakeDib(int width, int height, int bitCount) {
    BitmapInfoHeader h;
    h.biWidth = width;
    h.biHeight = height;
    h.biBitCount = uint16_t(bitCount);
    h.biSizeImage = DibRowSize(bitCount, width) * uint32_t(height);
    PackedDib dib(40 + h.biSizeImage, 0);
    std::memcpy(dib.data(), &h, 40);
    return dib;
}

// Returns a new block and leaves the source as it was; a broken block, a pair RequestAllowed
// refuses or a lack of memory gives none.
std::optional<PackedDib> ReformatDib(const PackedDib &dib, int bitCount, int compression) {
    if (!BlockComplete(dib))
        return std::nullopt;
    const BitmapInfoHeader source = DibHeaderInfo(dib);
    if (!RequestAllowed(source.biBitCount, bitCount, compression))
        return std::nullopt;
    const uint32_t bits = bitCount == 0 ? source.biBitCount : uint32_t(bitCount);
    std::optional<std::vector<uint32_t>> colours;
    try {
        colours = DecodeColours(dib);
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
    if (!colours)
        return std::nullopt;
    const uint32_t w = source.biWidth, ht = source.biHeight;
    BitmapInfoHeader h;
    h.biWidth = int32_t(w);
    h.biHeight = int32_t(ht);
    h.biBitCount = uint16_t(bits);
    h.biCompression = uint32_t(compression);
    const uint32_t rowSize = DibRowSize(bits, w);
    try {
        if (bits > 8) {
            h.biSizeImage = rowSize * ht;
            PackedDib out(40 + (compression == 3 ? 12 : 0) + h.biSizeImage, 0);
            // At 16 bits the masks split 5, 6, 5 and are stored only with compression 3. Without
            // masks readers assume 5, 5, 5, so the packing below differs: 0xFF8040 becomes 0xFC08
            // with masks and 0x7E08 without.
            Masks masks = bits == 16 ? Masks{0xF800, 0x07E0, 0x001F} : DefaultMasks(32);
            if (compression == 3) {
                Put<uint32_t>(out.data() + 40, masks.red);
                Put<uint32_t>(out.data() + 44, masks.green);
                Put<uint32_t>(out.data() + 48, masks.blue);
            }
            std::memcpy(out.data(), &h, 40);
            uint8_t *pixels = out.data() + 40 + (compression == 3 ? 12 : 0);
            for (uint32_t y = 0; y < ht; ++y) {
                uint8_t *row = pixels + size_t(y) * rowSize;
                const uint32_t *in = colours->data() + size_t(y) * w;
                for (uint32_t x = 0; x < w; ++x) {
                    const uint32_t c = in[x];
                    if (bits == 24) {
                        row[x * 3] = uint8_t(c);
                        row[x * 3 + 1] = uint8_t(c >> 8);
                        row[x * 3 + 2] = uint8_t(c >> 16);
                    } else if (bits == 32) {
                        Put<uint32_t>(row + x * 4, c & 0xFFFFFF);
                    } else {
                        uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
                        uint16_t v = compression == 3
                                         ? uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3))
                                         : uint16_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
                        Put<uint16_t>(row + x * 2, v);
                    }
                }
            }
            return out;
        }
        std::optional<Palette> palette = MakeDibPalette(dib);
        if (!palette)
            return std::nullopt;
        // A source with a table keeps its own colours in order, cut to what the new depth can
        // index: from 256 colours to 4 bits the first 16 stay, and other pixels go to the nearest
        // of them.
        const size_t entries = std::min<size_t>(palette->size(), size_t(1) << bits);
        palette->resize(entries);
        NearestEntry nearest(*palette);
        std::vector<uint8_t> indices(size_t(w) * ht);
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = nearest.Of((*colours)[i]);
        std::vector<uint8_t> pixels;
        if (compression == 1 || compression == 2) {
            pixels = EncodeRle(indices, w, ht, compression == 2);
        } else {
            pixels.assign(size_t(rowSize) * ht, 0);
            for (uint32_t y = 0; y < ht; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    uint8_t v = indices[size_t(y) * w + x];
                    uint8_t *row = pixels.data() + size_t(y) * rowSize;
                    if (bits == 8)
                        row[x] = v;
                    else if (bits == 4)
                        row[x / 2] |= uint8_t(x % 2 ? v : v << 4);
                    else
                        row[x / 8] |= uint8_t((v & 1) << (7 - x % 8));
                }
        }
        // The size of run-length data is known only after encoding, so the header is completed
        // here, before it is copied into the block.
        h.biSizeImage = uint32_t(pixels.size());
        h.biClrUsed = uint32_t(entries);
        PackedDib out(40 + entries * 4 + pixels.size(), 0);
        std::memcpy(out.data(), &h, 40);
        for (size_t i = 0; i < entries; ++i) {
            uint8_t *q = out.data() + 40 + i * 4;
            q[0] = (*palette)[i].blue;
            q[1] = (*palette)[i].green;
            q[2] = (*palette)[i].red;
        }
        std::memcpy(out.data() + 40 + entries * 4, pixels.data(), pixels.size());
        return out;
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
}

// A table in the block is used as it is. Otherwise the colours are counted, except that a 16-bit
// or 32-bit picture with an empty or broken mask brings up a message and gets the halftone
// palette.
std::optional<Palette> MakeDibPalette(const PackedDib &dib) {
    if (dib.size() < 40 || Read<uint32_t>(dib.data()) == 12 || !BlockComplete(dib))
        return std::nullopt;
    const BitmapInfoHeader h = DibHeaderInfo(dib);
    const uint32_t count = DibColourCount(h);
    if (count != 0)
        return CreatePaletteFromQuads(ColourTable(dib, h), int(count));
    if (h.biBitCount == 16 || h.biBitCount == 32) {
        Masks m = DibMasks(dib, h);
        if (!UnbrokenRun(m.red) || !UnbrokenRun(m.green) || !UnbrokenRun(m.blue)) {
            ShowMasksMessage();
            return HalftonePalette();
        }
    } else if (h.biBitCount != 24) {
        return std::nullopt;
    }
    std::optional<std::vector<uint32_t>> colours = DecodeColours(dib);
    if (!colours)
        return std::nullopt;
    return PopularityPalette(*colours);
}

// Takes only plain 8-bit and 24-bit pictures. The rectangle is counted from the top left and cut
// to the picture; output pixels beyond it are left untouched and the result is still true.
bool DibToRgba(int x0, int y0, int width, int height, const PackedDib &dib, uint8_t *rgba,
               uint8_t alpha) {
    if (!rgba || !BlockComplete(dib))
        return false;
    const BitmapInfoHeader h = DibHeaderInfo(dib);
    if ((h.biBitCount != 8 && h.biBitCount != 24) || h.biCompression != BI_RGB)
        return false;
    if (x0 < 0 || y0 < 0 || width < 0 || height < 0)
        return false;
    const int w = std::min(width, h.biWidth - x0), ht = std::min(height, h.biHeight - y0);
    const uint32_t rowSize = DibRowSize(h.biBitCount, h.biWidth);
    const uint8_t *bits = dib.data() + 40 + DibColourTableSize(h);
    const uint8_t *table = ColourTable(dib, h);
    const uint32_t count = DibColourCount(h);
    for (int i = 0; i < ht; ++i) {
        // Stored rows run upwards while y0 counts from the top. With 10 rows, y0 = 2 and height 3
        // this reads rows 5, 6 and 7, so the output starts with the lowest wanted row.
        const uint8_t *row = bits + size_t(h.biHeight - ht - y0 + i) * rowSize;
        // Output rows stay width pixels apart even when fewer are copied, so the buffer must be
        // laid out for the requested width.
        uint8_t *o = rgba + size_t(i) * width * 4;
        for (int x = 0; x < w; ++x, o += 4) {
            if (h.biBitCount == 24) {
                const uint8_t *p = row + size_t(x0 + x) * 3;
                o[0] = p[2], o[1] = p[1], o[2] = p[0];
            } else {
                uint32_t index = row[x0 + x];
                const uint8_t zero[4] = {0, 0, 0, 0};
                const uint8_t *q = index < count ? table + index * 4 : zero;
                o[0] = q[2], o[1] = q[1], o[2] = q[0];
            }
            o[3] = alpha;
        }
    }
    return true;
}

PackedDib DuplicateDib(const PackedDib &dib) {
    return dib;
}

// Quads are stored blue, green, red and a spare byte, hence the reversed order. A count of 0 or
// less gives an empty palette.
Palette CreatePaletteFromQuads(const uint8_t *quads, int count) {
    Palette palette(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        palette[i] = {quads[i * 4 + 2], quads[i * 4 + 1], quads[i * 4], 0};
    return palette;
}

Palette CreateRGB332Palette() {
    Palette palette(256);
    // Red takes the low three bits of the index, green the next three and blue the top two: 77
    // gives 5, 1 and 1, so red 160, green 32 and blue 64. The brightest entry is 224, 224, 192.
    for (int i = 0; i < 256; ++i)
        palette[i] = {uint8_t(32 * (i % 8)), uint8_t(32 * ((i / 8) % 8)), uint8_t(64 * (i / 64)),
                      0};
    return palette;
}

Palette HalftonePalette() {
    return CreateRGB332Palette();
}

} // namespace kestrane
