/*
 * Draws the layers of a map window into a QImage and writes such a picture as a 24-bit BMP.
 * RenderMap fits the window's extent to the picture and sets up one Transform that both raster and
 * vector layers use to get from map to device pixels. Raster layers are read as cells and scaled
 * into place; other layers have each object converted to the window's system, tested against the
 * view and drawn. A layer that fails makes the result false, but the remaining layers are still
 * drawn. SaveWindowBmp renders first and writes second, and turns a failure of either into a
 * HostError.
 */
#include "renderer.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "host_error.h"
#include "ovwin/files.h"
#include "ovwin/module.h"
#include "raster_layer.h"

namespace ovhost {
namespace {

// Red is in the high byte: 0xFF8000 gives 255, 128, 0.
QColor ColourOf(int32_t c) {
    return QColor((c >> 16) & 255, (c >> 8) & 255, c & 255);
}

// Map y grows upwards and device y downwards, so y is measured from ymax. With xmin = 100, ymax =
// 200 and both scales 2, the point (110, 195) lands on (20, 10).
struct Transform {
    Bounds extent;
    double sx = 1, sy = 1;
    QPointF Map(double x, double y) const {
        return QPointF((x - extent.xmin) * sx, (extent.ymax - y) * sy);
    }
};

// Widths up to 7 are device pixels; larger ones are 10 plus tenths of a point. Width 30 is 2
// points, about 2.67 pixels at 96 per inch. Results below one pixel, which include those of 8 and
// 9, are raised to 1.
QPen PenOf(const Pen &p, double pixelsPerInch) {
    if (p.pattern <= 1 || p.width == 0)
        return QPen(Qt::NoPen);
    double width = p.width <= 7 ? p.width : (p.width - 10) / 10.0 * pixelsPerInch / 72.0;
    QPen pen(ColourOf(p.colour), std::max(1.0, width));
    if (p.pattern >= 3 && p.pattern <= 9)
        pen.setStyle(Qt::DotLine);
    else if (p.pattern >= 10)
        pen.setStyle(Qt::DashLine);
    return pen;
}

void FillWith(QPainter &painter, const QPainterPath &path, const Brush &b) {
    if (b.pattern <= 1)
        return;
    // A hatch paints only its strokes, so the background goes down first. A negative back colour
    // leaves the gaps transparent, and pattern 2 would cover the background anyway.
    if (b.pattern != 2 && b.back >= 0)
        painter.fillPath(path, ColourOf(b.back));
    Qt::BrushStyle style = Qt::SolidPattern;
    switch (b.pattern) {
    case 2:
        style = Qt::SolidPattern;
        break;
    case 3:
        style = Qt::HorPattern;
        break;
    case 4:
        style = Qt::VerPattern;
        break;
    case 5:
        style = Qt::BDiagPattern;
        break;
    case 6:
        style = Qt::FDiagPattern;
        break;
    case 7:
        style = Qt::CrossPattern;
        break;
    case 8:
        style = Qt::DiagCrossPattern;
        break;
    // Patterns above 8 all share this one half-tone.
    default:
        style = Qt::Dense4Pattern;
        break;
    }
    painter.fillPath(path, QBrush(ColourOf(b.fore), style));
}

// Coordinates must already be in the window's system. Each kind sets the pen and brush it needs,
// so nothing carries over from the object drawn before.
void DrawObject(QPainter &painter, const Geometry &g, const Transform &t, double ppi) {
    switch (g.kind) {
    case GeometryKind::Point: {
        QPointF p = t.Map(g.parts[0][0].x, g.parts[0][0].y);
        // The symbol size is a diameter in points: 12 points at 96 pixels per inch are 16 pixels,
        // so r is 8.
        double r = std::max(1.0, g.symbol.size * ppi / 72.0 / 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ColourOf(g.symbol.colour));
        // Shape 32 is a square and 33 a diamond; any other shape is drawn as a circle.
        if (g.symbol.shape == 32)
            painter.drawRect(QRectF(p.x() - r, p.y() - r, 2 * r, 2 * r));
        else if (g.symbol.shape == 33)
            painter.drawPolygon(QPolygonF({QPointF(p.x(), p.y() - r), QPointF(p.x() + r, p.y()),
                                           QPointF(p.x(), p.y() + r), QPointF(p.x() - r, p.y())}));
        else
            painter.drawEllipse(p, r, r);
        break;
    }
    case GeometryKind::Line:
    case GeometryKind::Polyline: {
        painter.setPen(PenOf(g.pen, ppi));
        painter.setBrush(Qt::NoBrush);
        for (const auto &part : g.parts) {
            QPolygonF line;
            for (const XY &p : part)
                line << t.Map(p.x, p.y);
            painter.drawPolyline(line);
        }
        break;
    }
    case GeometryKind::Region: {
        QPainterPath path;
        // With the odd-even rule a ring inside another becomes a hole, whichever way its points
        // run.
        path.setFillRule(Qt::OddEvenFill);
        for (const auto &ring : g.parts) {
            QPolygonF poly;
            for (const XY &p : ring)
                poly << t.Map(p.x, p.y);
            path.addPolygon(poly);
            // Closes the outline even when the ring does not repeat its first point at the end.
            path.closeSubpath();
        }
        FillWith(painter, path, g.brush);
        painter.strokePath(path, PenOf(g.pen, ppi));
        break;
    }
    case GeometryKind::Rect:
    case GeometryKind::Ellipse: {
        Bounds b = g.Extent();
        // The corner (xmin, ymax) comes first because the y flip makes it the top left on the
        // device.
        QRectF r(t.Map(b.xmin, b.ymax), t.Map(b.xmax, b.ymin));
        QPainterPath path;
        if (g.kind == GeometryKind::Rect)
            path.addRect(r);
        else
            path.addEllipse(r);
        FillWith(painter, path, g.brush);
        painter.strokePath(path, PenOf(g.pen, ppi));
        break;
    }
    case GeometryKind::Text: {
        // Letters need the font database of a running application.
        if (!QGuiApplication::instance() || g.textHeight <= 0)
            break;
        QPointF p = t.Map(g.parts[0][0].x, g.parts[0][0].y);
        QFont font(QString::fromStdString(g.font.name));
        // The height is in map units: 50 units at 0.4 pixels per unit are 20 pixels. Qt needs a
        // pixel size above zero, hence the lower limit of 1.
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(g.textHeight * t.sy))));
        font.setBold((g.font.style & 1) != 0);
        font.setItalic((g.font.style & 2) != 0);
        // The move and the rotation apply to this text only; restore undoes them before the next
        // object.
        painter.save();
        painter.translate(p);
        // Qt turns clockwise for positive angles, so the sign is changed to make g.angle run
        // counter-clockwise.
        painter.rotate(-g.angle);
        painter.setFont(font);
        painter.setPen(ColourOf(g.font.fore));
        // The box is centred on the moved origin, so AlignCenter puts the middle of the text on
        // the point. It is large so that the text is not wrapped or cut.
        QRectF box(-10000, -10000, 20000, 20000);
        painter.drawText(box, Qt::AlignCenter, QString::fromStdString(g.text));
        painter.restore();
        break;
    }
    }
}

