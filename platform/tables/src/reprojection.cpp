#include "reprojection.h"

#include <proj.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "bvtables32.h"
#include "map_objects.h"

namespace ovtables {
namespace {

constexpr double kPi = 3.14159265358979323846;

void Add(std::string *s, const char *key, double value) {
    *s += " +";
    *s += key;
    *s += '=';
    AppendNumber(s, value);
}

bool IsLength(const std::string &parameter) {
    return parameter == "x_0" || parameter == "y_0";
}

bool IsScale(const std::string &parameter) {
    return parameter == "k_0";
}

// The ellipsoid of a datum block; none for a numbered datum without values, whose ellipsoid
// byte means nothing.
const ovcrs::EllipsoidRow *BlockEllipsoid(const DatumBlock &b, const ovcrs::CrsData &data) {
    return b.noValues == kDatumNoValues ? nullptr : data.FindEllipsoid(b.ellipsoid);
}

} // namespace

bool ProjDefinition(const CoordStruct &cs, const ovcrs::CrsData &data, std::string *out,
                    int32_t *code) {
    if (cs.type == kCoordNonEarth) {
        *code = kTableNoReprojection;
        return false;
    }
    if (cs.type < kCoordLongLat || cs.type > kCoordLastProjection) {
        *code = kTableBadCoordSys;
        return false;
    }
    const ovcrs::ProjectionRow *projection = data.FindProjection(cs.type);
    if (!projection || projection->proj.empty() ||
        (cs.type != kCoordLongLat &&
         static_cast<int>(projection->parameters.size()) != ovcrs::ParameterCount(cs.type))) {
        *code = kTableNoReprojection;
        return false;
    }
    const DatumBlock &b = cs.u.datum;
    const ovcrs::EllipsoidRow *ellipsoid = BlockEllipsoid(b, data);
    if (!ellipsoid) {
        *code = kTableUnknownDatum;
        return false;
    }
    std::string s = "+proj=" + projection->proj;
    double metres = 1.0;
    if (cs.type != kCoordLongLat) {
        const ovcrs::UnitRow *unit = data.FindUnit(cs.units);
        if (!unit) {
            *code = kTableBadCoordSys;
            return false;
        }
        metres = unit->metresPerUnit;
        for (size_t i = 0; i < projection->parameters.size(); ++i) {
            const std::string &p = projection->parameters[i];
            if (p == "-")
                continue;
            if (!std::isfinite(cs.params[i])) {
                *code = kTableBadCoordSys;
                return false;
            }
            // False eastings and northings are always metres to PROJ.
            Add(&s, p.c_str(), IsLength(p) ? cs.params[i] * metres : cs.params[i]);
        }
    }
    Add(&s, "a", ellipsoid->semiMajorAxis);
    if (ellipsoid->inverseFlattening > 0)
        Add(&s, "rf", ellipsoid->inverseFlattening);
    else
        Add(&s, "b", ellipsoid->semiMajorAxis);
    // The block rotates the coordinate frame; PROJ's towgs84 takes position-vector rotations.
    const double towgs84[7] = {b.dx, b.dy, b.dz, -b.rx, -b.ry, -b.rz, b.scale};
    s += " +towgs84=";
    for (int i = 0; i < 7; ++i) {
        if (!std::isfinite(towgs84[i]) || !std::isfinite(b.primeMeridian)) {
            *code = kTableBadCoordSys;
            return false;
        }
        if (i > 0)
            s += ',';
        AppendNumber(&s, towgs84[i] == 0 ? 0.0 : towgs84[i]);
    }
    Add(&s, "pm", b.primeMeridian);
    if (cs.type != kCoordLongLat)
        Add(&s, "to_meter", metres);
    s += " +no_defs +type=crs";
    *out = s;
    return true;
}

bool CompleteRecord(CoordStruct *cs, const ovcrs::CrsData &data) {
    std::memset(&cs->completion, 0, sizeof cs->completion);
    if (cs->type < kCoordNonEarth || cs->type > kCoordLastProjection)
        return false;
    if (cs->type <= kCoordLongLat)
        return true;
    CoordCompletion &c = cs->completion;
    const DatumBlock &b = cs->u.datum;
    c.datumNumber = ovcrs::FindDatumNumber(b, data.DatumTable());
    c.ellipsoidNumber = b.ellipsoid;
    if (const ovcrs::EllipsoidRow *e = BlockEllipsoid(b, data)) {
        c.semiMajorAxis = e->semiMajorAxis;
        c.inverseFlattening = e->inverseFlattening;
        double f = e->inverseFlattening > 0 ? 1.0 / e->inverseFlattening : 0.0;
        c.eccentricitySq = f * (2 - f);
        c.semiMinorAxis = e->semiMajorAxis * (1 - f);
    }
    if (const ovcrs::UnitRow *u = data.FindUnit(cs->units))
        c.metresPerUnit = u->metresPerUnit;
    const ovcrs::ProjectionRow *p = data.FindProjection(cs->type);
    for (int i = 0; i < ovcrs::ParameterCount(cs->type); ++i) {
        std::string name = p && i < static_cast<int>(p->parameters.size()) ? p->parameters[i] : "";
        double v = cs->params[i];
        if (IsLength(name) || name == "-")
            c.paramsSI[i] = v * c.metresPerUnit;
        else if (IsScale(name) || name.empty())
            c.paramsSI[i] = v;
        else
            c.paramsSI[i] = v * kPi / 180.0;
    }
    c.completed = 1;
    return true;
}

namespace {

void Destroy(PJ_CONTEXT *ctx, PJ *pj) {
    if (pj)
        proj_destroy(pj);
    if (ctx)
        proj_context_destroy(ctx);
}

// Operations built and no longer in use, each on its own context, to be taken again by the
// next conversion between the same two definitions: building one (the search of PROJ's
// database included) costs milliseconds, as much as converting some thousands of points, and
// readers open table after table in the same systems. An operation taken is held by one
// Reprojector alone, so no two threads ever use it at once. PROJ converts each point on its
// own, so an operation gives the same numbers however often it was used before.
class IdleOperations {
public:
    bool Take(const std::string &source, const std::string &target, PJ_CONTEXT **ctx, PJ **pj) {
        std::lock_guard<std::mutex> hold(lock_);
        for (size_t i = idle_.size(); i-- > 0;) {
            if (idle_[i].source == source && idle_[i].target == target) {
                *ctx = idle_[i].ctx;
                *pj = idle_[i].pj;
                idle_.erase(idle_.begin() + static_cast<long>(i));
                return true;
            }
        }
        return false;
    }

