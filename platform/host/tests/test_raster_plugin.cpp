// A raster-handler plug-in for the host's tests. Its files (".tgr") start with
// "TESTGRID <columns> <rows>"; cell (c, r) has the colour (30 c mod 256, 50 r mod 256, 200).
// A file whose header line says "FAIL" is refused at open with status 1. Every numbered call is
// logged; inside 103 the plug-in calls back into the running host (NumTables() and a redraw
// request), as the real plug-in does through the system.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ovhost/automation.h"
#include "ovhost/raster_handler.h"
#include "ovwin/export.h"
#include "ovwin/module.h"

namespace {

// Entries stay in call order until testLogClear; a new entry may move the stored strings, so a
// pointer from testLogAt holds only until the next numbered call or clear.
std::vector<std::string> gLog;
// NumTables() as answered inside the latest successful 103; testLogClear leaves it alone.
std::string gNested;

// One opened raster's state: 103 allocates it into displayState, 104 fills it, 105 reads its rows,
// 106 empties them and 107 deletes it.
struct State {
    uint32_t width = 0, height = 0;
    RasterRect source{};
    double step = 1;
    bool thinning = false;
    uint32_t outWidth = 0;
    // The rows kept by the last 104, already thinned, three bytes a pixel.
    std::vector<std::vector<uint8_t>> rows;
};

void Colour(uint32_t c, uint32_t r, uint8_t *p) {
    p[0] = static_cast<uint8_t>((30 * c) % 256);
    p[1] = static_cast<uint8_t>((50 * r) % 256);
    p[2] = 200;
}

// A "FAIL" header returns true with *fail set and the sizes untouched, so a caller must test *fail
// before using them.
bool ReadHeader(const char *path, uint32_t *w, uint32_t *h, bool *fail) {
    std::ifstream in(path);
    std::string magic, a, b;
    if (!(in >> magic) || magic != "TESTGRID")
        return false;
    in >> a >> b;
    *fail = a == "FAIL";
    if (*fail)
        return true;
    *w = static_cast<uint32_t>(std::stoul(a));
    *h = static_cast<uint32_t>(std::stoul(b));
    return *w > 0 && *h > 0;
}

// Looks the host up through its loaded module at run time; null when the export is not found, and
// 103 then skips its nested calls.
ovhost::HostApplication *RunningHost() {
    win::Module m = win::GetModuleHandle("ovhostcore.so");
    auto get = reinterpret_cast<ovGetActiveObjectFn>(win::GetProcAddress(m, "ovGetActiveObject"));
    return get ? get("MapInfo.Application") : nullptr;
}

std::string Rect(const RasterRect *r) {
    return std::to_string(r->x0) + "," + std::to_string(r->y0) + "," + std::to_string(r->x1) + "," +
           std::to_string(r->y1);
}

} // namespace

