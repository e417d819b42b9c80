/*
 * Reads the text of a raster .tab, finds a plug-in for the picture it names, and delivers rows of
 * RGB cells from that picture. ParseRasterTab yields a RasterTab, which RasterLayer::Open turns
 * into a layer by resolving the path, choosing a handler by extension, solving the pixel-to-map
 * placement and opening the plug-in's object. The layer keeps a plain pointer to a handler owned
 * by RasterHandlers, so RasterHandlers has to outlive its layers. Read then brackets its row calls
 * between beginRead and endRead on that one object.
 */
#include "raster_layer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "expression.h"
#include "host_error.h"
#include "ovwin/files.h"
#include "tokenizer.h"

namespace ovhost {
namespace {

// Empty lines are dropped, so CR, LF and CRLF endings all work: "a\r\nb" gives "a" and "b",
// because the LF at index 2 equals start. The views point into the text, which must outlive them.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        // The end of the text counts as a line end, which picks up a last line without a newline.
        // It is tested first so that text[i] is not read past the end.
        if (i == text.size() || text[i] == '\n' || text[i] == '\r') {
            if (i > start)
                lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return lines;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() &&
           (s.front() == ' ' || s.front() == '\t' || s.front() == '\f' || s.front() == '\v'))
        s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\f' || s.back() == '\v'))
        s.remove_suffix(1);
    return s;
}

// The sign is a token of its own ahead of the number, so it is taken first and applied at the end.
double SignedNumber(TokenCursor &c) {
    bool negative = false;
    if (c.AcceptPunct("-"))
        negative = true;
    else
        c.AcceptPunct("+");
    if (c.Peek().kind != TokenKind::Number)
        c.Unexpected("number");
    double v = c.Next().number;
    return negative ? -v : v;
}

} // namespace

// Looks only at line prefixes and never tokenises, so the text of another kind of table gives
// false here instead of a parse error.
bool IsRasterTab(std::string_view text) {
    for (std::string_view raw : Lines(text)) {
        std::string_view line = Trim(raw);
        if (line.size() < 4 || !SameWord(line.substr(0, 4), "type"))
            continue;
        std::string_view rest = Trim(line.substr(4));
        // The opening quote is optional: Type "RASTER" and Type RASTER both match.
        if (!rest.empty() && rest.front() == '"')
            rest.remove_prefix(1);
        if (rest.size() >= 6 && SameWord(rest.substr(0, 6), "raster"))
            return true;
    }
    return false;
}

// Each line gets its own cursor and unknown lines are passed over, so the lines may come in any
// order. What is required is checked after the loop, when everything has been seen.
RasterTab ParseRasterTab(std::string_view text) {
    RasterTab tab;
    bool definition = false, raster = false;
    for (std::string_view raw : Lines(text)) {
        std::string_view line = Trim(raw);
        if (line.empty() || line.front() == '!')
            continue;
        // Metadata lines are not table definition lines; they are taken from the whole text at the
        // end.
        if (SameWord(line, "begin_metadata"))
            break;
        // The cursor is built inside the try, so an error from its constructor gets the same
        // prefix as one from the parsing calls.
        try {
            TokenCursor c(line);
            if (c.IsWord("definition")) {
                definition = true;
            } else if (c.AcceptWord("file")) {
                tab.fileName = c.ExpectString("file name");
            } else if (c.AcceptWord("type")) {
                std::string type =
                    c.Peek().kind == TokenKind::String ? c.Next().text : c.ExpectIdentifier("type");
                raster = SameWord(type, "raster");
            } else if (c.IsPunct("(")) {
                // Map position first, then pixel position: (500,200) (0,10) gives x=500, y=200,
                // px=0, py=10. Whatever follows the second bracket, such as a label, is not looked
                // at.
                ControlPoint p;
                c.ExpectPunct("(");
                p.x = SignedNumber(c);
                c.ExpectPunct(",");
                p.y = SignedNumber(c);
                c.ExpectPunct(")");
                c.ExpectPunct("(");
                p.px = SignedNumber(c);
                c.ExpectPunct(",");
                p.py = SignedNumber(c);
                c.ExpectPunct(")");
                tab.points.push_back(p);
            } else if (c.IsWord("coordsys")) {
                tab.clause = std::string(line);
            } else if (c.IsWord("readonly")) {
                tab.readOnly = true;
            }
            // UNITS and RasterStyle lines are display settings of the host's own.
        } catch (const HostError &e) {
            throw HostError("Damaged raster table: " + std::string(e.what()));
        }
    }
    if (!definition || !raster)
        throw HostError("Damaged raster table: no raster definition.");
    if (tab.fileName.empty())
        throw HostError("Damaged raster table: no File line.");
    // Three points are the least that fix the six placement coefficients; Open uses the first
    // three and ignores the rest.
    if (tab.points.size() < 3)
        throw HostError("Damaged raster table: fewer than 3 control points.");
    if (tab.clause.empty())
        throw HostError("Damaged raster table: no CoordSys line.");
    tab.metadata = Metadata::FromTabText(text);
    return tab;
}

