// The legend table the host receives from the legend generator, drawn with the real grid and
// spatial libraries; and the contour legend.
#include <gtest/gtest.h>

#include "legend_desk.h"
#include "legend_form.h"

using namespace desktest;

namespace {

} // namespace
