/*
 * Turns numbered keys into catalogue text and stores them with their values for one .tab path;
 * nothing calls Close on destruction, so the caller must.
 */
#include "grid_metadata.h"

#include "bvcells/bvcells.h"
#include "bvterra/bvterra.h"
#include "field_units.h"
#include "ovwin/crt.h"
#include "ovwin/environment.h"
#include "point_reader.h"

namespace field {

namespace {

enum : int32_t {
    kKeyMethod = 1,
    kKeyDate = 2,
    kKeyCreatedBy = 3,
    kKeySourceFile = 4,
};

} // namespace

std::string CatalogueText(int32_t number) {
    const char *text = ovApiGetString(number);
    // A null result becomes an empty string, as std::string cannot be built from null.
    return text ? text : "";
}

std::string FormatCatalogueNumber(int32_t number, int32_t value) {
    std::string text = CatalogueText(number);
    // Just the first "%d" is replaced: "%d of %d" with 7 gives "7 of %d", and text without one
    // returns unchanged.
    size_t at = text.find("%d");
    if (at != std::string::npos)
        text.replace(at, 2, crt::Format("%d", value));
    return text;
}

Metadata::Metadata(const std::string &tabPath, const char *method, const PointFileHeader &header)
    : tabPath_(tabPath) {
    Text(kKeyMethod, method);
    Text(kKeySourceFile, FieldText(header.tablePath, sizeof header.tablePath));
}

void Metadata::Text(int32_t key, const std::string &value) {
    // The grid stands without its metadata, so a refused pair is not a failure.
    ovAddMetaData(tabPath_.c_str(), CatalogueText(key).c_str(), value.c_str());
}

void Metadata::Real(int32_t key, double value) {
    // Six significant digits survive: 1234567 is stored as 1.23457e+06.
    Text(key, crt::Format("%g", value));
}

void Metadata::Integer(int32_t key, int32_t value) {
    Text(key, crt::Format("%d", value));
}

void Metadata::Close() {
    Text(kKeyDate, LocalTimeText());
    Text(kKeyCreatedBy, win::UserName());
}

} // namespace field