// With the table "/maps/x.tab", the name "sub\a.tif" gives "/maps/sub/a.tif". Backslashes are
// turned first, so the checks below deal with one separator, and a UNC name shows up as a leading
// slash.
std::string RasterFilePath(const std::string &tabPath, const std::string &fileName) {
    std::string name = fileName;
    std::replace(name.begin(), name.end(), '\\', '/');
    bool refused = name.empty() || name.front() == '/' || (name.size() >= 2 && name[1] == ':');
    size_t start = 0;
    // Compares whole parts, so "a..b.tif" passes while "x/../y.tif" is refused. After the last
    // part start becomes size + 1, which ends the loop.
    while (!refused && start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        std::string_view part(name.data() + start, end - start);
        if (part == "..")
            refused = true;
        start = end + 1;
    }
    // Without the cast, bytes of 128 and above would be negative where char is signed, and
    // non-ASCII names would be refused.
    for (char ch : name) {
        if (static_cast<unsigned char>(ch) < 32)
            refused = true;
    }
    if (refused)
        throw HostError("Invalid raster file name: \"" + fileName + "\".");
    // The table path may use either separator. With none in it the folder is empty and the name
    // stays relative to the current directory.
    size_t slash = tabPath.find_last_of("/\\");
    std::string folder = slash == std::string::npos ? std::string() : tabPath.substr(0, slash + 1);
    return folder + name;
}

// Unloading makes the bound function pointers invalid, and a RasterLayer calls close through them
// in its destructor. Layers must therefore be gone before this runs.
RasterHandlers::~RasterHandlers() {
    for (auto &h : handlers_)
        win::FreeLibrary(h->module);
}

void RasterHandlers::Load() {
    if (loaded_)
        return;
    // Set before the loop, so a library that is missing or fails now is not tried again by later
    // calls.
    loaded_ = true;
    for (const std::string &path : paths_) {
        if (!win::FileExists(path))
            continue;
        win::Module m = win::LoadLibrary(path);
        if (!m)
            continue;
        auto h = std::make_unique<RasterHandler>();
        h->path = path;
        h->module = m;
        // Entries are found by number, not by name.
        auto bind = [&](int n) { return win::GetProcByNumber(m, n); };
        auto getInfo = reinterpret_cast<RhGetInfoFn>(bind(kRhGetInfo));
        h->canOpen = reinterpret_cast<RhCanOpenFn>(bind(kRhCanOpen));
        h->open = reinterpret_cast<RhOpenFn>(bind(kRhOpen));
        h->beginRead = reinterpret_cast<RhBeginReadFn>(bind(kRhBeginRead));
        h->readRow = reinterpret_cast<RhReadRowFn>(bind(kRhReadRow));
        h->endRead = reinterpret_cast<RhEndReadFn>(bind(kRhEndRead));
        h->close = reinterpret_cast<RhCloseFn>(bind(kRhClose));
        h->getStatus = reinterpret_cast<RhGetStatusFn>(bind(kRhGetStatus));
        h->setHostOption = reinterpret_cast<RhSetHostOptionFn>(bind(kRhSetHostOption));
        // The order matters: getInfo is called only once the pointers before it are known to be
        // non-null. setHostOption is not tested because a plug-in may lack it.
        if (!getInfo || !h->canOpen || !h->open || !h->beginRead || !h->readRow || !h->endRead ||
            !h->close || !h->getStatus || getInfo(&h->info) != 1) {
            win::FreeLibrary(m);
            continue;
        }
        // At most four extension entries are read, whatever count the plug-in reports.
        unsigned count = std::min<unsigned>(h->info.extensionCount, 4);
        for (unsigned i = 0; i < count; ++i) {
            // The length is capped at 10 bytes, so an entry that fills them needs no terminator.
            std::string ext(h->info.extensions[i], strnlen(h->info.extensions[i], 10));
            if (!ext.empty())
                h->extensions.push_back(Lower(ext));
        }
        handlers_.push_back(std::move(h));
    }
}

