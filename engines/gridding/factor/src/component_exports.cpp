// ovFindPC, ovPrincipalComponents and ovGridSignificance.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bvterra/bvterra.h"
#include "factor_codes.h"
#include "ovfactor/ovfactor.h"
#include "principal_components.h"
#include "result_tables.h"

using namespace factor;

namespace {

constexpr double kEpsilon = 1e-6;

// Both range tests are written in the negated form so that a NaN, which fails every comparison, is
// refused too. The limits themselves are allowed: 0 and 100 percent, 0 and n components, a cut-off
// of 0 or 1.
int32_t CheckSettings(int32_t n, double percentage, int32_t components, double cutOff) {
    if (!(percentage >= 0 && percentage <= 100))
        return kBadPercentage;
    if (components < 0 || components > n)
        return kBadComponents;
    if (!(cutOff >= 0 && cutOff <= 1))
        return kBadCutOff;
    return kOk;
}

// The four tables of one significance run under a fresh temporary name; whatever of them
// exists, and the name's own empty file, is removed when the run ends.
class TemporaryTables {
public:
    // When no temporary name can be had, the constructor returns with pointers_ empty. Made() then
    // answers false, and Names() and Weights() must not be used.
    TemporaryTables() {
        char name[260] = {};
        if (!ovGetTmpFileName(name))
            return;
        placeholder_ = name;
        const size_t dot = placeholder_.rfind('.');
        const size_t slash = placeholder_.find_last_of("/\\");
        // A dot counts as the start of an extension only when it lies after the last slash.
        // "/tmp/a.b/x.tmp" gives "/tmp/a.b/x", while "/tmp/a.b/x" is kept whole instead of being
        // cut inside the folder name.
        const std::string base = dot != std::string::npos &&
                                         (slash == std::string::npos || dot > slash)
                                     ? placeholder_.substr(0, dot)
                                     : placeholder_;
        // The order is that of the `tables` argument of ovPrincipalComponents: eigen, weights,
        // variance, correlation. Weights() relies on it by taking index 1.
        for (const char *ending : {"_eigen.tab", "_weigh.tab", ".tab", "_cor.tab"})
            names_.push_back(base + ending);
        // The pointers are taken in a second loop, once names_ has its final size. Taken while it
        // still grew, they could be left dangling when the vector moves its strings.
        for (std::string &n : names_)
            pointers_.push_back(n.data());
    }
    ~TemporaryTables() {
        TableJob job;
        for (const std::string &n : names_) {
            OpenTable table(n.c_str(), kTableModeRead);
            table.Drop();
        }
        if (!placeholder_.empty())
            std::remove(placeholder_.c_str());
    }
    // A copy would hold pointers into the other object's strings, and both destructors would
    // remove the same files.
    TemporaryTables(const TemporaryTables &) = delete;
    TemporaryTables &operator=(const TemporaryTables &) = delete;
    bool Made() const { return pointers_.size() == 4; }
    char **Names() { return pointers_.data(); }
    const std::string &Weights() const { return names_[1]; }

private:
    std::string placeholder_;
    std::vector<std::string> names_;
    std::vector<char *> pointers_;
};

} // namespace

// Reads the whole correlation matrix into memory first and computes from that copy. The inner
// block destroys the table objects before PrincipalComponentTables starts to write its results.
extern "C" OVFACTOR_API int32_t ovFindPC(const char *correlationTab, char **tables,
                                         double percentage, int32_t components, double cutOff,
                                         uint32_t start, uint32_t end, ProgressCallback progress) {
    const bool on = progress != nullptr;
    if (on && BadRange(start, end))
        return kBadRange;
    ProgressWindow window(on, "Finding Principal Components...", start);
    Matrix matrix;
    std::vector<std::string> names;
    {
        TableJob job;
        OpenTable table(correlationTab, kTableModeReadWrite);
        if (!table.Handle())
            return kCorrelationTableNotOpened;
        // The row count stands for the number of grids, so `components` is checked against the
        // table and not against a count from the caller.
        const int32_t n = TableRowCount(table.Handle(), nullptr);
        if (const int32_t refused = CheckSettings(n, percentage, components, cutOff))
            return refused;
        // Only the first three names are needed here; the correlation table comes in through its
        // own argument, and tables[3] is not looked at.
        if (!tables || !tables[0] || !tables[1] || !tables[2])
            return kTableNotCreated;
        if (const int32_t failed = ReadCorrelationMatrix(table.Handle(), &matrix, &names))
            return failed;
    }
    ComponentSettings settings;
    settings.percentage = percentage;
    settings.components = components;
    settings.cutOff = cutOff;
    const int32_t result = PrincipalComponentTables(std::move(matrix), names, tables, kEpsilon,
                                                    settings, Progress(on, start, end));
    window.Close();
    return result;
}

