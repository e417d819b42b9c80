// Colouring and display switches of numeric grids: the colour-gradient editor on a grid's
// ramp and relief settings, evenly spaced colours from a ramp, and switching the ramp and the
// relief shading of a displayed grid on and off.
#include "bvcells/bvcells.h"
#include "bvterra/bvterra.h"
#include "ovraster/ovraster.h"

#include "call_outs.h"
#include "spaced_colours.h"

#include "ovwin/module.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// One stop of the gradient as it crosses to and from the editor: ovColorizeGRD packs the grid's
// ramp into an array of these for input and unpacks the array that get fills. Red sits in the
// lowest byte, so red 255, green 128, blue 0 is 255 + 256 * 128 = 33023.
struct GradientEntry {
    float value;
    uint32_t colour;  // red + 256 green + 65536 blue
};
// The array is handed over as raw memory, so padding or another member would shift each stop after
// the first.
static_assert(sizeof(GradientEntry) == 8);

using InputInitialFn = int32_t (*)(int32_t, const GradientEntry*, double, double, const uint32_t*,
                                   int32_t, int32_t, double, double, uint8_t, uint8_t, int32_t,
                                   int32_t, const char*);
using EditFn = int32_t (*)();
using SizeFn = int32_t (*)();
using GetFn = int32_t (*)(GradientEntry*, int32_t*, double*, double*, uint8_t*, uint8_t*,
                          int32_t*);

// These three tell the editor's failures apart: the library or one of its entries is missing, it
// turned down the initial settings, or it gave back no stops.
constexpr ApiErrorCode kNoEditor = OV_API_ERROR(0x1F4);
constexpr ApiErrorCode kEditorRefused = OV_API_ERROR(0x1F5);
constexpr ApiErrorCode kNoGradient = OV_API_ERROR(0x1F6);
constexpr ApiErrorCode kNoRamp = OV_API_ERROR(0x140);
constexpr ApiErrorCode kNoHistogram = OV_API_ERROR(OV_ERR_NO_HISTOGRAM);

// The colour-gradient editor, loaded from the folder of the loaded bvcells for one call.
class Editor {
public:
    // Looks beside the loaded bvcells rather than by bare name. When the library or an entry isn't
    // found, the pointers concerned stay null and Complete() reports it, so construction itself
    // doesn't signal failure.
    Editor() {
        std::string cells = win::ModuleFileName(win::GetModuleHandle("bvcells.dll"));
        if (!cells.empty())
            module_ = win::LoadLibrary(win::DirectoryOf(cells) + win::MapModuleFileName("ovhue.dll"));
        if (module_) {
            input = Bind<InputInitialFn>("InputInitialColourGradientC");
            edit = Bind<EditFn>("EditColourGradient");
            size = Bind<SizeFn>("GetColourGradientSize");
            get = Bind<GetFn>("GetColourGradientC");
        }
    }
    // The four function pointers lead into this module and must not be called once the Editor is
    // gone. In ovColorizeGRD it lives until the return, early returns included.
    ~Editor() {
        if (module_)
            win::FreeLibrary(module_);
    }
    // A copy would release the same module a second time.
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;
    // Must hold before any of the four pointers is called.
    bool Complete() const { return input && edit && size && get; }

    InputInitialFn input = nullptr;
    EditFn edit = nullptr;
    SizeFn size = nullptr;
    GetFn get = nullptr;

private:
    // The cast is unchecked: Fn has to match the exported function's real signature, or the call
    // corrupts its arguments.
    template <typename Fn> Fn Bind(const char* name) {
        return reinterpret_cast<Fn>(win::GetProcAddress(module_, name));
    }
    win::Module module_ = nullptr;
};

// Once this holds, callers may dereference numericInfo without another test.
bool Numeric(const GridHeader* grid) {
    return grid && grid->gridType == OV_GRID_NUMERIC && grid->numericInfo;
}

// The size of the grid file: through its kept handle when it has one, else by its path.
ApiErrorCode GridFileSize(const GridHeader& grid, int64_t* size) {
    struct stat st;
    const OvFileHandle handle = grid.fileHandle;
    // 0, 1 and 2 are the standard streams, so a value in that range is taken to mean that no
    // handle was kept.
    if (handle > 2) {
        if (::fstat(static_cast<int>(handle), &st) != 0)
            return OV_API_ERROR(OV_ERR_READ);
    } else {
        // Tested apart from stat so that an unreadable path reports an open error and not a read
        // error.
        if (!grid.path || ::access(grid.path, R_OK) != 0)
            return OV_API_ERROR(OV_ERR_OPEN);
        if (::stat(grid.path, &st) != 0)
            return OV_API_ERROR(OV_ERR_READ);
    }
    *size = st.st_size;
    return 0;
}

