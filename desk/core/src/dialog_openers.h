// The dialogs the Grid Manager opens but does not own (calculator, query, reclass, terrain
// tools, inspection, grid files, import): each source registers one opening function under
// its form's class name; the Grid Manager opens them by that name. A name without an opener
// does nothing, so an entry whose dialog has not arrived yet stays quiet.
#pragma once
#include <string>

namespace ovdesk {

using DialogOpener = void (*)();
// The inspection dialogs are prepared with the tables that can take their results.
using InspectionOpener = void (*)(const std::string *tables, int count);

void RegisterDialogOpener(const std::string &formClass, DialogOpener opener);
void RegisterInspectionOpener(const std::string &formClass, InspectionOpener opener);
// False when nothing is registered under the name.
bool OpenDialog(const std::string &formClass);
bool HasInspectionOpener(const std::string &formClass);
bool OpenInspection(const std::string &formClass, const std::string *tables, int count);

} // namespace ovdesk
