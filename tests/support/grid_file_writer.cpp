/*
 * Builds a grid file in memory from a spec and writes byte vectors to disk. GridFileBytes fills a
 * zeroed head at fixed offsets, then appends the cells, what follows them and the trailer. Nothing
 * is checked for consistency, so a spec can describe a damaged file.
 */
#include "grid_file_writer.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace ovtest {

namespace {

// Does not grow the vector: offset plus the value's size must lie within it.
template <typename T> void Put(std::vector<uint8_t> &bytes, size_t offset, const T &value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// Longer text is cut at width without a terminator; shorter text leaves the zeros behind it.
void PutText(std::vector<uint8_t> &bytes, size_t offset, size_t width, const std::string &text) {
    std::memcpy(bytes.data() + offset, text.data(), std::min(width, text.size()));
}

} // namespace

std::vector<uint8_t> GridFileBytes(const GridFileSpec &spec) {
    std::vector<uint8_t> b(1024, 0);
    PutText(b, 0, 5, spec.tag);
    Put(b, 5, spec.version);
    Put(b, 9, spec.ncols);
    Put(b, 11, spec.nrows);
    Put(b, 13, spec.xmin);
    Put(b, 21, spec.xmax);
    Put(b, 29, spec.ymin);
    Put(b, 37, spec.ymax);
    Put(b, 45, spec.firstZmin);
    Put(b, 49, spec.firstZmax);
    Put(b, 53, spec.zmin);
    Put(b, 57, spec.zmax);
    PutText(b, 61, 32, spec.description);
    PutText(b, 93, 32, spec.zUnits);
    if (spec.displayBlock) {
        PutText(b, 136, 4, "BMPC");
        Put(b, 140, spec.displayBlockFlags);
        b[144] = spec.brightness;
        b[145] = spec.contrast;
    }
    PutText(b, 256, 256, spec.coordSys);
    b[513] = spec.displayFlags;
    Put(b, 516, spec.inflectionCount);
    // Entries are packed 7 bytes apart; the 64th starts at 518 + 441 = 959 and ends before the
    // data kind at 1023. inflectionCount is stored separately and may disagree with the list.
    for (size_t i = 0; i < spec.inflections.size() && i < 64; ++i)
        std::memcpy(b.data() + 518 + 7 * i, &spec.inflections[i], 7);
    b[1023] = spec.dataKind;
    b.insert(b.end(), spec.cells.begin(), spec.cells.end());
    b.insert(b.end(), spec.after.begin(), spec.after.end());
    if (spec.trailer)
        b.insert(b.end(), 4, 0);
    return b;
}

bool WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a late write error still shows in the result.
    out.close();
    return static_cast<bool>(out);
}

} // namespace ovtest
