/*
 * Loads a binary grid file into memory and prepares it for tracing and drawing. A file stream that
 * checks each request against the bytes left and remembers a failure feeds the header reader, then
 * the height reader, which relies on the column and row counts the header has set. InitClassArea
 * then turns the heights into a packed bit mask of the cells that match one class value. The
 * window functions use the same counts to choose cell steps in pixels and the range of columns and
 * rows to draw.
 */
#include "vectorize/net_grid.h"

#include <cmath>
#include <memory>
#include <sys/stat.h>

#include "ovwin/message_box.h"

namespace vectorize {

void VectorizeBuild::NoMemory() {
    win::MessageBox(nullptr, "NEW = NULL ", "Mistake...", win::MB_OK | win::MB_ICONERROR);
}

// ---- fstr ----

bool fstr::open(const char *name, const char *mode, int bufferSize) {
    close();
    failed_ = false;
    if (!name)
        return fail();
    file_ = std::fopen(name, mode);
    if (!file_)
        return fail();
    name_ = name;
    struct stat info {};
    // Regular files alone pass, because the size taken here bounds every later read and skip; a
    // directory or a pipe has no usable length.
    if (fstat(fileno(file_), &info) != 0 || !S_ISREG(info.st_mode)) {
        close();
        return fail();
    }
    size_ = static_cast<long>(info.st_size);
    position_ = 0;
    if (bufferSize < 0)
        std::setvbuf(file_, nullptr, _IONBF, 0);
    else
        std::setvbuf(file_, nullptr, _IOFBF, bufferSize > 0 ? static_cast<size_t>(bufferSize) : 1024);
    return true;
}

void fstr::close() {
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
}

bool fstr::read(void *to, size_t n) {
    if (failed_ || !file_ || static_cast<long>(n) > left())
        return fail();
    if (n > 0 && std::fread(to, 1, n, file_) != n)
        return fail();
    position_ += static_cast<long>(n);
    return true;
}

bool fstr::readI16(int16_t &v) {
    unsigned char b[2];
    if (!read(b, 2))
        return false;
    // Put together low byte first whatever the host order: 0xFF 0xFF gives 65535 and then -1.
    v = static_cast<int16_t>(b[0] | b[1] << 8);
    return true;
}

bool fstr::readF32(float &v) {
    unsigned char b[4];
    if (!read(b, 4))
        return false;
    const uint32_t bits = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                          static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
    std::memcpy(&v, &bits, 4);
    return true;
}

bool fstr::skip(long n) {
    // fseek can report success even past the end of a file, so the length has to be checked here.
    if (failed_ || !file_ || n < 0 || n > left())
        return fail();
    if (std::fseek(file_, n, SEEK_CUR) != 0)
        return fail();
    position_ += n;
    return true;
}

// ---- T_net_parm ----

namespace {

constexpr int kHeaderBytes = 198;

// Reads n 16-bit indices widened into a new list; null on a failed read or allocation.
int32_t *ReadIndexList(fstr &stream, int n) {
    int32_t *list = VectorizeBuild::Allocate<int32_t>(static_cast<size_t>(n > 0 ? n : 1));
    if (!list) {
        VectorizeBuild::NoMemory();
        stream.fail();
        return nullptr;
    }
    for (int i = 0; i < n; ++i) {
        int16_t v = 0;
        if (!stream.readI16(v)) {
            delete[] list;
            return nullptr;
        }
        list[i] = v;
    }
    return list;
}

} // namespace

// Fields go into locals first, and the counts and ranges are taken over after the checks on the
// counts pass. The room test wants two 16-bit lists and a 4-byte blank: 10 bounds need 44 bytes.
void T_net_parm::readHEADER(fstr &stream, int withBounds) {
    char *buffer = VectorizeBuild::Allocate<char>(kTitleSize);
    if (!buffer) {
        VectorizeBuild::NoMemory();
        stream.fail();
        return;
    }
    delete[] title;
    title = buffer;
    int16_t fileCols = 0, fileRows = 0, fileBound = 0;
    float fields[8] = {};
    bool ok = stream.read(title, kTitleSize) && stream.readI16(fileCols) &&
              stream.readI16(fileRows);
    for (float &f : fields)
        ok = ok && stream.readF32(f);
    ok = ok && stream.readI16(fileBound);
    if (!ok)
        return;
    // A count that cannot be, or lists and a blank the file does not hold, make the file one
    // that cannot be read: nothing is allocated from them.
    if (fileCols < 1 || fileRows < 1 || fileBound < 0 || stream.left() < 4L * fileBound + 4) {
        stream.fail();
        return;
    }
    cols = fileCols;
    rows = fileRows;
    dx = fields[0];
    dy = fields[1];
    xmin = fields[2];
    xmax = fields[3];
    ymin = fields[4];
    ymax = fields[5];
    zmin = fields[6];
    zmax = fields[7];
    if (withBounds) {
        // Both lists are read before the old ones are deleted, so a failed read leaves the old
        // pair in place.
        int32_t *rowList = ReadIndexList(stream, fileBound);
        int32_t *colList = rowList ? ReadIndexList(stream, fileBound) : nullptr;
        if (!colList) {
            delete[] rowList;
            return;
        }
        delete[] boundRow;
        delete[] boundCol;
        boundRow = rowList;
        boundCol = colList;
        nBound = fileBound;
        defCSigma();
    } else {
        if (!stream.skip(4L * fileBound))
            return;
        nBound = fileBound;
    }
    stream.readF32(blank);
}

// Dividing instead of multiplying keeps the size check from overflowing: with 1000 bytes left,
// 4-byte elements and 10 columns, 25 rows fit and 26 are refused.
void T_net_parm::readHeight(fstr &stream, int elementSize) {
    if (stream.failed() || elementSize < 1 || elementSize > 4 || cols < 1 || rows < 1 ||
        stream.left() / elementSize / cols < rows) {
        stream.fail();
        return;
    }
    // Rows of an earlier read go; the table ends with a null entry whatever the counts are now.
    if (z) {
        if (ownsRows) {
            for (Cell **row = z; *row; ++row)
                delete[] *row;
            delete[] z;
        }
        z = nullptr;
        ownsRows = true;
    }
    if (!InitHeight()) {
        stream.fail();
        return;
    }
    const size_t rowBytes = static_cast<size_t>(elementSize) * static_cast<size_t>(cols);
    for (int r = 0; r < rows; ++r)
        if (!stream.read(z[r], rowBytes))
            return;
}

// Null comes back both for a failure and for a success with closeAfter set; bytesRead is written
// on success alone and tells them apart. Otherwise the caller owns the returned stream. With what
// = 2, 10 bounds, 50 rows, 100 columns and 4-byte elements the count is 198 + 40 + 20000 = 20238.
fstr *T_net_parm::Read(int what, int closeAfter, int elementSize, long &bytesRead) {
    auto stream = std::make_unique<fstr>();
    if (!fileName || !stream->open(fileName))
        return nullptr;
    readHEADER(*stream, 1);
    long bytes = kHeaderBytes + 4L * nBound;
    if (what == 2 && !stream->failed()) {
        readHeight(*stream, elementSize);
        bytes += static_cast<long>(rows) * cols * elementSize;
    }
    if (stream->failed())
        return nullptr;
    bytesRead = bytes;
    if (closeAfter)
        return nullptr;
    return stream.release();
}

int T_net_parm::Read(int what, int elementSize) {
    fstr stream;
    if (!fileName || !stream.open(fileName))
        return -1;
    readHEADER(stream, 1);
    if (what == 2 && !stream.failed())
        readHeight(stream, elementSize);
    return stream.failed() ? -1 : 0;
}

// The bits run on from row to row, the layout BitMask reads: with 10 columns, row 1, column 2 is k
// = 12, bit 0x08 of byte 1. Each visited cell's bit is either set or cleared, so nothing of an
// earlier class value stays behind in it.
void T_net_parm::InitClassArea(double classValue) {
    if (!bitArea) {
        const int size = std::max(BitAreaSize(), 1);
        bitArea = VectorizeBuild::Allocate<uint8_t>(static_cast<size_t>(size));
        if (!bitArea) {
            VectorizeBuild::NoMemory();
            return;
        }
        std::memset(bitArea, 0, static_cast<size_t>(size));
    }
    if (!z)
        return;
    int64_t k = 0;
    for (int r = 0; r < rows && z[r]; ++r) {
        for (int c = 0; c < cols; ++c, ++k) {
            const uint8_t bit = static_cast<uint8_t>(0x80u >> (k & 7));
            const double v = z[r][c];
            // Equal, or unordered (a NaN on either side), sets the bit.
            if (!(v < classValue) && !(v > classValue))
                bitArea[k >> 3] |= bit;
            else
                bitArea[k >> 3] &= static_cast<uint8_t>(~bit);
        }
    }
}

void T_net_parm::SetDefaultSteps(T_gw_parm &window) {
    const double scaleX = window.width / ((cols - 1) * static_cast<double>(dx));
    const float scaleY = static_cast<float>(window.height) / ((rows - 1) * dy);
    // The smaller scale lets the whole grid fit: 101 columns in 800 pixels give 8, 51 rows in 300
    // give 6, so with dx and dy of 1 both steps become 6.
    double scale = std::min(scaleX, static_cast<double>(scaleY));
    // round: add 0.5 and truncate.
    auto round = [](double v) { return ovnumerics_detail::TruncToInt(v + 0.5); };
    if (window.stepX == 0 && window.stepY == 0) {
        window.stepX = round(dx * scale);
        if (window.stepX < 3) {
            window.stepX = 3;
            scale = 3.0 / dx;
        }
        window.stepY = round(scale * dy);
        if (window.stepY < 3) {
            window.stepX = round(3.0 / dy * dx);
            window.stepY = 3;
        }
        window.mode = 2;
    }
    if (window.stepX > 0)
        window.shownCols = window.width / window.stepX;
    if (window.stepY > 0)
        window.shownRows = window.height / window.stepY;
    // Moves the window back so that it ends on the last column: 100 columns with 40 shown start at
    // 100 - 40 - 1 = 59, and 59 + 40 = 99.
    if (window.firstCol + window.shownCols > cols - 1)
        window.firstCol = cols > window.shownCols ? cols - window.shownCols - 1 : 0;
    if (window.firstRow + window.shownRows > rows - 1)
        window.firstRow = rows > window.shownRows ? rows - window.shownRows - 1 : 0;
}

// The extra 1 takes in a partly shown cell at the far edge, and the results stop at the last
// index. With step 6, firstCol 10 and pixels 13 to 50, columns 12 to 19 come out.
void T_net_parm::FindIndexLimits(T_gw_parm &window, RECT *rectangle, int &firstCol,
                                 int &firstRow, int &lastCol, int &lastRow) {
    const int stepX = window.stepX > 0 ? window.stepX : 1;
    const int stepY = window.stepY > 0 ? window.stepY : 1;
    const int left = rectangle ? rectangle->left : 0;
    const int top = rectangle ? rectangle->top : 0;
    const int right = rectangle ? rectangle->right / stepX : window.shownCols;
    const int bottom = rectangle ? rectangle->bottom / stepY : window.shownRows;
    firstCol = std::min(left / stepX + window.firstCol, cols - 1);
    firstRow = std::min(top / stepY + window.firstRow, rows - 1);
    lastCol = std::min(right + window.firstCol + 1, cols - 1);
    lastRow = std::min(bottom + window.firstRow + 1, rows - 1);
}

} // namespace vectorize
