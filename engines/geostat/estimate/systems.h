// The kriging systems and their parts: the model in the two forms the systems use, the
// neighbour search and the two node loops.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "ovestimate/ovestimate.h"

namespace estimate {

inline constexpr float kNodeBlank = -2e37f;
inline constexpr double kDegree = 0.01745329238474369;

// The model of a run, in f64, with each structure's rotation kept.
struct KrigModel {
    int n = 0;
    double nugget = 0;
    int type[6] = {};
    double range[6] = {}, sill[6] = {};
    double cosT[6] = {}, sinT[6] = {}, ratio[6] = {};
    bool anisotropic = false;
    double cMax = 0;

    explicit KrigModel(const VariogramModel &model);
    // The squared distance of (dx, dy) under structure k's angle and ratio (plain when the
    // model is isotropic).
    double AnisDistance2(double dx, double dy, int k) const;
    // The variogram between two points at displacement (dx, dy); 0 at a distance of 0.
    double KrigVariogram(double dx, double dy) const;
    // The covariance between two points at displacement (dx, dy); Cmax at a distance of 0.
    double KrigCovariance(double dx, double dy) const;
};

// Structure function of type at distance h.
double StructureValue(int type, double range, double sill, double h);

// The neighbours of grid nodes among the usable points: buckets over the points, and the
// candidates taken in point order by the scan's rule, so that the kept neighbours, ties
// included, are those of a scan of every point.
class NeighbourSearch {
public:
    // usable[i]: point i may be a neighbour. maxKept: the most neighbours kept.
    NeighbourSearch(const BlkArr<T_point_XY> &points, const std::vector<uint8_t> &usable,
                    int maxKept);
    // The candidates of one search; a thread that searches keeps its own.
    struct Scratch {
        std::vector<std::pair<int32_t, double>> found;
        std::vector<double> heap;
    };

    // The nearest points within radius of (x, y), nearest first, into index and dist2;
    // returns their number. literal: scan every point in index order instead.
    int Find(double x, double y, double radius, bool literal, int *index, double *dist2);
    // The same with the candidates in scratch, so that threads can search at once.
    int Find(double x, double y, double radius, bool literal, int *index, double *dist2,
             Scratch &scratch) const;

private:
    void Keep(int i, double d2, int &count, int *index, double *dist2) const;

    std::vector<double> px_, py_;
    std::vector<uint8_t> usable_;
    int maxKept_;
    int cols_ = 1, rows_ = 1;
    double x0_ = 0, y0_ = 0, side_ = 1;
    std::vector<int32_t> start_; // bucket b holds order_[start_[b] .. start_[b + 1])
    std::vector<int32_t> order_;
    Scratch scratch_;
};

// Simple (method 0) and ordinary (method 1) kriging of grid's nodes; the variance goes to
// krig's deviation, whose rows exist. 0, or -1 when cancelled, out of memory or with more
// than 100 block points. literal: neighbours by a scan of every point.
int KrigSimpleOrdinary(const BlkArr<T_point_XY> &points, BlkArr<float> **values, float blank,
                       T_net_parm &grid, T_net_Krig *krig, int nVariables,
                       const VariogramModel *const *models, ProgressCallback progress,
                       bool literal = false);
// Universal kriging with the drift terms the parameters choose; no external drift grid is
// supported (it must be null).
int KrigUniversal(const BlkArr<T_point_XY> &points, const BlkArr<float> &values, float blank,
                  T_net_parm &grid, T_net_Krig *krig, const VariogramModel &model,
                  float **externalDrift, ProgressCallback progress, bool literal = false);

// The object form of CallKriging with the choice of search.
int RunKriging(T_point_data &data, const VariogramModel &model, ProgressCallback progress,
               bool literal);

} // namespace estimate
