// The decay and exclusion curves the location profiler weighs points by: each read from its
// file in the program directory ("ovWeight.cfg", "ovxclude.cfg"; one "name,X,Y,slope" a
// line), or one default curve when the file is missing, and the values of a chosen curve.
#pragma once
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace ovdesk {

// The three numbers of a curve: X, the distance ratio of its inflection point; Y, its value
// there; and its slope there.
struct CurveValues {
    double x = 0, y = 0, slope = 0;
};

// One file's curves: four text fields a row, the numbers with the user's decimal separator.
struct CurveList {
    std::vector<QStringList> rows;
    // The entry a list shows chosen at first: the second, or the only one.
    int selected = -1;
    QStringList Names() const;
    // The numbers of row i read with the user's decimal separator; false when the row has
    // none (an empty line, a field that is no number).
    bool Values(int row, CurveValues *values) const;
};

inline constexpr const char *kDecayCurveFile = "ovWeight.cfg";
inline constexpr const char *kExclusionCurveFile = "ovxclude.cfg";
inline constexpr CurveValues kDefaultDecay{0.7, 0.4, -3};
inline constexpr CurveValues kDefaultExclusion{0.05, 0.1, 10};
// What the engine takes as no decay and no exclusion at all.
inline constexpr CurveValues kNoDecay{0.99999, 0.01, -200000};
inline constexpr CurveValues kNoExclusion{0.01, 0.01, 99};

// A file read, or its default as the only curve ("Default Curve") when it does not exist or
// holds no line.
CurveList ReadCurveFile(const std::string &path, const CurveValues &fallback);

} // namespace ovdesk
