#include "network_files.h"

#include "ovwin/files.h"

#include <algorithm>

namespace blend::nn {
namespace {

std::FILE *Stream(const NaturalNeighbourRun &run, NetworkFile file) {
    return run.networkFiles[static_cast<size_t>(file)].file;
}

bool SeekRecord(std::FILE *f, uint64_t index, size_t size) {
    const uint64_t at = index * size;
    return at <= uint64_t(INT64_MAX) && fseeko(f, static_cast<off_t>(at), SEEK_SET) == 0;
}

} // namespace

uint32_t CreateNetworkFiles(NaturalNeighbourRun *run) {
    const size_t files = run->method == 2 ? 7 : 6;
    const std::string folder = win::GetTempPath();
    for (size_t i = 0; i < files; ++i) {
        RunFile &f = run->networkFiles[i];
        if (folder.empty() || win::GetTempFileName(folder, kNetworkPrefixes[i], &f.name) == 0) {
            f.name.clear();
            return run->result = kNetworkFileCreate;
        }
        if (!(f.file = std::fopen(f.name.c_str(), "wb+")))
            return run->result = kNetworkFileCreate;
    }
    return 0;
}

uint32_t AppendNetworkRecords(const NaturalNeighbourRun &run, NetworkFile file, const void *records,
                              size_t size, size_t count) {
    std::FILE *f = Stream(run, file);
    if (!f || fseeko(f, 0, SEEK_END) != 0)
        return kNetworkFileWrite;
    const auto *bytes = static_cast<const unsigned char *>(records);
    const size_t slice = kNetworkSlices[static_cast<size_t>(file)];
    for (size_t done = 0; done < count;) {
        const size_t n = std::min(slice, count - done);
        if (std::fwrite(bytes + done * size, size, n, f) != n)
            return kNetworkFileWrite;
        done += n;
    }
    return 0;
}

uint32_t ReadNetworkRecords(const NaturalNeighbourRun &run, NetworkFile file, uint64_t index,
                            size_t size, size_t count, void *records) {
    std::FILE *f = Stream(run, file);
    if (count == 0)
        return 0;
    if (!f || !SeekRecord(f, index, size) || std::fread(records, size, count, f) != count)
        return kNetworkFileRead;
    return 0;
}

uint32_t WriteNetworkRecords(const NaturalNeighbourRun &run, NetworkFile file, uint64_t index,
                             size_t size, size_t count, const void *records) {
    std::FILE *f = Stream(run, file);
    if (count == 0)
        return 0;
    if (!f || !SeekRecord(f, index, size) || std::fwrite(records, size, count, f) != count)
        return kNetworkFileWrite;
    return 0;
}

uint32_t ReadPoint(const NaturalNeighbourRun &run, uint32_t id, Point2 *p) {
    return ReadNetworkRecords(run, kPntFile, id, sizeof *p, 1, p);
}

uint32_t ReadValue(const NaturalNeighbourRun &run, uint32_t id, float *value) {
    return ReadNetworkRecords(run, kValFile, id, sizeof *value, 1, value);
}

uint32_t ReadSpan(const NaturalNeighbourRun &run, uint32_t id, NeighbourSpan *span) {
    return ReadNetworkRecords(run, kNsFile, id, sizeof *span, 1, span);
}

uint32_t ReadSlope(const NaturalNeighbourRun &run, uint32_t id, PlaneGradient *slope) {
    return ReadNetworkRecords(run, kSlopeFile, id, sizeof *slope, 1, slope);
}

} // namespace blend::nn
