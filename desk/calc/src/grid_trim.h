// A grid cut to a region of a host table through the spatial library's ovTrimGrid: the
// region's table made readable (a selection copied, its copy deleted on every path), the
// progress window "Trimming Grid", the result opened and mapped in the host; on a failure
// the files named in leftovers are deleted and the library's text shown.
#pragma once
#include <initializer_list>
#include <string>

#include "bvcells/grid_records.h"
#include "clicked_object.h"

namespace ovdesk {

void TrimGridToRegion(ClickedObject &object, const std::string &selectTail, GridHeader *grid,
                      const std::string &output, std::initializer_list<std::string> leftovers);

} // namespace ovdesk