// The raster as the host draws it: the visible cells, read through the plug-in at the size
// they take on the device, then scaled to it.
// True when some of the object may show inside `view`: its points' box meets it. Texts are
// always drawn (their box depends on the font).
bool MayShow(const Geometry &g, const Bounds &view) {
    if (g.kind == GeometryKind::Text)
        return true;
    // The limits start inverted, so an object without points fails the test below and counts as
    // not visible.
    double xmin = HUGE_VAL, ymin = HUGE_VAL, xmax = -HUGE_VAL, ymax = -HUGE_VAL;
    for (const auto &part : g.parts) {
        for (const XY &p : part) {
            xmin = std::min(xmin, p.x);
            xmax = std::max(xmax, p.x);
            ymin = std::min(ymin, p.y);
            ymax = std::max(ymax, p.y);
        }
    }
    // Boxes that only touch the view still count as visible.
    return !(xmax < view.xmin || xmin > view.xmax || ymax < view.ymin || ymin > view.ymax);
}

// Works from the window to the cells and back: the view's corners give a range of cells, and the
// outer corners of that range give the device rectangle to fill. Sets *error, if given, only when
// the read fails.
bool DrawRaster(QPainter &painter, Table &table, const Window &w, const Transform &t,
                std::string *error) {
    RasterLayer &raster = *table.raster;
    Bounds view = w.MapExtent();
    double corners[8] = {view.xmin, view.ymin, view.xmax, view.ymin,
                         view.xmin, view.ymax, view.xmax, view.ymax};
    // The corners are x, y pairs, and the last argument counts points, not numbers. All four are
    // converted because a rotated raster or another system can put the extremes at any of them.
    ConvertPoints(w.system, table.system, corners, 4);
    double pxmin = 1e300, pxmax = -1e300, pymin = 1e300, pymax = -1e300;
    for (int i = 0; i < 4; ++i) {
        double px, py;
        raster.MapToPixel(corners[2 * i], corners[2 * i + 1], &px, &py);
        pxmin = std::min(pxmin, px);
        pxmax = std::max(pxmax, px);
        pymin = std::min(pymin, py);
        pymax = std::max(pymax, py);
    }
    // Edges that miss a cell boundary by rounding only.
    auto lower = [](double v) { return std::floor(v + 1e-9); };
    // Without the tolerance an edge at 12.0000000001 would round up to 13 and pull in a cell that
    // is not visible.
    auto upper = [](double v) { return std::ceil(v - 1e-9); };
    RasterRect src;
    // Clamped as doubles before the cast, since a view far from the raster can give values an
    // int32_t cannot hold.
    src.x0 = static_cast<int32_t>(std::clamp(lower(pxmin), 0.0, double(raster.Width())));
    src.x1 = static_cast<int32_t>(std::clamp(upper(pxmax), 0.0, double(raster.Width())));
    src.y0 = static_cast<int32_t>(std::clamp(lower(pymin), 0.0, double(raster.Height())));
    src.y1 = static_cast<int32_t>(std::clamp(upper(pymax), 0.0, double(raster.Height())));
    // A raster wholly outside the view is nothing to draw, not a failure.
    if (src.x1 <= src.x0 || src.y1 <= src.y0)
        return true;
    // The device pixels those cells cover.
    double cell[8];
    // Whole cells are used, so the device rectangle may reach past the view. Drawing only to the
    // view's edge would squeeze the border cells.
    raster.PixelToMap(src.x0, src.y0, &cell[0], &cell[1]);
    raster.PixelToMap(src.x1, src.y0, &cell[2], &cell[3]);
    raster.PixelToMap(src.x0, src.y1, &cell[4], &cell[5]);
    raster.PixelToMap(src.x1, src.y1, &cell[6], &cell[7]);
    ConvertPoints(table.system, w.system, cell, 4);
    double dx0 = 1e300, dx1 = -1e300, dy0 = 1e300, dy1 = -1e300;
    for (int i = 0; i < 4; ++i) {
        QPointF p = t.Map(cell[2 * i], cell[2 * i + 1]);
        dx0 = std::min(dx0, p.x());
        dx1 = std::max(dx1, p.x());
        dy0 = std::min(dy0, p.y());
        dy1 = std::max(dy1, p.y());
    }
    // Far beyond the picture the numbers only need to stay in range.
    auto device = [](double v) {
        return static_cast<int32_t>(std::lround(std::clamp(v, -1e9, 1e9)));
    };
    RasterRect dst;
    dst.x0 = device(dx0);
    dst.y0 = device(dy0);
    // Keeps at least one device pixel each way, because Read refuses an empty destination.
    dst.x1 = std::max(dst.x0 + 1, device(dx1));
    dst.y1 = std::max(dst.y0 + 1, device(dy1));
    std::vector<std::vector<uint8_t>> rows;
    uint32_t outWidth = 0;
    if (!raster.Read(dst, src, &rows, &outWidth) || rows.empty()) {
        if (error)
            *error = "Unable to read raster " + raster.GridPath() + ".";
        return false;
    }
    // The picture has the size the plug-in delivered, which may be smaller than dst; drawImage
    // stretches it to fit.
    QImage picture(static_cast<int>(outWidth), static_cast<int>(rows.size()),
                   QImage::Format_RGB888);
    // Copied row by row because QImage pads its rows to 4 bytes: 5 cells take 15 bytes in a row of
    // 16.
    for (size_t i = 0; i < rows.size(); ++i)
        std::memcpy(picture.scanLine(static_cast<int>(i)), rows[i].data(), 3 * outWidth);
    // Without smoothing, enlarged cells keep hard edges and their exact colours.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRectF(dst.x0, dst.y0, dst.x1 - dst.x0, dst.y1 - dst.y0), picture);
    return true;
}

} // namespace

