/*
 * Derives starting search radii and means from sample data and carries the settings from a control
 * block into a parameter object. SetKrigControl works on the raw columns of a table and fills the
 * block with defaults, which the assignment operator then copies into a KrigParm. Init is the
 * shorter route: it takes radius and mean from loaded point data and leaves the other settings
 * alone. Both routes share MeanOf and the same radius rule, a quarter of the summed extents.
 */
#include "ovnumerics/krig_params.h"

#include <algorithm>

namespace {

// The mean of the values that differ from blank (exact comparison); 0 when none does.
template <class Values> float MeanOf(const Values &values, int n, float blank) {
    double total = 0;
    int count = 0;
    for (int i = 0; i < n; ++i) {
        if (values[i] == blank)
            continue;
        total += values[i];
        ++count;
    }
    return count > 0 ? static_cast<float>(total / count) : 0.0f;
}

} // namespace

// Uses the frame stored in the data, so that must be set beforehand. A frame of 100 by 60 gives a
// radius of 160 / 4 = 40, half the average side.
void KrigParm::Init(T_point_data &data) {
    const float r = static_cast<float>(((data.xmax - data.xmin) + (data.ymax - data.ymin)) / 4);
    radius[0] = radius[1] = r;
    const float m = MeanOf(data.values, data.values.count, data.blank);
    mean[0] = mean[1] = m;
}

// A null control leaves the parameters as they were.
KrigParm &KrigParm::operator=(const KrigControl *c) {
    if (!c)
        return *this;
    mode = c->mode;
    word2 = c->word2;
    method = c->method;
    block = c->block;
    word5 = c->word5;
    driftSwitch = c->driftSwitch;
    for (int i = 0; i < 2; ++i) {
        radius[i] = c->radius[i];
        mean[i] = c->mean[i];
        minPoints[i] = c->minPoints[i];
        maxPoints[i] = c->maxPoints[i];
        xBlock[i] = c->xBlock[i];
        yBlock[i] = c->yBlock[i];
    }
    std::copy(c->drift, c->drift + 5, drift);
    return *this;
}

extern "C" void SetKrigControl(KrigControl *control, TTable *table) {
    if (!control || !table)
        return;
    const int n = std::max(table->count, 0);
    const float m = n > 0 && table->z ? MeanOf(table->z, n, table->blank) : 0.0f;
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    // Without rows or without either coordinate column the extents stay 0, and so does the radius;
    // the mean depends on the z column alone.
    if (n > 0 && table->x && table->y) {
        x0 = x1 = table->x[0];
        y0 = y1 = table->y[0];
        for (int i = 1; i < n; ++i) {
            x0 = std::min(x0, table->x[i]);
            x1 = std::max(x1, table->x[i]);
            y0 = std::min(y0, table->y[i]);
            y1 = std::max(y1, table->y[i]);
        }
    }
    const float r = static_cast<float>(((x1 - x0) + (y1 - y0)) * 0.25);
    control->mode = 0;
    control->word2 = 2;
    control->method = 1;
    control->block = 0;
    control->word5 = 0;
    control->driftSwitch = 0;
    for (int i = 0; i < 2; ++i) {
        control->radius[i] = r;
        control->mean[i] = m;
        control->minPoints[i] = 3;
        control->maxPoints[i] = 10;
        control->xBlock[i] = 1;
        control->yBlock[i] = 1;
    }
    control->fromData = 0;
}
