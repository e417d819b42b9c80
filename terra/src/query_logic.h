// The logic codes of the grid query evaluated at one node: bracket pairs are reduced from the
// innermost, each to the truth of the flat list between them, until one code is left.
#pragma once
#include "bvterra/bvterra.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace terra::query {

enum class Truth { kFalse, kTrue, kError };

// The low bytes of the codes before the end code.
inline std::vector<uint8_t> LogicBytes(const uint16_t *codes) {
    std::vector<uint8_t> bytes;
    for (; static_cast<uint8_t>(*codes) != OV_LOGIC_END; ++codes)
        bytes.push_back(static_cast<uint8_t>(*codes));
    return bytes;
}

namespace detail {

// An operand: the constants 0 and 1, otherwise clause code - 10 (an index below 0 is an
// error, which the clause function reports).
template <typename ClauseFn> Truth Operand(uint8_t code, ClauseFn &clause) {
    if (code == OV_LOGIC_FALSE)
        return Truth::kFalse;
    if (code == OV_LOGIC_TRUE)
        return Truth::kTrue;
    return clause(static_cast<int>(code) - OV_LOGIC_CLAUSE);
}

// Operands at even positions, connectors at odd ones. An empty list and a list that ends
// with a connector are malformed.
template <typename ClauseFn> Truth Flat(const uint8_t *codes, size_t n, ClauseFn &clause) {
    if (n % 2 == 0)
        return Truth::kError;
    if (n == 1)
        return Operand(codes[0], clause);
    const uint8_t connector = codes[1];
    for (size_t j = 3; j < n; j += 2)
        if (codes[j] != connector)
            return Truth::kError;
    if (connector != OV_LOGIC_AND && connector != OV_LOGIC_OR)
        return Truth::kError;
    // The first deciding operand ends the list; an operand in error decides nothing.
    const Truth deciding = connector == OV_LOGIC_AND ? Truth::kFalse : Truth::kTrue;
    for (size_t j = 0; j < n; j += 2)
        if (Operand(codes[j], clause) == deciding)
            return deciding;
    return connector == OV_LOGIC_AND ? Truth::kTrue : Truth::kFalse;
}

} // namespace detail

// The expression's truth at a node; clause(i) gives the truth of clause i there. work is
// scratch room kept by the caller between nodes.
template <typename ClauseFn>
Truth Evaluate(const std::vector<uint8_t> &codes, std::vector<uint8_t> &work, ClauseFn &&clause) {
    work.assign(codes.begin(), codes.end());
    while (work.size() > 1) {
        if (work[0] == OV_LOGIC_CLOSE)
            return Truth::kError;
        auto close = std::find(work.begin(), work.end(), OV_LOGIC_CLOSE);
        if (close == work.end())
            return Truth::kError;
        auto open = std::find(std::make_reverse_iterator(close), work.rend(), OV_LOGIC_OPEN);
        if (open == work.rend())
            return Truth::kError;
        auto first = open.base(); // just after the opening bracket
        Truth inner = detail::Flat(&*first, static_cast<size_t>(close - first), clause);
        if (inner == Truth::kError)
            return Truth::kError;
        *(first - 1) = inner == Truth::kTrue ? OV_LOGIC_TRUE : OV_LOGIC_FALSE;
        work.erase(first, close + 1);
    }
    if (work.empty())
        return Truth::kError;
    return work[0] == OV_LOGIC_TRUE ? Truth::kTrue : Truth::kFalse;
}

} // namespace terra::query