// On false the image still holds the layers that worked, and *error, if given, has the message of
// the last one that failed.
bool RenderMap(Session &s, const Window &w, QImage *image, std::string *error) {
    image->fill(Qt::white);
    if (image->width() <= 0 || image->height() <= 0)
        return true;
    Transform t;
    t.extent = w.MapExtent();
    // One scale for both axes: a picture of another shape than the window shows more of the
    // map around the same centre, never a stretched map.
    double width = t.extent.xmax - t.extent.xmin, height = t.extent.ymax - t.extent.ymin;
    // The smaller ratio makes the whole extent fit. A 200 x 100 extent in a 400 x 400 picture
    // gives min(2, 4) = 2.
    double scale = std::min(image->width() / width, image->height() / height);
    double cx = (t.extent.xmin + t.extent.xmax) / 2, cy = (t.extent.ymin + t.extent.ymax) / 2;
    // Widens the extent around its centre until it has the picture's shape; in the same example it
    // becomes 200 x 200.
    t.extent.xmin = cx - image->width() / scale / 2;
    t.extent.xmax = cx + image->width() / scale / 2;
    t.extent.ymin = cy - image->height() / scale / 2;
    t.extent.ymax = cy + image->height() / scale / 2;
    t.sx = t.sy = scale;
    double ppi = s.Options().pixelsPerInch;
    QPainter painter(image);
    bool ok = true;
    // Layer 1 is on top: draw from the last.
    std::vector<Layer> layers = w.layers;
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        Table &table = *it->table;
        // The try sits inside the loop, so an exception ends only its own layer. Objects of that
        // layer already drawn stay in the picture.
        try {
            if (table.kind == TableKind::Raster) {
                // A raster table without an opened raster is passed over and does not count as a
                // failure.
                if (table.raster && !DrawRaster(painter, table, w, t, error))
                    ok = false;
                continue;
            }
            painter.setRenderHint(QPainter::Antialiasing, false);
            // Objects wholly outside the picture cost no drawing; the margin holds the widest
            // symbol or line.
            const double margin = 64 / scale;
            // The margin is 64 device pixels in map units, for instance 32 units at scale 2.
            Bounds view = t.extent;
            view.xmin -= margin;
            view.ymin -= margin;
            view.xmax += margin;
            view.ymax += margin;
            for (size_t r = 0; r < table.RowCount(); ++r) {
                GeometryPtr g = table.ObjectAt(r);
                if (!g)
                    continue;
                // Converted before the test, because the view is in the window's system.
                GeometryPtr shown = InSystem(g, w.system);
                if (MayShow(*shown, view))
                    DrawObject(painter, *shown, t, ppi);
            }
        } catch (const HostError &e) {
            // A layer whose objects cannot be shown in the window's system is left out.
            if (error)
                *error = e.what();
            ok = false;
        }
    }
    return ok;
}

