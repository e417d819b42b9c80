// The metadata a point engine adds to a new grid's .tab companion, keys by catalogue number.
// ovfield and ovsmooth build this source each into themselves.
#pragma once
#include "bvterra/point_file.h"

#include <cstdint>
#include <string>

namespace field {

// The metadata of a new grid, key by catalogue number: the method first, the source table,
// the method's keys, and the date and user last (Close).
class Metadata {
public:
    Metadata(const std::string &tabPath, const char *method, const PointFileHeader &header);
    void Text(int32_t key, const std::string &value);
    void Real(int32_t key, double value);
    void Integer(int32_t key, int32_t value);
    void Close();

private:
    std::string tabPath_;
};

// The catalogue text of a number.
std::string CatalogueText(int32_t number);
// The catalogue text of a number with its "%d" replaced by value. The text may come from a
// translation, so it is never used as a format.
std::string FormatCatalogueNumber(int32_t number, int32_t value);

} // namespace field
