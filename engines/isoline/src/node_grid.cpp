/*
 * Turns the cell codes of a numeric grid file into the heights the tracer walks. ReadNodeGrid
 * checks the header and the file's length first, then sets the geometry and the kept levels, which
 * the decoding needs, and only then allocates the nodes. Pool jobs decode bands of rows, sharing
 * the file descriptor and the node array but writing separate rows. A flag per slot carries a
 * failed read to the ordered step, which turns it into the result code. On failure the output may
 * be partly filled.
 */
#include "node_grid.h"

#include "ovwin/row_pool.h"

#include <unistd.h>

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace isoline {
namespace {

constexpr size_t kHeaderSize = 1024;
constexpr size_t kCoordSysOffset = 256;
constexpr size_t kCoordSysCapacity = 255;
constexpr size_t kDataKindOffset = 1023;
constexpr uint8_t kCodes16 = 0;
constexpr uint8_t kCodes32 = 1;
// Code 0 is null, 1 is zmin and 4294967295 is zmax, which leaves this many steps between the two.
constexpr double kSteps32 = 4294967294.0;
// Rows a pool job reads and decodes.
constexpr uint32_t kBandRows = 64;

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Fields lie at odd offsets such as 9 and 13, so the bytes are copied out rather than read through
// a cast pointer. They are taken in the machine's own byte order.
template <typename T> T Field(const unsigned char *header, size_t offset) {
    T value;
    std::memcpy(&value, header + offset, sizeof value);
    return value;
}

// Leaves the file position at the end; the cells are read by explicit offset afterwards, so
// nothing has to seek back.
int64_t FileLength(std::FILE *f) {
    if (std::fseek(f, 0, SEEK_END) != 0)
        return -1;
    const long length = std::ftell(f);
    return length < 0 ? -1 : static_cast<int64_t>(length);
}

std::string ClauseOf(const unsigned char *header) {
    const char *text = reinterpret_cast<const char *>(header + kCoordSysOffset);
    size_t n = 0;
    while (n < kCoordSysCapacity && text[n] != '\0' && text[n] != '\r' && text[n] != '\n')
        ++n;
    return std::string(text, n);
}

} // namespace

ApiErrorCode ReadNodeGrid(const char *path, const std::vector<float> &levelValues, LevelRule rule,
                          const TracerCodes &codes, GridRead *out) {
    if (!path)
        return codes.gridOpen;
    File file(std::fopen(path, "rb"));
    if (!file)
        return codes.gridOpen;

    unsigned char header[kHeaderSize] = {};
    const size_t got = std::fread(header, 1, kHeaderSize, file.get());
    if (got < 5 || std::memcmp(header, "DOZE1", 5) != 0)
        return codes.notGrid;
    // A classified grid begins "DOZE8" and is refused above; the cells must be codes of a
    // width this reader decodes.
    if (got < kHeaderSize)
        return codes.notGrid;
    // The kind is the header's last byte, so it can be looked at only once a full header is known
    // to be there.
    const uint8_t kind = header[kDataKindOffset];
    if (kind != kCodes16 && kind != kCodes32)
        return codes.notGrid;
    const size_t bytesPerCell = kind == kCodes16 ? 2 : 4;

    const uint16_t ncols = Field<uint16_t>(header, 9);
    const uint16_t nrows = Field<uint16_t>(header, 11);
    const double xmin = Field<double>(header, 13);
    const double xmax = Field<double>(header, 21);
    const double ymin = Field<double>(header, 29);
    const float zmin = Field<float>(header, 53);
    const float zmax = Field<float>(header, 57);
    if (ncols < 2 || nrows < 2)
        return codes.notGrid;
    // Spacing between nodes, not cell edges: 10 columns from 0 to 90 give 90 / 9 = 10. At least
    // two columns keep the divisor above zero. The same spacing serves for y, so no ymax is read.
    const double cs = (xmax - xmin) / (ncols - 1);
    if (!std::isfinite(xmin) || !std::isfinite(ymin) || !std::isfinite(cs) || !(cs > 0) ||
        !std::isfinite(zmin) || !std::isfinite(zmax))
        return codes.notGrid;
    const size_t rowBytes = size_t{ncols} * bytesPerCell;
    const int64_t length = FileLength(file.get());
    if (length < 0 || static_cast<uint64_t>(length) < kHeaderSize + rowBytes * nrows)
        return codes.notGrid;

    NodeGrid &g = out->grid;
    g.width = ncols + 2;
    g.height = nrows + 2;
    g.cellSize = cs;
    g.x0 = xmin - cs;
    g.y0 = ymin - cs;
    g.zmin = zmin;
    g.zmax = zmax;
    // Works out as zmin - 99 * (zmax - zmin), hence below zmin whenever zmax is greater: 10 and 20
    // give (10 - 19.8) * 100 = -980.
    g.pad = (zmin - 0.99f * zmax) * 100.0f;
    out->coordSys = ClauseOf(header);
    out->levels = LevelList::Keep(levelValues, zmin, zmax, rule);

    // The border rows here, every other row whole (its border nodes and nulls at the pad) by
    // the thread that decodes it.
    const size_t width = static_cast<size_t>(g.width);
    try {
        // The allocator leaves new nodes unset, so the two fills below and the decoded rows must
        // between them write each node.
        g.z.resize(width * static_cast<size_t>(g.height));
    } catch (const std::bad_alloc &) {
        return codes.gridMemory;
    }
    std::fill(g.z.begin(), g.z.begin() + static_cast<std::ptrdiff_t>(width), g.pad);
    std::fill(g.z.end() - static_cast<std::ptrdiff_t>(width), g.z.end(), g.pad);

    // Bands of rows read by position and decoded on the row pool; the first band that cannot
    // be read whole, in row order, gives the code a read row by row gives.
    const float s = 65534.0f / (zmax - zmin);
    const double step32 = (static_cast<double>(zmax) - zmin) / kSteps32;
    const LevelList &levels = out->levels;
    const int fd = fileno(file.get());
    const unsigned threads = win::RowThreads();
    // Rounded up: 130 rows make 3 bands, the last with 2 rows.
    const uint32_t bands = (nrows + kBandRows - 1) / kBandRows;
    std::vector<std::vector<unsigned char>> buffers(threads);
    // A byte per slot lets jobs set their flags at the same time; vector<bool> would pack several
    // into one word.
    std::vector<uint8_t> unread(win::RowSlots(threads), 0);
    bool memory = false;
    try {
        for (std::vector<unsigned char> &b : buffers)
            b.resize(rowBytes * std::min<size_t>(kBandRows, nrows));
    } catch (const std::bad_alloc &) {
        memory = true;
    }
    if (memory)
        return codes.gridMemory;
    ApiErrorCode result = 0;
    win::RunRows(
        bands, threads,
        [&](uint32_t band, unsigned slot, unsigned worker) {
            const uint32_t first = band * kBandRows;
            const uint32_t count = std::min<uint32_t>(kBandRows, nrows - first);
            unsigned char *bytes = buffers[worker].data();
            const size_t wanted = rowBytes * count;
            size_t got = 0;
            // pread can deliver less than asked, so it goes on from where it stopped; an error or
            // the file's end leaves the band short. It does not use the shared file position, so
            // jobs can read at once.
            while (got < wanted) {
                const ssize_t n = pread(fd, bytes + got, wanted - got,
                                        static_cast<off_t>(kHeaderSize + rowBytes * first + got));
                if (n <= 0)
                    break;
                got += static_cast<size_t>(n);
            }
            unread[slot] = got < wanted;
            if (unread[slot])
                return;
            for (uint32_t k = first; k < first + count; ++k) {
                const unsigned char *row = bytes + rowBytes * (k - first);
                // File rows run north to south and grid rows south to north: file row 0 lands on
                // grid row nrows, just inside the border, and the last file row on grid row 1. The
                // + 1 skips the west border node.
                float *nodes = &g.z[static_cast<size_t>(nrows - k) * width + 1];
                nodes[-1] = g.pad;
                nodes[ncols] = g.pad;
                for (uint16_t j = 0; j < ncols; ++j) {
                    float v;
                    if (bytesPerCell == 2) {
                        uint16_t code;
                        std::memcpy(&code, &row[size_t{j} * 2], 2);
                        if (code == 0) {
                            nodes[j] = g.pad;
                            continue;
                        }
                        // Code 1 is zmin and 65535 is zmax: for a range of 0 to 100, s is 655.34
                        // and code 32768 gives 32767 / 655.34 = 50.
                        v = zmin + static_cast<float>(code - 1) / s;
                    } else {
                        uint32_t code;
                        std::memcpy(&code, &row[size_t{j} * 4], 4);
                        if (code == 0) {
                            nodes[j] = g.pad;
                            continue;
                        }
                        v = static_cast<float>(zmin + (code - 1.0) * step32);
                    }
                    // Only real heights are pushed off the levels; null nodes skip this, as the
                    // pad is compared exactly.
                    nodes[j] = levels.PushOff(v);
                }
            }
        },
        [&](uint32_t, unsigned slot) {
            if (unread[slot])
                result = codes.notGrid;
            return result == 0;
        });
    if (result)
        return result;
    return 0;
}

} // namespace isoline