extern "C" {

OV_EXPORT int32_t OV_NUMBERED_ENTRY(101)(RasterHandlerInfo *info) {
    gLog.push_back("101");
    std::memset(info, 0, sizeof *info);
    info->version = 1;
    std::strcpy(info->handlerName, "testgrid.rhl");
    std::strcpy(info->formatName, "Test Grid");
    info->extensionCount = 1;
    std::strcpy(info->extensions[0], "tgr");
    return 1;
}

OV_EXPORT int32_t OV_NUMBERED_ENTRY(102)(const char *path) {
    gLog.push_back(std::string("102 ") + path);
    uint32_t w = 0, h = 0;
    bool fail = false;
    // A "FAIL" file is still recognised here, since ReadHeader returns true for it; the refusal
    // comes from 103.
    return ReadHeader(path, &w, &h, &fail) ? 1 : 0;
}

OV_EXPORT int32_t OV_NUMBERED_ENTRY(103)(HostRasterObject *o, const char *path, int32_t) {
    gLog.push_back("103");
    uint32_t w = 0, h = 0;
    bool fail = false;
    if (!ReadHeader(path, &w, &h, &fail) || fail) {
        o->status = kRasterStatusCannotOpen;
        return 0;
    }
    std::strncpy(o->path, path, sizeof o->path - 1);
    o->width = w;
    o->height = h;
    o->pixelFormat = kRasterPixelRGB;
    // Owned through displayState from here until 107 deletes it.
    auto *s = new State;
    s->width = w;
    s->height = h;
    o->displayState = s;
    // The system registers the grid from here and talks to the host before 103 returns.
    if (ovhost::HostApplication *host = RunningHost()) {
        ovhost::Variant v;
        std::string error;
        host->Eval("NumTables()", &v, &error);
        gNested = v.Text();
        host->RunMenuCommand(610, &v, &error);
    }
    // Numbered calls that the nested host calls set off would be logged between "103" and this
    // entry.
    gLog.push_back("103 end");
    return 1;
}

OV_EXPORT int32_t OV_NUMBERED_ENTRY(104)(HostRasterObject *o, const RasterRect *dst,
                                         const RasterRect *src, double step, uint32_t *outWidth) {
    char text[64];
    std::snprintf(text, sizeof text, " step=%.4f", step);
    gLog.push_back("104 dst=" + Rect(dst) + " src=" + Rect(src) + text);
    auto *s = static_cast<State *>(o->displayState);
    int32_t dw = dst->x1 - dst->x0, dh = dst->y1 - dst->y0;
    int32_t sw = src->x1 - src->x0, sh = src->y1 - src->y0;
    // Rectangles are half-open, so x1 may equal the width. An empty rectangle or a source reaching
    // outside the grid fails with no columns.
    if (!s || dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || src->x1 > int32_t(s->width) ||
        src->y1 > int32_t(s->height) || src->x0 < 0 || src->y0 < 0) {
        o->status = kRasterStatusReadFailed;
        *outWidth = 0;
        return 0;
    }
    s->source = *src;
    s->step = step;
    s->thinning = dh < sh;
    // Rows and columns are only ever thinned, never enlarged: 100 source columns give 50 for a
    // destination 50 wide, but stay 100 for one 200 wide.
    uint32_t cols = static_cast<uint32_t>(std::min(dw, sw));
    uint32_t rows = static_cast<uint32_t>(std::min(dh, sh));
    double hstep = static_cast<double>(sw) / dw;
    s->rows.assign(rows, std::vector<uint8_t>(3 * cols));
    for (uint32_t i = 0; i < rows; ++i) {
        // Rows are thinned by the caller's step, columns by the ratio of the widths. With step
        // 2.5, rows 0 to 3 come from source offsets 0, 2, 5 and 7.
        uint32_t r = src->y0 + (s->thinning ? static_cast<uint32_t>(std::floor(i * step)) : i);
        for (uint32_t j = 0; j < cols; ++j) {
            uint32_t c = src->x0 + (dw < sw ? static_cast<uint32_t>(std::floor(j * hstep)) : j);
            Colour(c, r, &s->rows[i][3 * j]);
        }
    }
    s->outWidth = cols;
    *outWidth = cols;
    return 1;
}

// Needs a successful 104 first. The row is a source row number, and *pixels points into the
// state's rows, so it holds only until the next 104, 106 or 107.
OV_EXPORT int32_t OV_NUMBERED_ENTRY(105)(HostRasterObject *o, int32_t row, const uint8_t **pixels,
                                         int16_t *flag) {
    gLog.push_back("105 " + std::to_string(row));
    auto *s = static_cast<State *>(o->displayState);
    int32_t i = row - s->source.y0;
    if (s->thinning) {
        // Inverts the thinning of 104: with step 2.5, offset 7 gives floor(8 / 2.5) = 3, and
        // floor(3 * 2.5) is 7 again, so index 3 stands. With step 1 the quotient is one too high,
        // and the check steps it back.
        i = static_cast<int32_t>(std::floor((row - s->source.y0 + 1) / s->step));
        if (s->source.y0 + static_cast<int32_t>(std::floor(i * s->step)) != row)
            --i;
    }
    // Also catches reads after 106, when no rows are left.
    if (i < 0 || static_cast<size_t>(i) >= s->rows.size()) {
        o->status = kRasterStatusReadFailed;
        return 0;
    }
    *pixels = s->rows[static_cast<size_t>(i)].data();
    *flag = 0;
    o->status = 0;
    return 1;
}

// The state itself survives, so another 104 can fill it again.
OV_EXPORT int32_t OV_NUMBERED_ENTRY(106)(HostRasterObject *o) {
    gLog.push_back("106");
    if (auto *s = static_cast<State *>(o->displayState))
        s->rows.clear();
    return 1;
}

OV_EXPORT int32_t OV_NUMBERED_ENTRY(107)(HostRasterObject *o) {
    gLog.push_back("107");
    delete static_cast<State *>(o->displayState);
    // With the pointer cleared, a repeated 107 deletes null, which does nothing, and a later 104
    // fails instead of using freed memory.
    o->displayState = nullptr;
    o->status = 0;
    return 1;
}

OV_EXPORT uint32_t OV_NUMBERED_ENTRY(108)(HostRasterObject *o) {
    gLog.push_back("108");
    return o->status;
}

OV_EXPORT int32_t OV_NUMBERED_ENTRY(126)(HostRasterObject *o, RasterHostOption *option) {
    gLog.push_back("126 " + std::to_string(option->option));
    // Only the lowest bit is kept, after the full number was logged: option 3 becomes 1 and stores
    // the value, option 2 becomes 0 and stores nothing.
    option->option &= 1;
    if (option->option & 1)
        o->optionValue = option->value;
    return 0;
}

// Test access to the log.
OV_EXPORT int testLogCount() {
    return static_cast<int>(gLog.size());
}
// An index outside the log throws std::out_of_range.
OV_EXPORT const char *testLogAt(int i) {
    return gLog.at(static_cast<size_t>(i)).c_str();
}
OV_EXPORT void testLogClear() {
    gLog.clear();
}
OV_EXPORT const char *testNestedAnswer() {
    return gNested.c_str();
}
}
