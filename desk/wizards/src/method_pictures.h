// The start page's pictures of the interpolation methods: one 170 x 170 image per item of
// the method list, drawn here rather than loaded, so that each shows the idea of its method.
#pragma once
#include <QPixmap>

namespace ovdesk {

inline constexpr int kMethodPictureSide = 170;
inline constexpr int kMethodPictureCount = 6;

// The image of method item 0..5 (triangulation, inverse distance, natural neighbour,
// rectangular, kriging, custom estimation); an empty pixmap for any other index.
QPixmap MethodPictureImage(int item);

} // namespace ovdesk
