// ArrangeData and DeleteTable: a PointFile into a TTable.
#include "ovnumerics/table.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "bvterra/point_file.h"

namespace {

constexpr int32_t kCannotOpen = 0x20000102;
constexpr int32_t kCannotRead = 0x20000103;
constexpr int32_t kNotPointFile = 0x20000104;
constexpr int32_t kNoReadBuffer = 0x2006E105;
constexpr int32_t kNoTableMemory = -1;

// Records read per call: the working buffer never grows with the file.
constexpr size_t kRecordsPerRead = 4096;

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

void Empty(TTable &table) {
    table.x = nullptr;
    table.y = nullptr;
    table.z = nullptr;
    table.reserved = 0;
    table.names = nullptr;
    table.count = 0;
    table.blank = OV_TABLE_BLANK;
    table.title = nullptr;
}

} // namespace

int32_t ArrangeData(const char *pointFile, char *header, TTable *table) {
    if (!table)
        return kNoTableMemory;
    Empty(*table);
    if (!pointFile)
        return kCannotOpen;
    File file(std::fopen(pointFile, "rb"));
    if (!file)
        return kCannotOpen;

    char own[OV_POINT_FILE_HEADER_SIZE];
    char *head = header ? header : own;
    const size_t got = std::fread(head, 1, OV_POINT_FILE_HEADER_SIZE, file.get());
    if (got != OV_POINT_FILE_HEADER_SIZE)
        return kCannotRead;
    if (std::memcmp(head, "DOZE.", 5) != 0)
        return kNotPointFile;
    int32_t n = 0;
    std::memcpy(&n, head + offsetof(PointFileHeader, count), sizeof n);
    if (n < 0)
        return kNotPointFile;

    // The count is held against the file's size before anything is allocated for it.
    struct stat info {};
    if (fstat(fileno(file.get()), &info) != 0)
        return kCannotRead;
    const unsigned long long needed =
        OV_POINT_FILE_HEADER_SIZE + static_cast<unsigned long long>(n) * OV_POINT_RECORD_SIZE;
    if (static_cast<unsigned long long>(info.st_size) < needed)
        return kCannotRead;
    if (n == 0)
        return 0;

    const size_t perRead = std::min<size_t>(kRecordsPerRead, static_cast<size_t>(n));
    std::unique_ptr<unsigned char[]> buffer(
        new (std::nothrow) unsigned char[perRead * OV_POINT_RECORD_SIZE]);
    if (!buffer)
        return kNoReadBuffer;
    std::unique_ptr<double[]> x(new (std::nothrow) double[n]);
    std::unique_ptr<double[]> y(new (std::nothrow) double[n]);
    std::unique_ptr<float[]> z(new (std::nothrow) float[n]);
    if (!x || !y || !z)
        return kNoTableMemory;

    // The writer takes the extents from the records themselves, so every record lies within
    // them; one outside them, or a coordinate or value that is no finite number, makes the
    // file damaged. Checked here, every search and binning after it works on sizes that fit.
    double xmin, xmax, ymin, ymax;
    std::memcpy(&xmin, head + offsetof(PointFileHeader, xmin), sizeof xmin);
    std::memcpy(&xmax, head + offsetof(PointFileHeader, xmax), sizeof xmax);
    std::memcpy(&ymin, head + offsetof(PointFileHeader, ymin), sizeof ymin);
    std::memcpy(&ymax, head + offsetof(PointFileHeader, ymax), sizeof ymax);

    for (size_t done = 0; done < static_cast<size_t>(n);) {
        const size_t want = std::min(perRead, static_cast<size_t>(n) - done);
        if (std::fread(buffer.get(), OV_POINT_RECORD_SIZE, want, file.get()) != want)
            return kCannotRead;
        for (size_t i = 0; i < want; ++i) {
            const unsigned char *record = buffer.get() + i * OV_POINT_RECORD_SIZE;
            std::memcpy(&x[done + i], record + offsetof(PointRecord, x), sizeof(double));
            std::memcpy(&y[done + i], record + offsetof(PointRecord, y), sizeof(double));
            std::memcpy(&z[done + i], record + offsetof(PointRecord, z), sizeof(float));
            const double px = x[done + i], py = y[done + i];
            if (!std::isfinite(px) || !std::isfinite(py) || !std::isfinite(z[done + i]) ||
                !(px >= xmin && px <= xmax && py >= ymin && py <= ymax))
                return kCannotRead;
        }
        done += want;
    }

    table->x = x.release();
    table->y = y.release();
    table->z = z.release();
    table->count = n;
    return 0;
}

void DeleteTable(TTable *table) {
    if (!table)
        return;
    delete[] table->x;
    delete[] table->y;
    delete[] table->z;
    table->x = nullptr;
    table->y = nullptr;
    table->z = nullptr;
}
