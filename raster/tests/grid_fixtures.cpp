/*
 * Turns small specs into complete grid files in memory, stores them in a scratch folder and reads
 * them back through the plug-in's numbered entry points. NumericBytes and ClassifiedBytes fill a
 * GridFileSpec and let GridFileBytes lay out the file; Scratch::Write stores the bytes and returns
 * the path that Display::Open takes. Display keeps one host object through 102 and 103 to open,
 * 104 to 106 for a redraw and 107 to close. A spec may contradict itself, so that tests can build
 * files which must be refused.
 */
#include "grid_fixtures.h"

#include "grid_file_writer.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <stdexcept>

namespace fixtures {

namespace {

// The type of the value decides how many bytes are added, so the casts at the calls are part of
// the file layout.
template <typename T> void Append(Bytes &bytes, T value) {
    ovtest::AppendBytes(bytes, value);
}

} // namespace

std::ostream &operator<<(std::ostream &out, const Rgb &c) {
    return out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

Bytes NumericBytes(const NumericSpec &spec) {
    ovtest::GridFileSpec grid;
    grid.tag = "DOZE1";
    grid.version = spec.version;
    grid.ncols = spec.ncols, grid.nrows = spec.nrows;
    grid.xmin = spec.xmin, grid.xmax = spec.xmax, grid.ymin = spec.ymin, grid.ymax = spec.ymax;
    grid.firstZmin = grid.zmin = spec.zmin;
    grid.firstZmax = grid.zmax = spec.zmax;
    grid.displayBlock = spec.displayBlock;
    grid.displayBlockFlags = spec.displayBlockFlags;
    grid.brightness = spec.brightness;
    grid.contrast = spec.contrast;
    grid.displayFlags = spec.displayFlags | (spec.shades.empty() ? 0 : OV_DISPLAY_SHADE_STORED);
    // The count may differ from the list: 65 with an empty list claims stops that were never
    // written.
    grid.inflectionCount =
        spec.inflectionCount.value_or(static_cast<uint16_t>(spec.inflections.size()));
    grid.inflections = spec.inflections;
    grid.dataKind = spec.dataKind;
    size_t cells = size_t{spec.ncols} * spec.nrows;
    for (size_t i = 0; i < cells; ++i) {
        uint32_t code = i < spec.codes.size() ? spec.codes[i] : 0;
        if (spec.dataKind == 1)
            Append(grid.cells, code);
        else
            Append(grid.cells, static_cast<uint16_t>(code));
    }
    for (int8_t s : spec.shades)
        Append(grid.after, s);
    return ovtest::GridFileBytes(grid);
}

Bytes ClassifiedBytes(const ClassifiedSpec &spec) {
    ovtest::GridFileSpec grid;
    grid.tag = "DOZE8";
    grid.version = spec.version;
    grid.ncols = spec.ncols, grid.nrows = spec.nrows;
    grid.xmin = spec.xmin, grid.xmax = spec.xmax, grid.ymin = spec.ymin, grid.ymax = spec.ymax;
    grid.dataKind = spec.dataKind;
    const bool byteCells = spec.dataKind & 0x02;
    size_t cells = size_t{spec.ncols} * spec.nrows;
    for (size_t i = 0; i < cells; ++i) {
        uint16_t index = i < spec.cells.size() ? spec.cells[i] : 0;
        if (byteCells)
            Append(grid.cells, static_cast<uint8_t>(index));
        else
            Append(grid.cells, index);
    }
    Bytes &b = grid.after;
    // Each entry takes 7 bytes (index 2, zero, r, g, b, zero), then 8 for a value, or 2 plus the
    // text for a label: "one" makes 12 in all.
    Append(b, spec.classCount.value_or(static_cast<uint16_t>(spec.classes.size())));
    for (const ClassSpec &c : spec.classes) {
        Append(b, c.index);
        Append(b, uint8_t{0});
        Append(b, c.colour.r);
        Append(b, c.colour.g);
        Append(b, c.colour.b);
        Append(b, uint8_t{0});
        if (spec.dataKind & 0x10) {
            Append(b, c.value);
        } else {
            Append(b, static_cast<uint16_t>(c.label.size()));
            b.insert(b.end(), c.label.begin(), c.label.end());
        }
    }
    return ovtest::GridFileBytes(grid);
}

Scratch::Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ovraster-XXXXXX").string();
    // mkdtemp replaces the X's in the buffer itself, so pattern holds the real folder name
    // afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("no scratch folder");
    dir_ = pattern;
}

Scratch::~Scratch() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the test program.
    std::filesystem::remove_all(dir_, ignored);
}

std::string Scratch::Write(const std::string &name, const Bytes &bytes) const {
    std::string path = (dir_ / name).string();
    if (!ovtest::WriteBytes(path, bytes))
        throw std::runtime_error("cannot write " + path);
    return path;
}

Display::Display() : object_(std::make_unique<HostRasterObject>()) {
    std::memset(object_.get(), 0, sizeof *object_);
}

Display::~Display() {
    if (open_)
        Close();
}

bool Display::Open(const std::string &path) {
    if (OV_NUMBERED_ENTRY(102)(path.c_str()) != 1)
        return false;
    // Set only when 103 succeeds, so the destructor does not close an object that never opened.
    open_ = OV_NUMBERED_ENTRY(103)(object_.get(), path.c_str(), 0) == 1;
    return open_;
}

int32_t Display::Close() {
    // Cleared before the call, so the destructor does not close again, whatever 107 returns.
    open_ = false;
    return OV_NUMBERED_ENTRY(107)(object_.get());
}

std::optional<Picture> Display::Read(RasterRect destination, RasterRect source) {
    int32_t dh = destination.y1 - destination.y0, sh = source.y1 - source.y0;
    double step = static_cast<double>(sh) / dh;
    Picture picture;
    if (!OV_NUMBERED_ENTRY(104)(object_.get(), &destination, &source, step, &picture.width)) {
        OV_NUMBERED_ENTRY(106)(object_.get());
        return std::nullopt;
    }
    int32_t rows = std::min(dh, sh);
    for (int32_t i = 0; i < rows; ++i) {
        // Shrinking skips rows: 5 source rows into 2 give a step of 2.5 and rows 0 and 2.
        // Otherwise each source row is asked for once.
        int32_t row = dh < sh ? source.y0 + static_cast<int32_t>(i * step) : source.y0 + i;
        const uint8_t *pixels = nullptr;
        // Starts non-zero, so an entry that reports success without writing the flag counts as
        // failed.
        int16_t flag = -1;
        if (!OV_NUMBERED_ENTRY(105)(object_.get(), row, &pixels, &flag) || flag != 0) {
            OV_NUMBERED_ENTRY(106)(object_.get());
            return std::nullopt;
        }
        std::vector<Rgb> line(picture.width);
        for (uint32_t j = 0; j < picture.width; ++j)
            line[j] = Rgb{pixels[3 * j], pixels[3 * j + 1], pixels[3 * j + 2]};
        picture.rows.push_back(std::move(line));
    }
    if (OV_NUMBERED_ENTRY(106)(object_.get()) != 1)
        return std::nullopt;
    return picture;
}

} // namespace fixtures
