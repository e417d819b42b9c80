// The last step from hue, saturation and value to red, green and blue: the hue's sector of the
// colour circle says which channel takes the value v, which the least mixture p, and which the
// falling (q) or rising (t) one. The callers work out v, p, q and t each in its own arithmetic;
// Real is that arithmetic's precision, so the channels come back exactly as it made them.
#pragma once

namespace cells {

template <typename Real> struct HueChannels {
    Real r, g, b;
};

// sector 0 to 5 from red through yellow, green, cyan and blue to magenta; any other as 5.
template <typename Real>
HueChannels<Real> SectorChannels(int sector, Real v, Real p, Real q, Real t) {
    switch (sector) {
    case 0:
        return {v, t, p};
    case 1:
        return {q, v, p};
    case 2:
        return {p, v, t};
    case 3:
        return {p, q, v};
    case 4:
        return {t, p, v};
    default:
        return {v, p, q};
    }
}

} // namespace cells
