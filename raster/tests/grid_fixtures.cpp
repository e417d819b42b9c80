#include "grid_fixtures.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <stdexcept>

namespace fixtures {

namespace {

template <typename T> void Put(Bytes &bytes, size_t offset, T value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}
template <typename T> void Append(Bytes &bytes, T value) {
    size_t at = bytes.size();
    bytes.resize(at + sizeof value);
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

Bytes Header(char type, float version, uint16_t ncols, uint16_t nrows, double xmin, double xmax,
             double ymin, double ymax) {
    Bytes h(1024, 0);
    std::memcpy(h.data(), "DOZE", 4);
    h[4] = static_cast<uint8_t>(type);
    Put(h, 5, version);
    Put(h, 9, ncols);
    Put(h, 11, nrows);
    Put(h, 13, xmin);
    Put(h, 21, xmax);
    Put(h, 29, ymin);
    Put(h, 37, ymax);
    std::memcpy(h.data() + 61, "fixture", 7);
    std::memcpy(h.data() + 256, "CoordSys NonEarth Units \"m\"", 27);
    return h;
}

} // namespace

std::ostream &operator<<(std::ostream &out, const Rgb &c) {
    return out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

Bytes NumericBytes(const NumericSpec &spec) {
    Bytes b = Header('1', spec.version, spec.ncols, spec.nrows, spec.xmin, spec.xmax, spec.ymin,
                     spec.ymax);
    Put(b, 45, spec.zmin);
    Put(b, 49, spec.zmax);
    Put(b, 53, spec.zmin);
    Put(b, 57, spec.zmax);
    if (spec.displayBlock) {
        std::memcpy(b.data() + 136, "BMPC", 4);
        Put(b, 140, spec.displayBlockFlags);
        b[144] = spec.brightness;
        b[145] = spec.contrast;
    }
    b[513] = spec.displayFlags | (spec.shades.empty() ? 0 : OV_DISPLAY_SHADE_STORED);
    Put(b, 516, spec.inflectionCount.value_or(static_cast<uint16_t>(spec.inflections.size())));
    for (size_t i = 0; i < spec.inflections.size() && i < 64; ++i)
        std::memcpy(b.data() + 518 + 7 * i, &spec.inflections[i], 7);
    b[1023] = spec.dataKind;

    size_t cells = size_t{spec.ncols} * spec.nrows;
    for (size_t i = 0; i < cells; ++i) {
        uint32_t code = i < spec.codes.size() ? spec.codes[i] : 0;
        if (spec.dataKind == 1)
            Append(b, code);
        else
            Append(b, static_cast<uint16_t>(code));
    }
    for (int8_t s : spec.shades)
        Append(b, s);
    Append(b, uint32_t{0});
    return b;
}

Bytes ClassifiedBytes(const ClassifiedSpec &spec) {
    Bytes b = Header('8', spec.version, spec.ncols, spec.nrows, spec.xmin, spec.xmax, spec.ymin,
                     spec.ymax);
    b[1023] = spec.dataKind;
    const bool byteCells = spec.dataKind & 0x02;
    size_t cells = size_t{spec.ncols} * spec.nrows;
    for (size_t i = 0; i < cells; ++i) {
        uint16_t index = i < spec.cells.size() ? spec.cells[i] : 0;
        if (byteCells)
            Append(b, static_cast<uint8_t>(index));
        else
            Append(b, index);
    }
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
    Append(b, uint32_t{0});
    return b;
}

Scratch::Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ovraster-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("no scratch folder");
    dir_ = pattern;
}

Scratch::~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

std::string Scratch::Write(const std::string &name, const Bytes &bytes) const {
    std::string path = (dir_ / name).string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out)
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
    open_ = OV_NUMBERED_ENTRY(103)(object_.get(), path.c_str(), 0) == 1;
    return open_;
}

int32_t Display::Close() {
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
        int32_t row = dh < sh ? source.y0 + static_cast<int32_t>(i * step) : source.y0 + i;
        const uint8_t *pixels = nullptr;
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