// The two switches answer 0 always: their callers take nothing from the result.

// Sets the display mode of a displayed grid through the plug-in; false without entry 121.
bool SetDisplayMode(const GridHeader& grid, uint32_t mode) {
    // Looked up anew at each call, since the plug-in may be loaded or unloaded between calls.
    auto setMode = terra::RasterEntry<RhSetDisplayModeFn>(kRhSetDisplayMode);
    if (!setMode)
        return false;
    setMode(grid.rasterHandle, mode);
    return true;
}

}  // namespace

namespace terra {

// Fills n RGB triples, so out needs 3 * n bytes. Each stop is given a slot in proportion to its
// value, and the slots between two stops are interpolated. With stops at 0, 50 and 100 and n = 5,
// the slots are 0, 2 and 4. With fewer than two stops, or n = 0, out is left untouched.
void LinearSpacedColours(const ColourInflection* stops, int m, uint16_t n, uint8_t* out) {
    if (m < 2 || n == 0)
        return;
    const double z0 = stops[0].value, zLast = stops[m - 1].value;
    // Written as a negation so that a NaN at either end is turned away too; position() divides by
    // this span.
    if (!(zLast > z0))
        return;  // no span to spread the colours over
    auto position = [&](int j) {
        // The clamp keeps a stop whose value lies outside the first and last from indexing beyond
        // out.
        double p = std::trunc((stops[j].value - z0) * (n - 1) / (zLast - z0));
        return static_cast<int>(std::clamp(p, 0.0, double(n - 1)));
    };
    // Neighbouring segments share a slot: it is written as the end of one and again as the start
    // of the next, whose exact starting colour stands.
    for (int j = 0; j + 1 < m; ++j) {
        const int a = position(j), e = position(j + 1);
        // Close stops can fall on the same slot. Skipping the pair avoids a division by zero in
        // the steps below.
        if (e <= a)
            continue;
        const ColourInflection from = stops[j], to = stops[j + 1];
        const float steps[3] = {(float(to.red) - float(from.red)) / float(e - a),
                                (float(to.green) - float(from.green)) / float(e - a),
                                (float(to.blue) - float(from.blue)) / float(e - a)};
        const float starts[3] = {float(from.red), float(from.green), float(from.blue)};
        // Fractions are cut off, not rounded: red going from 0 at slot 0 to 255 at slot 2 has a
        // step of 127.5 and gives 127 at slot 1.
        for (int k = a; k <= e; ++k)
            for (int c = 0; c < 3; ++c)
                out[3 * k + c] = static_cast<uint8_t>(std::trunc(starts[c] + float(k - a) * steps[c]));
    }
}

}  // namespace terra

