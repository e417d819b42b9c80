// ovsmooth's build of the in-memory grid classes: f64 frame, z range and steps, f32 cells and
// the most negative f32 as blank, with the members only this library has. The build's own
// instantiation stays inside the library; the six members below are exported by their class
// names for outside callers.
#pragma once
#include "ovnumerics/net.h"

#define OV_SMOOTH_MEMBER __attribute__((visibility("default")))

namespace smooth {

struct SmoothBuild : NetBuildDefaults {
    using Frame = double;
    using ZRange = double;
    using Step = double;
    using Cell = float;
    using Blank = float;
    static constexpr bool kInitSetsBlank = true;
    static constexpr Blank kInitBlank = -3.4028235e38f;
    static constexpr ZRange kMinZStart = 1e20;
    static constexpr ZRange kMaxZStart = -1e20;
};

constexpr float kBlank = SmoothBuild::kInitBlank;

class T_net_parm : public NetParm<SmoothBuild> {
public:
    // Every cell equal to old becomes new; the number changed. The z range stays.
    OV_SMOOTH_MEMBER int Substitute(float oldValue, float newValue);
    // Every non-blank cell and both ends of the z range times factor (not swapped when the
    // factor is negative).
    OV_SMOOTH_MEMBER void Multiply(float factor);
    // Differences along x (per row) and y (per column) divided by the step; the first cell
    // takes the difference of the first two, a blank on either side gives blank. The z range
    // is recomputed. Nothing below two columns (rows).
    OV_SMOOTH_MEMBER void Xderivative();
    OV_SMOOTH_MEMBER void Yderivative();
    OV_SMOOTH_MEMBER void XYderivative();
    // Non-blank cells to (v - zmin) / (zmax - zmin) and the range to 0 ... 1; nothing when the
    // range has no width. The range is taken as it stands (run minZmax first).
    OV_SMOOTH_MEMBER void Normalize();
};

// target releases its rows and mask and becomes a copy of source with rows and a mask (every
// bit set) of its own. False when memory runs out (target is then empty).
bool CopyGridDeep(const T_net_parm &source, T_net_parm &target);

} // namespace smooth