// Runs ovCorrelationGRD and then ovFindPC on the table it has just written to tables[3]. The
// settings are checked against `count` beforehand, so a bad percentage or cut-off is refused
// before any grid is read.
extern "C" OVFACTOR_API int32_t ovPrincipalComponents(int32_t count, GridHeader **grids,
                                                      const ExtentRect *rect, char **tables,
                                                      int32_t cellRule, double percentage,
                                                      int32_t components, double cutOff,
                                                      uint32_t start, uint32_t end,
                                                      ProgressCallback progress) {
    const bool on = progress != nullptr;
    if (on && BadRange(start, end))
        return kBadRange;
    ProgressWindow window(on, "Principal Components...", start);
    if (count < 0)
        return kNegativeCount;
    if (const int32_t refused = CheckSettings(count, percentage, components, cutOff))
        return refused;
    if (!tables || !tables[3])
        return kCorrelationTableNotOpened;
    // Both steps report through the spatial library's own window entry.
    int32_t result = ovCorrelationGRD(count, grids, rect, tables[3], cellRule, start, end,
                                      &ovUpdateProgress);
    if (result == kOk)
        result = ovFindPC(tables[3], tables, percentage, components, cutOff, start, end,
                          &ovUpdateProgress);
    window.Close();
    return result;
}

// Runs the whole analysis into temporary tables and reads back only the weights. `level` is also
// passed as the cut-off, so a level outside 0 ... 1 is refused with 923. Passing `count` as the
// component count leaves the choice of components to the 90 percent.
extern "C" OVFACTOR_API int32_t ovGridSignificance(int32_t count, GridHeader **grids,
                                                   double level, double *values,
                                                   ProgressCallback progress) {
    ExtentRect rect{};
    for (int32_t i = 0; i < count && grids; ++i) {
        if (!grids[i])
            return kTooFewGrids;
        const GridHeader &g = *grids[i];
        // The rectangle becomes the union of all extents, so it never cuts the grids' common
        // region any further. The first grid seeds it, because the zeros it starts with would
        // otherwise count as coordinates.
        if (i == 0 || g.xmin < rect.xmin)
            rect.xmin = g.xmin;
        if (i == 0 || g.ymin < rect.ymin)
            rect.ymin = g.ymin;
        if (i == 0 || g.xmax > rect.xmax)
            rect.xmax = g.xmax;
        if (i == 0 || g.ymax > rect.ymax)
            rect.ymax = g.ymax;
    }
    // Declared before the job and the weights table below, so it is destroyed after them and the
    // files are dropped only once this function's own handle is gone.
    TemporaryTables tables;
    if (!tables.Made())
        return kWorkFileNotMade;
    if (const int32_t failed = ovPrincipalComponents(count, grids, &rect, tables.Names(), 0, 90.0,
                                                     count, level, 0, 100, progress))
        return failed;

    TableJob job;
    OpenTable weights(tables.Weights().c_str(), kTableModeRead);
    // The table error sits above the low 12 bits: error 2 gives 0x20000191 | 0x2000 = 0x20002191.
    if (!weights.Handle())
        return static_cast<int32_t>(0x20000191u | (static_cast<uint32_t>(TableLastError()) << 12));
    const int32_t rows = TableRowCount(weights.Handle(), nullptr);
    const int32_t columns = TableColumnCount(weights.Handle(), nullptr);
    std::vector<char> text(static_cast<size_t>(260 + 32 * std::max(columns, 1)));
    // Table rows count from 1 and values from 0, so row r belongs to values[r - 1]. The limit by
    // `count` keeps a longer table from writing past the caller's array.
    for (int32_t r = 1; values && r <= rows && r <= count; ++r) {
        if (!TableReadRowSized(weights.Handle(), r, text.data(), static_cast<int32_t>(text.size()),
                               nullptr))
            return static_cast<int32_t>(0x20000191u |
                                        (static_cast<uint32_t>(TableLastError()) << 12));
        for (int32_t field = 2; field <= columns; ++field) {
            double x = 0;
            if (ovGetValueFromMIAttrStr(text.data(), field, &x) != 0)
                break;
            // The comparison is signed, so a strong negative weight does not count. With level
            // 0.5, a stored 0.6 and weights 0.3, 0.7 and -0.9, the result is 0.7. The caller must
            // set values[] beforehand, as the old content takes part.
            if (x > level && x > values[r - 1])
                values[r - 1] = x;
        }
    }
    return kOk;
}
