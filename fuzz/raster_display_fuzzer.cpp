// Grid files into the raster display plug-in, loaded and called by number as the host does:
// asked, opened, drawn as regions of several shapes (whole, thinned, a window, one reaching
// outside the grid), switched to the shaded modes, recoloured and closed.
#include "fuzz_support.h"

#include "bvcells/grid_records.h"
#include "ovhost/raster_handler.h"
#include "ovraster/ovraster.h"
#include "ovwin/module.h"

#include <algorithm>
#include <cstdint>

namespace {

// Entry points of the plug-in, filled in once by Load and then passed to every draw. Load
// initialises them by position, so a field added or moved here needs the same change in its list.
struct Plugin {
    RhCanOpenFn canOpen;
    RhOpenFn open;
    RhBeginReadFn beginRead;
    RhReadRowFn readRow;
    RhEndReadFn endRead;
    RhCloseFn close;
    RhGetStatusFn status;
    RhSetHostOptionFn setOption;
    RhSetInflectionsFn setInflections;
    RhSetDisplayModeFn setMode;
    RhSetClassColourFn setClassColour;
    RhApplyDisplayChangeFn applyChange;
};

// The static local makes the load and the lookups happen on the first call only. The module is not
// freed here, so the pointers stay usable for later inputs.
const Plugin &Load() {
    static const Plugin plugin = [] {
        win::Module module = win::LoadLibrary(OV_BIN_DIR "/ovraster.rhl");
        if (!module)
            ovfuzz::Finding("ovraster.rhl cannot be loaded: " + win::LastLoaderMessage());
        auto bind = [&](int number) {
            void *entry = win::GetProcByNumber(module, number);
            if (!entry)
                ovfuzz::Finding("ovraster.rhl has no entry " + std::to_string(number));
            return entry;
        };
        // The information entry is called once, ahead of all the others; what it fills in is not
        // used.
        RasterHandlerInfo info{};
        reinterpret_cast<RhGetInfoFn>(bind(kRhGetInfo))(&info);
        return Plugin{reinterpret_cast<RhCanOpenFn>(bind(kRhCanOpen)),
                      reinterpret_cast<RhOpenFn>(bind(kRhOpen)),
                      reinterpret_cast<RhBeginReadFn>(bind(kRhBeginRead)),
                      reinterpret_cast<RhReadRowFn>(bind(kRhReadRow)),
                      reinterpret_cast<RhEndReadFn>(bind(kRhEndRead)),
                      reinterpret_cast<RhCloseFn>(bind(kRhClose)),
                      reinterpret_cast<RhGetStatusFn>(bind(kRhGetStatus)),
                      reinterpret_cast<RhSetHostOptionFn>(bind(kRhSetHostOption)),
                      reinterpret_cast<RhSetInflectionsFn>(bind(kRhSetInflections)),
                      reinterpret_cast<RhSetDisplayModeFn>(bind(kRhSetDisplayMode)),
                      reinterpret_cast<RhSetClassColourFn>(bind(kRhSetClassColour)),
                      reinterpret_cast<RhApplyDisplayChangeFn>(bind(kRhApplyDisplayChange))};
    }();
    return plugin;
}

// One region read as the host makes it; every pixel handed out is looked at, so that a row
// shorter than the width it claims is seen.
void Read(const Plugin &p, HostRasterObject *object, RasterRect destination, RasterRect source) {
    const int32_t dstH = destination.y1 - destination.y0, srcH = source.y1 - source.y0;
    const int32_t srcW = source.x1 - source.x0;
    // An empty region ends here, before beginRead and endRead, which also keeps the division below
    // from a zero height.
    if (dstH <= 0 || srcH <= 0 || srcW <= 0 || destination.x1 <= destination.x0)
        return;
    const double step = static_cast<double>(srcH) / dstH;
    uint32_t width = 0;
    if (p.beginRead(object, &destination, &source, step, &width) == 1 && width > 0 &&
        width <= static_cast<uint32_t>(srcW)) {
        // A shrunken region asks for one source row per destination row: 4096 rows into 16 give
        // step 256 and rows 0, 256, up to 3840. An enlarged one asks for each source row once, so
        // 32 rows into 64 make 32 reads.
        const int32_t rows = std::min(dstH, srcH);
        // Volatile, so that the compiler cannot drop the pixel reads whose sum nobody uses.
        volatile uint32_t sum = 0;
        for (int32_t i = 0; i < rows; ++i) {
            const int32_t row =
                dstH < srcH ? source.y0 + static_cast<int32_t>(i * step) : source.y0 + i;
            const uint8_t *pixels = nullptr;
            int16_t flag = 0;
            if (p.readRow(object, row, &pixels, &flag) != 1 || !pixels)
                break;
            // Three bytes a pixel, counted in size_t so that the product is not formed in 32 bits.
            for (size_t k = 0; k < 3 * size_t{width}; ++k)
                sum = sum + pixels[k];
        }
    }
    // Reached also when beginRead refused or a row failed, so each beginRead is paired with an
    // endRead.
    p.endRead(object);
}

void Draw(const Plugin &p, HostRasterObject *object) {
    // Clamped while still unsigned: a huge width from the file becomes 4096 and not a negative
    // number.
    const int32_t w = static_cast<int32_t>(std::min<uint32_t>(object->width, 1 << 12));
    const int32_t h = static_cast<int32_t>(std::min<uint32_t>(object->height, 1 << 12));
    const RasterRect whole{0, 0, w, h};
    // The whole grid when it is small, a corner of it when it is not.
    const RasterRect corner{0, 0, std::min(w, 64), std::min(h, 64)};
    Read(p, object, corner, corner);
    Read(p, object, {0, 0, std::max(1, corner.x1 / 3), std::max(1, corner.y1 / 3)}, corner);
    // Starts a quarter of the way in and spans 1 to 32 cells: a width of 4096 gives columns 1024
    // to 1056, a width of 1 gives 0 to 1.
    const RasterRect window{w / 4, h / 4, w / 4 + std::max(1, std::min(w / 2, 32)),
                            h / 4 + std::max(1, std::min(h / 2, 32))};
    Read(p, object, {0, 0, 2 * (window.x1 - window.x0), 2 * (window.y1 - window.y0)}, window);
    Read(p, object, {0, 0, 16, 16}, whole);
    // Starts two rows and columns before the grid, so the first row asked for is -2.
    Read(p, object, {0, 0, 8, 8}, {-2, -2, std::min(w, 6), std::min(h, 6)});
    // Runs three cells past the far edges, unless the size was clamped to 4096 and the grid goes
    // on beyond.
    Read(p, object, {0, 0, 8, 8}, {w - 3, h - 3, w + 3, h + 3});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ovfuzz::Scratch::Get();
    const Plugin &p = Load();
    ovfuzz::InputFolder folder;
    // The fifth byte picks the file extension, so the input itself decides which kind of grid it
    // is offered as.
    const bool classified = size > 4 && data[4] == '8';
    const std::string path = folder.Path(classified ? "grid.grc" : "grid.grd");
    if (!ovfuzz::WriteFile(path, data, size))
        return 0;

    // The answer is ignored, so open also meets files that canOpen turns down.
    p.canOpen(path.c_str());
    HostRasterObject object{};
    if (p.open(&object, path.c_str(), 0) != 1) {
        p.status(&object);
        return 0;
    }
    RasterHostOption option{0, 0};
    p.setOption(&object, &option);
    Draw(p, &object);
    // The display settings go through this handle while drawing goes through the object, so it is
    // taken only after a successful open.
    void *handle = object.displayState;
    for (uint32_t mode : {kRasterModeColourShaded, kRasterModeShadeOnly})
        if (p.setMode(handle, mode) == 1)
            Draw(p, &object);
    p.setMode(handle, kRasterModeColour);
    const ColourInflection ramp[3] = {{-1e6f, 0, 0, 255}, {0, 0, 255, 0}, {1e6f, 255, 0, 0}};
    if (p.setInflections(handle, 3, ramp) == 1)
        Draw(p, &object);
    for (uint16_t index : {0, 1, 255, 65535})
        p.setClassColour(handle, index, 0x00123456);
    DisplayChange change{};
    change.flags = kDisplayChangeInflections | kDisplayChangeMode | kDisplayChangeShading;
    change.shadeBrightness = 200;
    change.shadeContrast = 80;
    // Only the first entry of the ramp is passed this time, together with a mode and shading
    // change in one call.
    change.inflectionCount = 1;
    change.inflections = ramp;
    change.displayMode = kRasterModeColourShaded;
    if (p.applyChange(handle, &change) == 1)
        Draw(p, &object);
    p.close(&object);
    return 0;
}
