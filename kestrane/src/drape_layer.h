// A picture laid over a grid. Its fields and loading come with drapes; until then a grid's
// drape list holds default entries only.
#pragma once

namespace kestrane {

struct DrapeLayer {
    bool operator==(const DrapeLayer &) const = default;
};

} // namespace kestrane
