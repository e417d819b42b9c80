// The kriging metadata texts, for the output step and its tests.
#pragma once
#include <string>

#include "ovestimate/ovestimate.h"

namespace estimate {

// name with its extension replaced by "tab" (".tab" appended when the file part has none).
std::string CompanionName(const char *name);
std::string TrendPolynomialText(const KrigParm &parm);
// The parameter text of structure k.
std::string StructureText(const VariogramModel &model, int k);
void AddModelMetaData(const std::string &tab, const VariogramModel &model);
void AddKrigingMetaData(const std::string &tab, const TNet &net, const KrigParm &parm,
                        const VariogramModel &model);

} // namespace estimate