// The whole file is built in memory, written to a temporary file and only then put at the path, so
// a failed write does not leave a half-written target. Unlike in RenderMap, error must not be
// null.
bool WriteBmp(const QImage &image, const std::string &path, double pixelsPerInch,
              std::string *error) {
    int width = image.width(), height = image.height();
    // BMP rows are padded to 4 bytes: 5 pixels are 15 bytes, and (15 + 3) & ~3 gives 16.
    uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    uint32_t dataSize = stride * static_cast<uint32_t>(height);
    // The 54 bytes are the 14-byte file header and the 40-byte info header. The zero fill also
    // supplies the row padding and the header fields not set below, such as no compression.
    std::vector<uint8_t> file(54 + dataSize, 0);
    // Writing byte by byte gives the little-endian order BMP needs on any processor.
    auto put16 = [&](size_t at, uint16_t v) {
        file[at] = static_cast<uint8_t>(v);
        file[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<uint32_t>(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    // A positive height says that the rows are stored from the bottom up, which the copy loop
    // below follows.
    put32(22, static_cast<uint32_t>(height));
    put16(26, 1);
    put16(28, 24);
    put32(34, dataSize);
    // BMP holds the resolution in pixels per metre: 96 per inch become 3780.
    uint32_t perMetre = static_cast<uint32_t>(std::lround(pixelsPerInch / 0.0254));
    put32(38, perMetre);
    put32(42, perMetre);
    QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        const uchar *line = rgb.constScanLine(y);
        // The top line of the picture goes last in the file.
        uint8_t *out = file.data() + 54 + static_cast<size_t>(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            // Red and blue change places, since BMP stores blue first and RGB888 red first.
            out[3 * x] = line[3 * x + 2];
            out[3 * x + 1] = line[3 * x + 1];
            out[3 * x + 2] = line[3 * x];
        }
    }
    std::string dir = win::DirectoryOf(path);
    std::string temp;
    // The temporary file is made in the target's own folder, so putting it in place does not have
    // to cross file systems. A path without a folder uses the current one.
    if (!win::GetTempFileName(dir.empty() ? "./" : dir, "ovb", &temp)) {
        *error = "Cannot write " + path + ".";
        return false;
    }
    std::ofstream f(temp, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(file.data()), static_cast<std::streamsize>(file.size()));
    // Closed before the check, because a full disk may show only when the last buffer is flushed.
    f.close();
    if (!f || !win::CommitTemporaryFile(temp, path)) {
        // Removes the temporary file whether the write or the commit failed.
        win::DeleteFile(temp);
        *error = "Cannot write " + path + ".";
        return false;
    }
    return true;
}

// If any layer fails, it throws before writing, so no picture with missing layers is saved.
void Session::SaveWindowBmp(Window &w, const std::string &path, int widthPixels, int heightPixels) {
    QImage image(widthPixels, heightPixels, QImage::Format_RGB32);
    if (image.isNull())
        throw HostError("Not enough memory for a picture of " + std::to_string(widthPixels) +
                        " x " + std::to_string(heightPixels) + " pixels.");
    std::string error;
    if (!RenderMap(*this, w, &image, &error))
        throw HostError(error);
    if (!WriteBmp(image, path, options_.pixelsPerInch, &error))
        throw HostError(error);
}

} // namespace ovhost