// Handlers are searched in the order of the paths, so the first one naming the extension wins. The
// pointer stays valid while this object lives, since the vector holds owning pointers and not the
// handlers themselves.
RasterHandler *RasterHandlers::ForExtension(std::string_view extension) {
    Load();
    for (auto &h : handlers_) {
        for (const std::string &e : h->extensions) {
            if (SameWord(e, extension))
                return h.get();
        }
    }
    return nullptr;
}

std::unique_ptr<RasterLayer> RasterLayer::Open(RasterHandlers &handlers, const std::string &tabPath,
                                               const RasterTab &tab) {
    std::string path = RasterFilePath(tabPath, tab.fileName);
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of('/');
    // A dot before the last slash belongs to a folder: "/maps.v2/grid" has no extension.
    std::string ext = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                          ? std::string()
                          : path.substr(dot + 1);
    RasterHandler *h = handlers.ForExtension(ext);
    if (!h)
        throw HostError("No raster handler for the file " + path + ".");
    // Using >= keeps one byte for the terminator in the record's fixed path field.
    if (path.size() >= sizeof(HostRasterObject::path))
        throw HostError("Raster file name too long: " + path + ".");

    // From here on a throw runs the layer's destructor, which closes the object only if object_ is
    // set.
    std::unique_ptr<RasterLayer> layer(new RasterLayer());
    layer->handler_ = h;
    layer->gridPath_ = path;

    // The placement from the first three control points.
    const ControlPoint *p = tab.points.data();
    // One row (1, px, py) per point. Solving against the x values gives a_, against the y values
    // b_.
    double m[3][3], bx[3], by[3];
    for (int i = 0; i < 3; ++i) {
        m[i][0] = 1;
        m[i][1] = p[i].px;
        m[i][2] = p[i].py;
        bx[i] = p[i].x;
        by[i] = p[i].y;
    }
    auto det3 = [](double a[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
               a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    double d = det3(m);
    // Points on one line in the picture leave the placement undetermined, and the divisions below
    // would be by zero.
    if (std::fabs(d) < 1e-12)
        throw HostError("Damaged raster table: control points on one line.");
    // Cramer's rule: column k is replaced by the known values. Pixels (0,0), (10,0), (0,10) with x
    // = 100, 120, 100 give d = 100; for k = 1 the determinant is 200, so a_[1] = 2 map units per
    // pixel.
    for (int k = 0; k < 3; ++k) {
        double ma[3][3], mb[3][3];
        std::memcpy(ma, m, sizeof m);
        std::memcpy(mb, m, sizeof m);
        for (int i = 0; i < 3; ++i) {
            ma[i][k] = bx[i];
            mb[i][k] = by[i];
        }
        layer->a_[k] = det3(ma) / d;
        layer->b_[k] = det3(mb) / d;
    }

    if (h->canOpen(path.c_str()) != 1)
        throw HostError("Unable to open raster file " + path + ".");
    layer->object_ = std::make_unique<HostRasterObject>();
    std::memset(layer->object_.get(), 0, sizeof(HostRasterObject));
    if (h->open(layer->object_.get(), path.c_str(), 0) != 1) {
        // The status is read while the object still exists. The object is then dropped before the
        // throw, so the destructor does not close something that was never opened.
        uint32_t status = h->getStatus(layer->object_.get());
        layer->object_.reset();
        throw HostError("Unable to open raster file " + path + " (status " +
                        std::to_string(status) + ").");
    }
    if (h->setHostOption) {
        // The option's meaning is the plug-in's; the host passes it with bit 0 clear.
        RasterHostOption option{0, 0};
        h->setHostOption(layer->object_.get(), &option);
    }
    // The object is open by now, so this throw closes it through the layer's destructor.
    if (layer->object_->pixelFormat != kRasterPixelRGB || layer->object_->width == 0 ||
        layer->object_->height == 0)
        throw HostError("Unsupported raster file " + path + ".");
    return layer;
}

// The plug-in closes the object here, before the member's own destructor frees its memory.
RasterLayer::~RasterLayer() {
    if (object_ && handler_)
        handler_->close(object_.get());
}

void RasterLayer::PixelToMap(double px, double py, double *x, double *y) const {
    *x = a_[0] + a_[1] * px + a_[2] * py;
    *y = b_[0] + b_[1] * px + b_[2] * py;
}

// Removes the offset, then inverts the 2 x 2 part. With a = (100, 2, 0) and b = (50, 0, -2), the
// point (104, 46) gives d = -4 and pixel (2, 2).
void RasterLayer::MapToPixel(double x, double y, double *px, double *py) const {
    double d = a_[1] * b_[2] - a_[2] * b_[1];
    double dx = x - a_[0], dy = y - b_[0];
    *px = (dx * b_[2] - dy * a_[2]) / d;
    *py = (a_[1] * dy - b_[1] * dx) / d;
}

Bounds RasterLayer::MapBounds() const {
    Bounds b;
    double w = Width(), h = Height();
    // All four corners are needed, because a rotated picture can have its extremes at any of them.
    for (double px : {0.0, w}) {
        for (double py : {0.0, h}) {
            double x, y;
            PixelToMap(px, py, &x, &y);
            b.Add(x, y);
        }
    }
    return b;
}

// Rectangles exclude their x1 and y1 edges. An empty one returns false before the plug-in is
// called and leaves *outWidth untouched.
bool RasterLayer::Read(const RasterRect &destination, const RasterRect &source,
                       std::vector<std::vector<uint8_t>> *rows, uint32_t *outWidth) {
    rows->clear();
    int32_t dstH = destination.y1 - destination.y0;
    int32_t srcH = source.y1 - source.y0;
    int32_t srcW = source.x1 - source.x0;
    if (dstH <= 0 || srcH <= 0 || srcW <= 0 || destination.x1 <= destination.x0)
        return false;
    double step = static_cast<double>(srcH) / dstH;
    uint32_t width = 0;
    HostRasterObject *o = object_.get();
    // endRead is called even when beginRead refuses.
    if (handler_->beginRead(o, &destination, &source, step, &width) != 1) {
        handler_->endRead(o);
        return false;
    }
    // Never more rows than the source has: enlarging is left to the caller, shrinking is done here
    // by skipping rows.
    int32_t outRows = std::min(dstH, srcH);
    bool thinning = dstH < srcH;
    // The plug-in chooses the width, and it sets how many bytes are copied from each row, so it
    // must lie between 1 and the source width.
    bool ok = width > 0 && width <= static_cast<uint32_t>(srcW);
    for (int32_t i = 0; ok && i < outRows; ++i) {
        // Ten source rows for four output rows give step 2.5 and the offsets 0, 2, 5 and 7.
        int32_t r =
            thinning ? source.y0 + static_cast<int32_t>(std::floor(i * step)) : source.y0 + i;
        const uint8_t *pixels = nullptr;
        int16_t flag = 0;
        if (handler_->readRow(o, r, &pixels, &flag) != 1 || !pixels) {
            ok = false;
            break;
        }
        // Copied at once, so the result does not depend on how long the plug-in keeps its row
        // buffer.
        rows->emplace_back(pixels, pixels + 3 * static_cast<size_t>(width));
    }
    handler_->endRead(o);
    *outWidth = width;
    // A failure part way leaves no rows, so the caller never gets half a picture.
    if (!ok)
        rows->clear();
    return ok;
}

} // namespace ovhost
