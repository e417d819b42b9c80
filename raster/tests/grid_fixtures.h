// Test support: grid files written byte by byte as the format lays them out, and a small
// host that drives the plug-in's entry points in this process as the host GIS does.
#pragma once
#include "bvcells/grid_records.h"
#include "ovhost/raster_handler.h"
#include "ovraster/ovraster.h"
#include "ovwin/export.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern "C" {
int32_t OV_NUMBERED_ENTRY(101)(RasterHandlerInfo *info);
int32_t OV_NUMBERED_ENTRY(102)(const char *path);
int32_t OV_NUMBERED_ENTRY(103)(HostRasterObject *object, const char *path, int32_t unused);
int32_t OV_NUMBERED_ENTRY(104)(HostRasterObject *object, const RasterRect *destination,
                               const RasterRect *source, double verticalStep, uint32_t *outWidth);
int32_t OV_NUMBERED_ENTRY(105)(HostRasterObject *object, int32_t row, const uint8_t **pixels,
                               int16_t *flag);
int32_t OV_NUMBERED_ENTRY(106)(HostRasterObject *object);
int32_t OV_NUMBERED_ENTRY(107)(HostRasterObject *object);
uint32_t OV_NUMBERED_ENTRY(108)(HostRasterObject *object);
int32_t OV_NUMBERED_ENTRY(120)(void *rasterHandle, uint16_t count,
                               const ColourInflection *inflections);
int32_t OV_NUMBERED_ENTRY(121)(void *rasterHandle, uint32_t mode);
int32_t OV_NUMBERED_ENTRY(122)();
int32_t OV_NUMBERED_ENTRY(123)();
int32_t OV_NUMBERED_ENTRY(124)(void *rasterHandle, uint16_t classIndex, uint32_t colour);
int32_t OV_NUMBERED_ENTRY(125)(void *rasterHandle, const DisplayChange *change);
int32_t OV_NUMBERED_ENTRY(126)(HostRasterObject *object, RasterHostOption *option);
}

namespace fixtures {

using Bytes = std::vector<uint8_t>;
struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb &) const = default;
};
std::ostream &operator<<(std::ostream &out, const Rgb &c);

struct NumericSpec {
    uint16_t ncols = 2, nrows = 2;
    float version = 2.0f;
    double xmin = 0, xmax = 1, ymin = 0, ymax = 1;
    float zmin = 0, zmax = 100;
    uint8_t dataKind = 0;
    uint8_t displayFlags = OV_DISPLAY_RAMP_SHOWN;
    std::vector<ColourInflection> inflections;
    std::optional<uint16_t> inflectionCount; // written instead of inflections.size()
    bool displayBlock = false;               // "BMPC" with the flags below
    uint32_t displayBlockFlags = 0;
    uint8_t brightness = 127, contrast = 30;
    std::vector<uint32_t> codes; // nrows * ncols; zeros when empty
    std::vector<int8_t> shades;  // appended after the codes when not empty
};
Bytes NumericBytes(const NumericSpec &spec);

struct ClassSpec {
    uint16_t index;
    Rgb colour;
    std::string label; // text dictionaries
    double value = 0;  // value dictionaries
};

struct ClassifiedSpec {
    uint16_t ncols = 2, nrows = 2;
    float version = 2.0f;
    double xmin = 0, xmax = 1, ymin = 0, ymax = 1;
    uint8_t dataKind = 0;
    std::vector<uint16_t> cells; // nrows * ncols; zeros when empty
    std::vector<ClassSpec> classes;
    std::optional<uint16_t> classCount; // written instead of classes.size()
};
Bytes ClassifiedBytes(const ClassifiedSpec &spec);

// Offsets of dictionary parts in ClassifiedBytes' output.
inline uint64_t DictionaryOffset(const ClassifiedSpec &spec) {
    return 1024 + uint64_t{spec.ncols} * spec.nrows * ((spec.dataKind & 0x02) ? 1 : 2);
}

// A folder of the test's own, removed at the end.
class Scratch {
public:
    Scratch();
    ~Scratch();
    std::string Write(const std::string &name, const Bytes &bytes) const;
    std::string Path(const std::string &name) const { return (dir_ / name).string(); }

private:
    std::filesystem::path dir_;
};

// The pixels of one region read, row by row.
struct Picture {
    uint32_t width = 0;
    std::vector<std::vector<Rgb>> rows;
    Rgb At(uint32_t row, uint32_t column) const { return rows.at(row).at(column); }
};

// One displayed file as the host holds it.
class Display {
public:
    Display();
    ~Display(); // closes when still open
    Display(const Display &) = delete;
    Display &operator=(const Display &) = delete;

    bool Open(const std::string &path);
    int32_t Close();
    HostRasterObject &Object() { return *object_; }
    void *Handle() const { return object_->displayState; }
    uint32_t Status() const { return object_->status; }

    // A whole redraw: 104, 105 for each sampled row in the host's numbering, 106. Empty
    // optional when a call fails.
    std::optional<Picture> Read(RasterRect destination, RasterRect source);
    std::optional<Picture> ReadAll() {
        RasterRect all{0, 0, static_cast<int32_t>(object_->width),
                       static_cast<int32_t>(object_->height)};
        return Read(all, all);
    }

private:
    std::unique_ptr<HostRasterObject> object_;
    bool open_ = false;
};

} // namespace fixtures
