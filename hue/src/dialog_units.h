// Dialog units of the dialogs' 8-point font as pixels.
#pragma once

#include <QWidget>

namespace hue::Du {

inline int X(int units) { return units * 3 / 2; }
inline int Y(int units) { return units * 13 / 8; }
inline void Place(QWidget* control, int x, int y, int w, int h) {
    control->setGeometry(X(x), Y(y), X(w), Y(h));
}

}  // namespace hue::Du
