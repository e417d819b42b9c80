// Raster tables: the raster .tab (File, Type "RASTER", control points, CoordSys), the
// raster-handler plug-ins that read their files, and the host's reads for drawing.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "coordsys.h"
#include "geometry.h"
#include "metadata.h"
#include "ovhost/raster_handler.h"
#include "ovwin/module.h"

namespace ovhost {

struct ControlPoint {
    double x = 0, y = 0;   // map
    double px = 0, py = 0; // pixel edges: (0, 0) is the top-left corner of the picture
};

struct RasterTab {
    std::string fileName; // as written in the .tab
    std::vector<ControlPoint> points;
    std::string clause; // the CoordSys clause as written
    Metadata metadata;
    bool readOnly = false;
};

// Whether a .tab text describes a raster table ("Type "RASTER"").
bool IsRasterTab(std::string_view text);
// Parses a raster .tab text; throws HostError.
RasterTab ParseRasterTab(std::string_view text);
// The grid file of a raster .tab: the .tab's folder as given + the File name as written.
// Refuses (HostError) absolute, drive and UNC names and any ".." part.
std::string RasterFilePath(const std::string &tabPath, const std::string &fileName);

// One loaded plug-in with its descriptor and bound entries.
struct RasterHandler {
    std::string path;
    win::Module module = nullptr;
    RasterHandlerInfo info{};
    std::vector<std::string> extensions; // lower case
    RhCanOpenFn canOpen = nullptr;
    RhOpenFn open = nullptr;
    RhBeginReadFn beginRead = nullptr;
    RhReadRowFn readRow = nullptr;
    RhEndReadFn endRead = nullptr;
    RhCloseFn close = nullptr;
    RhGetStatusFn getStatus = nullptr;
    RhSetHostOptionFn setHostOption = nullptr; // optional
};

// The plug-ins of the host, loaded on first use (or by Load), each once: dlopen, 101, the
// extensions it names. They stay loaded until the host ends.
class RasterHandlers {
public:
    explicit RasterHandlers(std::vector<std::string> paths) : paths_(std::move(paths)) {}
    ~RasterHandlers();
    // Loads every plug-in not loaded yet; a plug-in that cannot be loaded is skipped.
    void Load();
    // The plug-in for a file extension (without dot, any case); null when none.
    RasterHandler *ForExtension(std::string_view extension);

private:
    std::vector<std::string> paths_;
    std::vector<std::unique_ptr<RasterHandler>> handlers_;
    bool loaded_ = false;
};

// An opened raster: the host object record the plug-in fills, its placement and size.
class RasterLayer {
public:
    // Opens the grid of a raster .tab through its plug-in: 102, a zeroed object, 103.
    // Throws HostError with the plug-in's status when it refuses.
    static std::unique_ptr<RasterLayer> Open(RasterHandlers &handlers, const std::string &tabPath,
                                             const RasterTab &tab);
    ~RasterLayer(); // 107, then the object is freed

    uint32_t Width() const { return object_->width; }
    uint32_t Height() const { return object_->height; }
    const std::string &GridPath() const { return gridPath_; }
    // Pixel edges to map coordinates and back (from the control points).
    void PixelToMap(double px, double py, double *x, double *y) const;
    void MapToPixel(double x, double y, double *px, double *py) const;
    Bounds MapBounds() const;

    // Reads the cells of `source` for a destination of the given pixel size, as the host
    // does for a redraw: 104, 105 for each sampled row, 106. Fills rows of 3 * *outWidth
    // bytes, one per output row. False when the plug-in fails.
    bool Read(const RasterRect &destination, const RasterRect &source,
              std::vector<std::vector<uint8_t>> *rows, uint32_t *outWidth);

private:
    RasterLayer() = default;

    RasterHandler *handler_ = nullptr;
    std::unique_ptr<HostRasterObject> object_;
    std::string gridPath_;
    // x = a0 + a1 * px + a2 * py, y = b0 + b1 * px + b2 * py
    double a_[3] = {0, 1, 0}, b_[3] = {0, 0, -1};
};

} // namespace ovhost
