#include "grid_fixture.h"

#include <cmath>
#include <cstring>
#include <fstream>

namespace kestrane_test {

namespace {

template <class T> void Put(std::vector<char> &bytes, size_t offset, const T &value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

void PutText(std::vector<char> &bytes, size_t offset, size_t size, const std::string &text) {
    std::memcpy(bytes.data() + offset, text.data(), std::min(size, text.size()));
}

} // namespace

std::string WriteGrid(const std::string &path, const GridSpec &spec) {
    std::vector<char> bytes(1024, 0);
    PutText(bytes, 0, 5, spec.tag);
    Put(bytes, 5, spec.version);
    Put(bytes, 9, spec.ncols);
    Put(bytes, 11, spec.nrows);
    Put(bytes, 13, spec.xmin);
    Put(bytes, 21, spec.xmax);
    Put(bytes, 29, spec.ymin);
    Put(bytes, 37, spec.ymax);
    // The first pair is not the one the viewer reads.
    Put(bytes, 45, -1.0f);
    Put(bytes, 49, -2.0f);
    Put(bytes, 53, spec.zmin);
    Put(bytes, 57, spec.zmax);
    PutText(bytes, 61, 32, spec.description);
    PutText(bytes, 93, 32, spec.zUnits);
    PutText(bytes, 256, 256, spec.coordSys);
    Put(bytes, 516, spec.inflectionCount);
    for (size_t i = 0; i < spec.inflections.size() && i < 64; ++i) {
        size_t at = 518 + 7 * i;
        Put(bytes, at, spec.inflections[i].value);
        bytes[at + 4] = char(spec.inflections[i].r);
        bytes[at + 5] = char(spec.inflections[i].g);
        bytes[at + 6] = char(spec.inflections[i].b);
    }
    bytes[0x3FF] = char(spec.dataKind);
    std::vector<uint16_t> codes = spec.codes;
    if (codes.empty())
        codes.assign(size_t(spec.ncols) * spec.nrows, 1000);
    std::vector<char> cells(codes.size() * 2);
    std::memcpy(cells.data(), codes.data(), cells.size());
    if (spec.dataKind == 1) {
        std::vector<uint32_t> wide;
        for (uint16_t code : codes)
            wide.push_back(WideCode(code));
        cells.resize(wide.size() * 4);
        std::memcpy(cells.data(), wide.data(), cells.size());
    }
    size_t cellBytes = cells.size();
    size_t kept = spec.cutCellBytes > 0 ? cellBytes - size_t(spec.cutCellBytes) : cellBytes;
    bytes.resize(1024 + kept);
    std::memcpy(bytes.data() + 1024, cells.data(), kept);
    if (spec.cutCellBytes == 0)
        bytes.insert(bytes.end(), 4, 0); // the trailer
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return path;
}

uint32_t WideCode(uint16_t code) {
    if (code == 0)
        return 0;
    // Codes 1 .. 65535 and 1 .. 4294967295 each span the z range.
    return uint32_t(std::llround((code - 1) * (4294967294.0 / 65534.0))) + 1;
}

std::string UtmZone(int zone) {
    int meridian = zone * 6 - 183;
    return "CoordSys Earth Projection 8, 104, \"m\", " + std::to_string(meridian) +
           ", 0, 0.9996, 500000, 0";
}

} // namespace kestrane_test
