// The status-bar callback object. While Grid Info tracks the cursor the host holds it (given
// through SetCallBack) and calls its one member, SetStatusText (dispatch id 1), with the whole
// status-bar text whenever that changes; in the cursor-location mode the text's first field
// holds the pointer's map position, which the object reads and passes on.
#pragma once
#include <QString>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "ovhost/automation.h"

namespace ovdesk {

// The n-th field (from 1) of text cut at a one-character delimiter; empty for an empty text,
// n below 1 or a text of fewer fields. A text without the delimiter is its own field 1.
QString GetStatusField(QString text, QChar delimiter, int n);

// The pointer position a status text shows: true with x and y when its first field holds two
// numbers (decimal, the user's separators) or two degrees-minutes-seconds coordinates; false
// for any other text (the zoom, the scale, words). A degrees-minutes-seconds text with a part
// that is no number throws std::invalid_argument.
bool ParseStatusPosition(const QString &text, double *x, double *y);

class TOVAuto final : public ovhost::AutomationObject {
public:
    using CursorPosition = std::function<void(TOVAuto *sender, double x, double y)>;

    TOVAuto() = default;
    ~TOVAuto() = default;
    TOVAuto(const TOVAuto &) = delete;
    TOVAuto &operator=(const TOVAuto &) = delete;

    // Called with every position read; empty until the Grid Info window sets it.
    CursorPosition OnCursorPosition;

    // Throws for a degrees-minutes-seconds text that cannot be read, and passes on whatever
    // OnCursorPosition throws.
    void SetStatusText(const QString &text);

    bool GetIdOfName(std::string_view name, int32_t *id) override;
    // Any failure comes back as kAutomationException with its text: the host's call fails.
    int32_t Invoke(int32_t id, std::span<const ovhost::Variant> args, ovhost::Variant *result,
                   std::string *description) override;
};

} // namespace ovdesk