extern "C" {

// Runs the editor on the grid's current settings and stores the outcome. The edited stops reach
// the grid after the relief has succeeded, so a failure before that keeps the old ramp. Cancelling
// returns the bare OV_ERR_CANCELLED and doesn't set the thread's last error, unlike the other
// failures.
BVTERRA_API ApiErrorCode ovColorizeGRD(GridHeader* grid, int32_t reliefOffered, int32_t apply) {
    if (!Numeric(grid))
        return terra::Fail(OV_API_ERROR(OV_ERR_INVALID));
    NumericGridInfo& info = *grid->numericInfo;
    using InitProgressFn = int32_t (*)(const char*, int32_t);
    using UpdateProgressFn = int32_t (*)(int32_t);
    using PlainFn = int32_t (*)();
    // These four are null when ovdesk isn't loaded; the grid is then coloured without progress
    // display or refresh.
    auto initProgress = terra::DeskEntry<InitProgressFn>("ovInitProgress");
    auto updateProgress = terra::DeskEntry<UpdateProgressFn>("ovUpdateProgress");
    auto destroyProgress = terra::DeskEntry<PlainFn>("ovDestroyProgress");
    auto refresh = terra::DeskEntry<PlainFn>("ovRefreshMI");
    Editor editor;

    // The editor needs a ramp to start from. One made here stays on the grid even if the user
    // cancels later.
    if (info.inflectionCount == 0 && ovMakeDefaultRamp(grid) != 0)
        return terra::Fail(kNoRamp);
    std::vector<GradientEntry> entries;
    for (int i = 0; i < std::min<int>(info.inflectionCount, OV_MAX_INFLECTIONS); ++i) {
        const ColourInflection c = info.inflections[i];
        entries.push_back({c.value, c.red + 256u * c.green + 65536u * c.blue});
    }

    GridHistogram* histogram = info.histogram;
    // The editor is given the bins without their number, so it must get exactly 65536 of them,
    // which is what 16 bits yield. A histogram of another size is dropped and loaded again.
    if (!histogram || histogram->binCount != 65536) {
        if (histogram)
            UnLoadHistogram(grid);
        uint32_t rc = LoadHistogram(grid, 16);
        if (rc != 0 || !info.histogram) {
            UnLoadHistogram(grid);
            // The low 12 bits hold the error number, so a cancelled load is recognised whatever
            // the higher bits are.
            if ((rc & 0xFFF) == OV_ERR_CANCELLED)
                return ApiErrorCode{OV_ERR_CANCELLED};
            return terra::Fail(kNoHistogram);
        }
        histogram = info.histogram;
    }

    // Starting values for a grid without stored shading. Angles and brightness with contrast are
    // replaced separately, because different flags tell whether each pair is stored.
    double azimuth = 0, inclination = 30;
    uint8_t brightness = 127, contrast = 30;
    int32_t reliefOn = 0;
    if (grid->displayFlags & OV_DISPLAY_SHADE_STORED) {
        azimuth = info.shadeAzimuth;
        inclination = info.shadeInclination;
    }
    if (info.displayBlockFlags & 1) {
        brightness = info.shadeBrightness;
        contrast = info.shadeContrast;
    }
    if (grid->displayFlags & OV_DISPLAY_SHADE_SHOWN)
        reliefOn = 1;

    // Tested after the ramp and histogram are ready, so trouble with those is reported ahead of a
    // missing editor.
    if (!editor.Complete())
        return terra::Fail(kNoEditor);
    if (editor.input(static_cast<int32_t>(entries.size()), entries.data(), info.zMin, info.zMax,
                     histogram->bins, reliefOffered, reliefOn, azimuth, inclination, brightness,
                     contrast, 0, 0, grid->path) == 0)
        return terra::Fail(kEditorRefused);
    if (editor.edit() == 0)
        return ApiErrorCode{OV_ERR_CANCELLED};
    // Asked after editing, since the user may have added or removed stops. get takes no capacity,
    // so the buffer must have room for the full number before it is cut to the record's limit.
    int32_t n = editor.size();
    if (n <= 0)
        return terra::Fail(kNoGradient);
    entries.assign(static_cast<size_t>(n), GradientEntry{});
    int32_t mode = 0;
    if (editor.get(entries.data(), &reliefOn, &azimuth, &inclination, &brightness, &contrast,
                   &mode) == 0)
        return terra::Fail(kNoGradient);
    // The record holds at most 64 stops; a longer gradient keeps its first 64.
    n = std::min<int32_t>(n, OV_MAX_INFLECTIONS);

    // Hides the relief by its flag alone; the stored angles, brightness and contrast remain.
    if (!reliefOn) {
        grid->displayFlags &= static_cast<uint8_t>(~OV_DISPLAY_SHADE_SHOWN);
    } else {
        int64_t size = 0;
        if (ApiErrorCode rc = GridFileSize(*grid, &size))
            return terra::Fail(rc);
        // The size of a file that also holds one shading byte per cell: 1000 by 1000 cells of 2
        // bytes give 3 * 1000000 + 1024 = 3001024. The int64_t keeps the product from overflowing
        // 32 bits.
        const int64_t withShade =
            int64_t{grid->bytesPerValue + 1} * grid->nrows * grid->ncols + 1024;
        // Exact comparison is intended: an angle the editor returns unchanged equals the stored
        // one, and the slightest change calls for new shading.
        const bool sameAngles = azimuth == static_cast<double>(info.shadeAzimuth) &&
                                inclination == static_cast<double>(info.shadeInclination);
        // Shading already in the file for the same angles is kept, and new brightness and contrast
        // are just recorded. Otherwise the relief is computed again.
        if (size >= withShade && (info.displayBlockFlags & 1) && sameAngles) {
            info.displayMagic = OV_DISPLAY_MAGIC;
            info.displayBlockFlags |= 1;
            info.shadeBrightness = brightness;
            info.shadeContrast = contrast;
            grid->displayFlags |= OV_DISPLAY_SHADE_SHOWN;
        } else {
            if (initProgress)
                initProgress(ovApiGetString(101), 0);
            ApiErrorCode rc = ovHillShadeGRD(grid, azimuth, inclination, brightness, contrast,
                                             updateProgress);
            // Closed before the result is examined, so that the progress display also goes away
            // after a failure.
            if (destroyProgress)
                destroyProgress();
            if (rc != 0) {
                grid->displayFlags &= static_cast<uint8_t>(~OV_DISPLAY_SHADE_SHOWN);
                return terra::Fail(rc | OV_API_ERROR_MARK);
            }
        }
    }

    grid->dirty = 1;
    // The cast can't lose anything, as n lies between 1 and OV_MAX_INFLECTIONS here.
    info.inflectionCount = static_cast<uint16_t>(n);
    grid->displayFlags |= OV_DISPLAY_RAMP_SHOWN;
    for (int32_t i = 0; i < n; ++i) {
        ColourInflection c;
        c.value = entries[static_cast<size_t>(i)].value;
        c.red = static_cast<uint8_t>(entries[static_cast<size_t>(i)].colour);
        c.green = static_cast<uint8_t>(entries[static_cast<size_t>(i)].colour >> 8);
        c.blue = static_cast<uint8_t>(entries[static_cast<size_t>(i)].colour >> 16);
        info.inflections[i] = c;
    }

    // Without apply the changes stay in memory, with dirty set, for the caller to show and save.
    if (apply) {
        auto change = terra::RasterEntry<RhApplyDisplayChangeFn>(kRhApplyDisplayChange);
        if (change && grid->rasterHandle) {
            DisplayChange record{};
            // The flags name the parts of the record that are filled in. Its inflections pointer
            // leads into the grid's own ramp, not to a copy.
            record.flags = kDisplayChangeInflections | kDisplayChangeMode | kDisplayChangeShading;
            record.shadeBrightness = brightness;
            record.shadeContrast = contrast;
            record.inflectionCount = info.inflectionCount;
            record.inflections = info.inflections;
            record.displayMode = (grid->displayFlags & OV_DISPLAY_SHADE_SHOWN)
                                     ? kRasterModeColourShaded
                                     : kRasterModeColour;
            change(grid->rasterHandle, &record);
        }
        if (refresh)
            refresh();
        if (grid->dirty)
            UpdateGridFile(grid);
    }
    return 0;
}

// Needs room for 3 * n bytes in out and makes a default ramp if the grid has none, which then
// stays on the grid. Each failure is reported with the same code.
BVTERRA_API ApiErrorCode GetLinearSpacedColorsFromGradient(GridHeader* grid, uint16_t n,
                                                           uint8_t* out) {
    if (!Numeric(grid) || !out)
        return terra::Fail(kNoHistogram);
    NumericGridInfo& info = *grid->numericInfo;
    if (info.inflectionCount == 0 && ovMakeDefaultRamp(grid) != 0)
        return terra::Fail(kNoHistogram);
    terra::LinearSpacedColours(info.inflections,
                               std::min<int>(info.inflectionCount, OV_MAX_INFLECTIONS), n, out);
    return 0;
}

BVTERRA_API ApiErrorCode ovSetColorDisplay(GridHeader* grid, int32_t show) {
    if (!grid)
        return 0;
    const bool shown = grid->displayFlags & OV_DISPLAY_RAMP_SHOWN;
    if (!terra::RasterEntry<RhSetDisplayModeFn>(kRhSetDisplayMode)) {
        grid->dirty = 1;
        return 0;
    }
    // The plug-in is called when the state really changes. The new mode also depends on the relief
    // flag, so that switching colours on keeps a visible relief.
    if (show && !shown) {
        SetDisplayMode(*grid, (grid->displayFlags & OV_DISPLAY_SHADE_SHOWN) ? kRasterModeColourShaded
                                                                             : kRasterModeColour);
        grid->displayFlags |= OV_DISPLAY_RAMP_SHOWN;
        grid->dirty = 1;
    } else if (!show && shown) {
        SetDisplayMode(*grid, kRasterModeShadeOnly);
        grid->displayFlags &= static_cast<uint8_t>(~OV_DISPLAY_RAMP_SHOWN);
        grid->dirty = 1;
    }
    return 0;
}

BVTERRA_API ApiErrorCode ovSetHillShadeDisplay(GridHeader* grid, int32_t show) {
    if (!grid)
        return 0;
    const bool shown = grid->displayFlags & OV_DISPLAY_SHADE_SHOWN;
    if (!terra::RasterEntry<RhSetDisplayModeFn>(kRhSetDisplayMode)) {
        grid->dirty = 1;
        return 0;
    }
    // The mirror image of ovSetColorDisplay: here the ramp flag decides whether the relief joins
    // the colours or stands alone.
    if (show && !shown) {
        SetDisplayMode(*grid, (grid->displayFlags & OV_DISPLAY_RAMP_SHOWN) ? kRasterModeColourShaded
                                                                            : kRasterModeShadeOnly);
        grid->displayFlags |= OV_DISPLAY_SHADE_SHOWN;
        grid->dirty = 1;
    } else if (!show && shown) {
        SetDisplayMode(*grid, kRasterModeColour);
        grid->displayFlags &= static_cast<uint8_t>(~OV_DISPLAY_SHADE_SHOWN);
        grid->dirty = 1;
    }
    return 0;
}

}  // extern "C"

// Exports a second name for the same function; the alias needs its target defined in this source
// file.
BVTERRA_TWIN(ovColorizeGRDStdCall, ovColorizeGRD)
