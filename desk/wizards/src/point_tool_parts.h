// What the Voronoi, region-area and aggregation tools share: the table files a temporary copy
// leaves, the points of a mappable table read into a point file, and the host's region style
// read back as the six numbers ovfacet draws regions with.
#pragma once
#include <QString>

#include <cstdint>
#include <string>

#include "object_tables.h" // DeleteTableFiles
#include "ovfacet/ovfacet.h"

namespace ovdesk {

// Deletes one file when it exists.
void DeleteFileIfExists(const std::string &path);

// The points of the table file source (z from column, 0 for the row number) read into a new
// point file under the progress window's "Reading Points". The result is in LastResultCode
// (9999 when the call raised or ovgate is not bound); *pointFile gets the library's name,
// also after a failure (it may have left a part behind).
uint32_t ReadMappablePoints(const std::string &source, int32_t column, int32_t ignoreZero,
                            const std::string &description, const std::string &unitName,
                            uint8_t unitCode, std::string *pointFile);

// The numbers of a host style text "Name (a, b, c)", trimmed and read as integers; false for
// a text of another form.
bool StyleClauseNumbers(const std::string &text, int32_t *numbers, int *count, int capacity);

// The pen and brush of the texts of "CurrentPen()" and "currentBrush()": a brush without a
// third number has no background (-1). False when either text is not of the host's form.
bool RegionStyleFromHost(const std::string &brush, const std::string &pen, RegionStyle *style);

// Whether a column name may stand bare in a host statement: letters A-Z and a-z, digits and
// underscores only, not empty.
bool IsPlainColumnName(const std::string &name);

// The smoothness of the boundary choices "&Coarse", "&Medium", "F&ine".
double SmoothnessOfItem(int item);

} // namespace ovdesk
