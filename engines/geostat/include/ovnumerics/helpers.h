// Free helpers shared by the numeric classes and the variogram and kriging engines: number
// formatting for metadata texts, a precision rule, linear interpolation in an evenly spaced
// table, the extents of a point block array, byte and string copies, string joining, and the
// error sink of the numeric classes.
#pragma once
#include <cstdint>

#include "ovnumerics/export.h"

template <class T> struct BlkArr;
struct T_point_XY;

// The text every allocation failure of the numeric classes hands to err_mess.
inline constexpr const char *kNoMemoryText = "NEW = NULL ";

// v in fixed-point form in buf (which holds width + 1 characters): a sign character ("-" or a
// blank), the integer digits, the point and at most `decimals` digits after it, never more
// than `width` characters. The digits and the point's position are those of ecvt with `width`
// significant digits after v is rounded at the last decimal. Returns buf.
OV_NUMERICS_API char *ftoa(double v, char *buf, int width, int decimals);

// The number of decimals that fit a field of `width` characters beside the integer digits of
// the larger magnitude of a and b: width - digits - 2.
OV_NUMERICS_API int def_precision(int width, float a, float b);

// The value at x of the table values[0..n-1] sampled at x0, x0 + step, ...; blank outside the
// table and next to a blank sample.
OV_NUMERICS_API float LinearInterpolation(const float *values, float x0, float x, float step, int n,
                                          float blank);

// Extents of the points in use, from 1e25 for the minima and -1e25 for the maxima.
OV_NUMERICS_API void MaxMinT_point_XY(const BlkArr<T_point_XY> &points, float &xmin, float &xmax,
                                      float &ymin, float &ymax);

// n bytes from src to dst (the two may overlap); nothing when n is 0.
OV_NUMERICS_API void copy(const void *src, void *dst, unsigned n);
// n bytes at p set to the low byte of fill; returns p.
OV_NUMERICS_API void *copy(void *p, int fill, unsigned n);
// The string src with its terminator to dst; returns dst.
OV_NUMERICS_API char *copy(const char *src, char *dst);

// A new buffer holding s1 followed by s2 to s6 up to the first null argument (a null s1 gives
// an empty text). The caller frees it with delete[]; null when it cannot be allocated.
OV_NUMERICS_API char *sum(const char *s1, const char *s2 = nullptr, const char *s3 = nullptr,
                          const char *s4 = nullptr, const char *s5 = nullptr,
                          const char *s6 = nullptr);

// The error sink of the numeric classes. ovnumerics shows nothing: the operation that failed
// reports it to its caller, which turns it into its own result code.
OV_NUMERICS_API void err_mess(const char *text);