    // Keeps the operation for later, or destroys it when it cannot be kept.
    void Give(const std::string &source, const std::string &target, PJ_CONTEXT *ctx,
              PJ *pj) noexcept {
        Idle evicted{};
        try {
            std::lock_guard<std::mutex> hold(lock_);
            if (idle_.size() == kKept) {
                evicted = std::move(idle_.front());
                idle_.erase(idle_.begin());
            }
            idle_.push_back({source, target, ctx, pj});
        } catch (...) {
            Destroy(ctx, pj);
        }
        Destroy(evicted.ctx, evicted.pj);
    }

private:
    // Enough for the copies of every conversion thread of a few pairs of systems.
    static constexpr size_t kKept = 24;
    struct Idle {
        std::string source, target;
        PJ_CONTEXT *ctx = nullptr;
        PJ *pj = nullptr;
    };
    std::mutex lock_;
    std::vector<Idle> idle_; // the most recently returned last
};

// Never destroyed: operations kept at exit are left to the system rather than destroyed
// after PROJ's own state may be gone.
IdleOperations &Idle() {
    static IdleOperations *idle = new IdleOperations;
    return *idle;
}

} // namespace

Reprojector::~Reprojector() {
    if (pj_)
        Idle().Give(source_, target_, static_cast<PJ_CONTEXT *>(ctx_), static_cast<PJ *>(pj_));
    else if (ctx_)
        proj_context_destroy(static_cast<PJ_CONTEXT *>(ctx_));
}

bool Reprojector::Init(const CoordStruct &from, const CoordStruct &to, const ovcrs::CrsData &data,
                       int32_t *code) {
    if (from.type == kCoordNonEarth || to.type == kCoordNonEarth) {
        if (from.type != to.type) {
            *code = kTableNoReprojection;
            return false;
        }
        const ovcrs::UnitRow *a = data.FindUnit(from.u.nonEarth.units);
        const ovcrs::UnitRow *b = data.FindUnit(to.u.nonEarth.units);
        if (from.u.nonEarth.units == to.u.nonEarth.units) {
            scale_ = 1.0;
        } else if (a && b) {
            scale_ = a->metresPerUnit / b->metresPerUnit;
        } else {
            *code = kTableNoReprojection;
            return false;
        }
        return true;
    }
    std::string source, target;
    if (!ProjDefinition(from, data, &source, code) || !ProjDefinition(to, data, &target, code))
        return false;
    if (source == target)
        return true;
    return Create(source, target, code);
}

bool Reprojector::InitCopy(const Reprojector &other, int32_t *code) {
    scale_ = other.scale_;
    if (!other.pj_)
        return true;
    return Create(other.source_, other.target_, code);
}

bool Reprojector::Create(const std::string &source, const std::string &target, int32_t *code) {
    PJ_CONTEXT *ctx = nullptr;
    PJ *pj = nullptr;
    if (!Idle().Take(source, target, &ctx, &pj)) {
        ctx = proj_context_create();
        if (!ctx) {
            *code = kTableOutOfMemory;
            return false;
        }
        proj_log_level(ctx, PJ_LOG_NONE);
        PJ *raw = proj_create_crs_to_crs(ctx, source.c_str(), target.c_str(), nullptr);
        pj = raw ? proj_normalize_for_visualization(ctx, raw) : nullptr;
        if (raw)
            proj_destroy(raw);
        if (!pj) {
            proj_context_destroy(ctx);
            *code = kTableNoReprojection;
            return false;
        }
    }
    try {
        source_ = source;
        target_ = target;
    } catch (...) {
        Destroy(ctx, pj);
        throw;
    }
    ctx_ = ctx;
    pj_ = pj;
    return true;
}

namespace {

bool Converted(double v) {
    return std::isfinite(v) && std::abs(v) != HUGE_VAL;
}

} // namespace

void Reprojector::Convert(double *xy, size_t n) const {
    if (n == 0)
        return;
    if (!pj_) {
        if (scale_ != 1.0) {
            for (size_t i = 0; i < 2 * n; ++i)
                xy[i] *= scale_;
        }
        return;
    }
    PJ *pj = static_cast<PJ *>(pj_);
    proj_errno_reset(pj);
    proj_trans_generic(pj, PJ_FWD, xy, 2 * sizeof(double), n, xy + 1, 2 * sizeof(double), n,
                       nullptr, 0, 0, nullptr, 0, 0);
}

bool Reprojector::Transform(double *xy, size_t n) const {
    Convert(xy, n);
    if (!pj_)
        return true;
    for (size_t i = 0; i < 2 * n; ++i) {
        if (!Converted(xy[i]))
            return false;
    }
    return true;
}

size_t Reprojector::TransformUntilFailure(double *xy, size_t n) const {
    if (!pj_) {
        Transform(xy, n);
        return n;
    }
    // Pieces small enough to keep a copy of in the cache, so that the pairs after a failure
    // can be put back.
    constexpr size_t kPiece = 1024;
    double before[2 * kPiece];
    for (size_t start = 0; start < n; start += kPiece) {
        const size_t count = std::min(kPiece, n - start);
        double *piece = xy + 2 * start;
        std::memcpy(before, piece, 2 * count * sizeof(double));
        Transform(piece, count);
        for (size_t i = 0; i < count; ++i) {
            if (!Converted(piece[2 * i]) || !Converted(piece[2 * i + 1])) {
                std::memcpy(piece + 2 * i, before + 2 * i, 2 * (count - i) * sizeof(double));
                return start + i;
            }
        }
    }
    return n;
}

} // namespace ovtables
