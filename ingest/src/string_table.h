// The library's texts by resource id (English), with the placeholders %1 and %2.
#pragma once
#include <cstdint>
#include <string>

namespace ingest {

enum TextId : uint32_t {
    kTextCannotOpenInput = 102,
    kTextReading = 133,
    kTextWriting = 134,
    kTextConvertedFrom = 138,
    kTextReadingDem = 149,
    kTextWritingPlain = 150,
    kTextReadingDted = 151,
    kTextReadingCrc = 154,
    kTextReadingGeoSoft = 156,
    kTextReadingGsc = 157,
    kTextReadingOs = 158,
    kTextTranslating = 196,
    kTextReadingWriting = 197,
    kTextScanning = 198,
};

// The text of an id; empty for an id the table does not hold.
std::string LoadText(uint32_t id);
// The text with %1 and %2 replaced by first and second.
std::string FormatText(uint32_t id, const std::string &first, const std::string &second = {});

} // namespace ingest
