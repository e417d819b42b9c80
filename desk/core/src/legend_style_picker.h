// The host's style dialogs for the legend's pens and fonts: the stored clause is made current,
// the dialog runs owned by the legend window, the choice is read back and the host's own
// style is current again afterwards.
#pragma once
#include <cstdint>
#include <string>

class QWidget;

namespace ovdesk {

inline constexpr int32_t kLineStyleDialog = 501;
inline constexpr int32_t kTextStyleDialog = 504;

// current: "CurrentPen()" or "CurrentFont()". A host failure is shown; the clause stays.
void PickStyle(QWidget *dialog, const char *current, int32_t command, std::string *clause);

} // namespace ovdesk
