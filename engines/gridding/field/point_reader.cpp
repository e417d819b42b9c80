#include "point_reader.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace field {

namespace {

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

constexpr size_t kRecordsPerRead = 16384;

} // namespace

std::string FieldText(const char *field, size_t width) {
    return std::string(field, strnlen(field, width));
}

ApiErrorCode ReadPointFile(const char *path, PointFileHeader *header, std::vector<double> *xy,
                           std::vector<float> *z, uint32_t *pointCount) {
    *pointCount = 0;
    if (!path)
        return kPointFileOpen;
    File file(std::fopen(path, "rb"));
    if (!file)
        return kPointFileOpen;
    if (std::fread(header, sizeof *header, 1, file.get()) != 1)
        return kPointFileRead;
    if (std::memcmp(header->magic, "DOZE.", 5) != 0)
        return kPointFileMagic;
    uint32_t count;
    std::memcpy(&count, reinterpret_cast<const char *>(header) + 49, sizeof count);

    // The count is checked against the file before anything is allocated for it.
    if (std::fseek(file.get(), 0, SEEK_END) != 0)
        return kPointFileRead;
    long size = std::ftell(file.get());
    if (size < 0 || static_cast<uint64_t>(size) <
                        OV_POINT_FILE_HEADER_SIZE + uint64_t{count} * OV_POINT_RECORD_SIZE)
        return kPointFileRead;
    if (std::fseek(file.get(), OV_POINT_FILE_HEADER_SIZE, SEEK_SET) != 0)
        return kPointFileRead;

    try {
        xy->assign(size_t{count} * 2, 0.0);
        z->assign(count, 0.0f);
    } catch (const std::bad_alloc &) {
        return kPointMemory;
    }
    std::unique_ptr<PointRecord[]> records(new (std::nothrow) PointRecord[kRecordsPerRead]);
    if (!records)
        return kPointMemory;
    // The extents are taken from the records themselves when the file is written, so every
    // record lies within them exactly. One that does not makes the file damaged: the grid is
    // laid over the records while the arguments were checked against the extents.
    const double xmin = header->xmin, xmax = header->xmax;
    const double ymin = header->ymin, ymax = header->ymax;
    for (uint32_t done = 0; done < count;) {
        size_t n = std::min<size_t>(kRecordsPerRead, count - done);
        if (std::fread(records.get(), sizeof(PointRecord), n, file.get()) != n)
            return kPointFileRead;
        for (size_t i = 0; i < n; ++i) {
            const PointRecord &r = records[i];
            if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.z))
                return kPointFileRead;
            if (!(r.x >= xmin && r.x <= xmax && r.y >= ymin && r.y <= ymax))
                return kPointFileRead;
            (*xy)[2 * (done + i)] = r.x;
            (*xy)[2 * (done + i) + 1] = r.y;
            (*z)[done + i] = r.z;
        }
        done += static_cast<uint32_t>(n);
    }
    *pointCount = count;
    return 0;
}

} // namespace field
