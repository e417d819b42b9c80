/*
 * Keeps two tables from form class name to opening function, filled by the register functions and
 * searched by the open functions.
 */
#include "dialog_openers.h"

#include <map>

namespace ovdesk {

namespace {
// The map is built on first use, so a registration from another source's static initialiser finds
// it ready whatever the initialisation order.
std::map<std::string, DialogOpener> &Openers() {
    static std::map<std::string, DialogOpener> openers;
    return openers;
}
std::map<std::string, InspectionOpener> &InspectionOpeners() {
    static std::map<std::string, InspectionOpener> openers;
    return openers;
}
} // namespace

// A second registration under the same name replaces the first.
void RegisterDialogOpener(const std::string &formClass, DialogOpener opener) {
    Openers()[formClass] = opener;
}

void RegisterInspectionOpener(const std::string &formClass, InspectionOpener opener) {
    InspectionOpeners()[formClass] = opener;
}

bool OpenDialog(const std::string &formClass) {
    auto found = Openers().find(formClass);
    // A null function registered under a name is treated like a missing one.
    if (found == Openers().end() || !found->second)
        return false;
    found->second();
    return true;
}

bool HasInspectionOpener(const std::string &formClass) {
    auto found = InspectionOpeners().find(formClass);
    return found != InspectionOpeners().end() && found->second;
}

bool OpenInspection(const std::string &formClass, const std::string *tables, int count) {
    auto found = InspectionOpeners().find(formClass);
    if (found == InspectionOpeners().end() || !found->second)
        return false;
    found->second(tables, count);
    return true;
}

} // namespace ovdesk
