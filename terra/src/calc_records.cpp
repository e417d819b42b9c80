#include "calc_records.h"

#include <algorithm>
#include <cstdint>

namespace terra {

namespace {

// The temporary a number names: |n|, widened so that the most negative number has one too.
int64_t TemporaryNumber(int32_t reference) {
    int64_t n = reference;
    return n < 0 ? -n : n;
}

} // namespace

void CalcRecordList::Build(const GridCalcRecord *records, int32_t count) {
    const auto n = static_cast<size_t>(count);
    // The final slot and every temporary a record names, each once; a reference to a
    // temporary that no record writes reads a zero instead of lying beyond the table.
    std::vector<int64_t> numbers{0};
    for (size_t i = 0; i < n; ++i) {
        const GridCalcRecord &r = records[i];
        numbers.push_back(TemporaryNumber(r.result));
        for (int32_t ref : {r.aRef, r.bRef})
            if (ref < 0)
                numbers.push_back(TemporaryNumber(ref));
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    temporaries_.assign(numbers.size(), 0.0);
    constants_.assign(2 * n, 0.0);
    nodes_.assign(n, GridCalcOperation{});
    auto temporary = [&](int32_t ref) {
        size_t index = static_cast<size_t>(
            std::lower_bound(numbers.begin(), numbers.end(), TemporaryNumber(ref)) -
            numbers.begin());
        return &temporaries_[index];
    };
    for (size_t i = 0; i < n; ++i) {
        const GridCalcRecord &r = records[i];
        GridCalcOperation &node = nodes_[i];
        node.result = temporary(r.result);
        if (r.aRef < 0) {
            node.a = temporary(r.aRef);
        } else {
            constants_[2 * i] = r.a;
            node.a = &constants_[2 * i];
            node.aGrid = r.aRef;
        }
        if (r.bRef < 0) {
            node.b = temporary(r.bRef);
        } else {
            constants_[2 * i + 1] = r.b;
            node.b = &constants_[2 * i + 1];
            node.bGrid = r.bRef;
        }
        node.op = r.op;
        node.next = i + 1 < n ? &nodes_[i + 1] : nullptr;
    }
}

} // namespace terra
