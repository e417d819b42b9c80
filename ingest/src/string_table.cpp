/*
 * Looks up message texts by number and fills in their placeholders. FormatText gets its pattern
 * through LoadText, so an unknown id yields an empty string from both and no error. The table is
 * constant and calls share no other state.
 */
#include "string_table.h"

#include <iterator>

namespace ingest {

namespace {

struct Entry {
    uint32_t id;
    const char *text;
};

// Ids in ascending order.
const Entry kTexts[] = {
    {102, "Cannot open file %1 for input."},
    {133, "Reading %1..."},
    {134, "Writing %1..."},
    {138, "Converted from %1"},
    {149, "Reading DEM file %1"},
    {150, "Writing %1"},
    {151, "Reading DTED file %1..."},
    {154, "Reading CRC file %1..."},
    {156, "Reading GeoSoft File %1..."},
    {157, "Reading GSC File %1..."},
    {158, "Reading UK O.S. File %1..."},
    {196, "Translating %1..."},
    {197, "Reading %1, Writing %2..."},
    {198, "Scanning %1..."},
    {205, "USGS DEM"},
    {206, "ASCII Import"},
    {207, "CRC 500-metre"},
    {208, "DTED"},
    {209, "GeoSoft"},
    {210, "GSC Text"},
    {211, "MapInfo MIG"},
    {212, "MONA"},
    {213, "Ordnance Survey"},
    {214, "Swedish"},
    {215, "SDTS Archive"},
    {216, "QED"},
    {217, "CE4"},
};

} // namespace

std::string LoadText(uint32_t id) {
    // A plain scan that does not rely on the ids being sorted.
    for (const Entry &e : kTexts)
        if (e.id == id)
            return e.text;
    return {};
}

std::string FormatText(uint32_t id, const std::string &first, const std::string &second) {
    const std::string pattern = LoadText(id);
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        // The length test keeps a "%" at the very end from being read past; a "%" before any other
        // character is copied as it is.
        if (pattern[i] == '%' && i + 1 < pattern.size() &&
            (pattern[i + 1] == '1' || pattern[i + 1] == '2')) {
            // Inserted text is not scanned again, so a file name containing "%2" stays intact.
            out += pattern[i + 1] == '1' ? first : second;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

} // namespace ingest
