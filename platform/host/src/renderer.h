// Drawing map windows (Qt Gui: QPainter on a QImage, no display needed) and writing them as
// Windows bitmaps.
#pragma once
#include <string>

#include "session.h"

class QImage;

namespace ovhost {

// Draws the window's layers into the image (of the size it has) so that the image covers
// exactly the window's map extent: raster layers through their plug-ins, vector layers from
// their tables' objects with their styles. False with *error when a raster could not be read.
bool RenderMap(Session &s, const Window &w, QImage *image, std::string *error);

// Writes the image as a 24-bit Windows bitmap (bottom-up rows, BGR, rows padded to 4 bytes),
// through a temporary file beside it, so that no half-written file is left behind.
bool WriteBmp(const QImage &image, const std::string &path, double pixelsPerInch,
              std::string *error);

} // namespace ovhost
