#include "network_files.h"

#include "ovwin/files.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace blend::nn {

void FileView::Reset() {
    if (data)
        munmap(const_cast<unsigned char *>(data), size);
    data = nullptr;
    size = 0;
}

namespace {

constexpr size_t kAppendBuffer = size_t{1} << 18;

const RunFile &Of(const NaturalNeighbourRun &run, NetworkFile file) {
    return run.networkFiles[static_cast<size_t>(file)];
}

bool SeekRecord(std::FILE *f, uint64_t index, size_t size) {
    const uint64_t at = index * size;
    return at <= uint64_t(INT64_MAX) && fseeko(f, static_cast<off_t>(at), SEEK_SET) == 0;
}

// The byte range of count records of size bytes from record index on; false on overflow.
bool Range(uint64_t index, size_t size, size_t count, uint64_t *at, uint64_t *bytes) {
    if (size != 0 && (index > UINT64_MAX / size || count > UINT64_MAX / size))
        return false;
    *at = index * size;
    *bytes = uint64_t{size} * count;
    return *at <= UINT64_MAX - *bytes;
}

// Maps the whole file for reading, its stream's pending output written first. The stages
// read the network files by position thousands of times per ring; a mapped view answers
// those reads without a system call each. False when the file is empty or cannot be mapped.
bool MapView(const RunFile &f) {
    f.view.Reset();
    if (std::fflush(f.file) != 0)
        return false;
    struct stat st;
    const int fd = fileno(f.file);
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_size <= 0)
        return false;
    void *data = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED)
        return false;
    f.view.data = static_cast<const unsigned char *>(data);
    f.view.size = static_cast<size_t>(st.st_size);
    return true;
}

} // namespace

uint32_t CreateNetworkFiles(NaturalNeighbourRun *run) {
    const size_t files = run->method == 2 ? 7 : 6;
    const std::string folder = win::GetTempPath();
    for (size_t i = 0; i < files; ++i) {
        RunFile &f = run->networkFiles[i];
        f.view.Reset();
        f.atEnd = false;
        if (folder.empty() || win::GetTempFileName(folder, kNetworkPrefixes[i], &f.name) == 0) {
            f.name.clear();
            return run->result = kNetworkFileCreate;
        }
        // A stream still open on this buffer goes first.
        if (f.file)
            std::fclose(f.file);
        if (!(f.file = std::fopen(f.name.c_str(), "wb+")))
            return run->result = kNetworkFileCreate;
        // The rings append a few records at a time: a larger buffer saves most of the writes.
        // The stream takes only a buffer it is given; without one it keeps its own.
        if (!f.buffer)
            f.buffer.reset(new (std::nothrow) char[kAppendBuffer]);
        if (f.buffer)
            std::setvbuf(f.file, f.buffer.get(), _IOFBF, kAppendBuffer);
    }
    return 0;
}

uint32_t AppendNetworkRecords(const NaturalNeighbourRun &run, NetworkFile file, const void *records,
                              size_t size, size_t count) {
    const RunFile &rf = Of(run, file);
    std::FILE *f = rf.file;
    // The file grows past the view; what the view shows stays as it is. A stream that stands
    // at the end already keeps its output buffered.
    if (!f || (!rf.atEnd && fseeko(f, 0, SEEK_END) != 0))
        return kNetworkFileWrite;
    rf.atEnd = false;
    const auto *bytes = static_cast<const unsigned char *>(records);
    const size_t slice = kNetworkSlices[static_cast<size_t>(file)];
    for (size_t done = 0; done < count;) {
        const size_t n = std::min(slice, count - done);
        if (std::fwrite(bytes + done * size, size, n, f) != n)
            return kNetworkFileWrite;
        done += n;
    }
    rf.atEnd = true;
    return 0;
}

uint32_t ReadNetworkRecords(const NaturalNeighbourRun &run, NetworkFile file, uint64_t index,
                            size_t size, size_t count, void *records) {
    const RunFile &rf = Of(run, file);
    std::FILE *f = rf.file;
    if (count == 0)
        return 0;
    uint64_t at, bytes;
    if (!f || !Range(index, size, count, &at, &bytes))
        return kNetworkFileRead;
    if ((rf.view.data && at + bytes <= rf.view.size) || (!rf.viewFixed && MapView(rf))) {
        if (at + bytes > rf.view.size)
            return kNetworkFileRead;
        std::memcpy(records, rf.view.data + at, static_cast<size_t>(bytes));
        return 0;
    }
    if (rf.viewFixed)
        return kNetworkFileRead;
    rf.atEnd = false;
    if (std::fflush(f) != 0 || !SeekRecord(f, index, size) ||
        std::fread(records, size, count, f) != count)
        return kNetworkFileRead;
    return 0;
}

const unsigned char *MapNetworkRecords(const NaturalNeighbourRun &run, NetworkFile file,
                                       uint64_t index, size_t size, size_t count) {
    const RunFile &rf = Of(run, file);
    uint64_t at, bytes;
    if (!rf.file || count == 0 || !Range(index, size, count, &at, &bytes))
        return nullptr;
    if ((rf.view.data && at + bytes <= rf.view.size) || (!rf.viewFixed && MapView(rf)))
        return at + bytes <= rf.view.size ? rf.view.data + at : nullptr;
    return nullptr;
}

uint32_t WriteNetworkRecords(const NaturalNeighbourRun &run, NetworkFile file, uint64_t index,
                             size_t size, size_t count, const void *records) {
    const RunFile &rf = Of(run, file);
    std::FILE *f = rf.file;
    if (count == 0)
        return 0;
    uint64_t at, bytes;
    if (!f || !Range(index, size, count, &at, &bytes))
        return kNetworkFileWrite;
    // Within the view, straight to the file, which the view shows at once.
    if (rf.view.data && at + bytes <= rf.view.size) {
        const auto *from = static_cast<const unsigned char *>(records);
        for (uint64_t done = 0; done < bytes;) {
            const ssize_t n = pwrite(fileno(f), from + done, static_cast<size_t>(bytes - done),
                                     static_cast<off_t>(at + done));
            if (n <= 0)
                return kNetworkFileWrite;
            done += static_cast<uint64_t>(n);
        }
        return 0;
    }
    rf.view.Reset();
    rf.atEnd = false;
    if (std::fflush(f) != 0 || !SeekRecord(f, index, size) ||
        std::fwrite(records, size, count, f) != count)
        return kNetworkFileWrite;
    return 0;
}

} // namespace blend::nn
