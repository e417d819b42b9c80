// Vectorize's own build of the in-memory grid classes: f32 frame, z range, steps, blank and
// cells. Beside the shared members it reads the old binary grid file of these classes
// (TNetFile), turns one class value into the one-bit-per-cell mask that Vectorize traces, and
// fits a grid into a display window.
//
// TNetFile, little-endian, no signature: char[156] title; i16 cols, rows; f32 dx, dy, xmin,
// xmax, ymin, ymax, zmin, zmax; i16 nBound; i16[nBound] row indices; i16[nBound] column
// indices; f32 blank (198 + 4 nBound bytes so far); then rows x cols cells of the element size
// the caller names, row after row.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "ovnumerics/net.h"

#define OV_VECTORIZE_MEMBER __attribute__((visibility("default")))

namespace vectorize {

struct VectorizeBuild : NetBuildDefaults {
    using Frame = float;
    using ZRange = float;
    using Step = float;
    using Cell = float;
    using Blank = float;
    static constexpr bool kInitSetsBlank = false;
    static constexpr Blank kInitBlank = 0.0f;
    static constexpr ZRange kMinZStart = 1e20f;
    static constexpr ZRange kMaxZStart = -1e20f;
    // Shows "NEW = NULL " captioned "Mistake..." with the error icon and no owner.
    OV_VECTORIZE_MEMBER static void NoMemory();
};

// A rectangle of window pixels.
struct RECT {
    int32_t left, top, right, bottom;
};

// Display window parameters, all in pixels or cells.
struct T_gw_parm {
    int32_t mode;      // set to 2 when default steps are chosen
    int32_t width, height;
    int32_t stepX, stepY; // pixels per cell
    int32_t firstCol, firstRow;
    int32_t shownCols, shownRows;
};

// The buffered binary input of the reader. A read that would pass the end of the file fails,
// reads nothing and leaves the stream failed; every later read fails too.
class OV_VECTORIZE_MEMBER fstr {
public:
    // bufferSize: the stream buffer in bytes; 0 takes 1024, a negative size reads unbuffered.
    bool open(const char *name, const char *mode = "rb", int bufferSize = 0);
    void close();
    ~fstr() { close(); }

    bool read(void *to, size_t n);
    bool readI16(int16_t &v);
    bool readF32(float &v);
    bool skip(long n);
    // Bytes from the current position to the end of the file.
    long left() const { return size_ - position_; }
    bool failed() const { return failed_; }
    bool fail() {
        failed_ = true;
        return false;
    }
    const std::string &name() const { return name_; }

private:
    FILE *file_ = nullptr;
    std::string name_;
    long size_ = 0;
    long position_ = 0;
    bool failed_ = false;
};

class T_net_parm : public NetParm<VectorizeBuild> {
public:
    using NetParm<VectorizeBuild>::FindIndexLimits;

    // Reads the header; withBounds 0 skips the boundary lists. A header whose counts cannot be
    // (cols or rows below 1, nBound below 0) or that the file is too short for fails the
    // stream.
    OV_VECTORIZE_MEMBER void readHEADER(fstr &stream, int withBounds);
    // Allocates the rows and reads elementSize x cols bytes into the start of each row buffer
    // (cols cells of 4 bytes). Fails the stream when the file holds fewer cells.
    OV_VECTORIZE_MEMBER void readHeight(fstr &stream, int elementSize);
    // Opens the file named by fileName; what 2 reads the header and the cells, any other value
    // the header with its lists. 0 read, -1 the file cannot be opened or read.
    OV_VECTORIZE_MEMBER int Read(int what, int elementSize);
    // As above; bytesRead becomes 198 + 4 nBound, plus rows x cols x elementSize when the cells
    // were read. closeAfter 0 returns the open stream after what was read (the caller closes
    // and deletes it); otherwise the stream is closed and null returned, as on any failure.
    OV_VECTORIZE_MEMBER fstr *Read(int what, int closeAfter, int elementSize, long &bytesRead);
    // The mask bit of every cell equal to classValue (or unordered with it) is set, the others
    // cleared; the mask is allocated when absent.
    OV_VECTORIZE_MEMBER void InitClassArea(double classValue);
    OV_VECTORIZE_MEMBER void SetDefaultSteps(T_gw_parm &window);
    // The cells a window rectangle (the whole window when null) shows.
    OV_VECTORIZE_MEMBER void FindIndexLimits(T_gw_parm &window, RECT *rectangle, int &firstCol,
                                             int &firstRow, int &lastCol, int &lastRow);
};

} // namespace vectorize
