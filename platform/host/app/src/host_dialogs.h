// The host's own modal dialogs for a user: line, region and text styles (menu commands 501,
// 502 and 504) and the open-table dialog (102), built on the forms layer so that its modal
// driver answers them in tests and scripts like every other dialog.
#pragma once
#include <QPointer>
#include <QWidget>

#include "ovhost/host.h"

namespace ovhostapp {

class HostDialogsForms : public ovhost::HostDialogs {
public:
    // fallbackOwner owns the dialogs when the host's "Set application window" handle names
    // no living window.
    explicit HostDialogsForms(QWidget *fallbackOwner) : fallbackOwner_(fallbackOwner) {}

    bool LineStyle(int64_t owner, int32_t *width, int32_t *pattern, int32_t *colour) override;
    bool RegionStyle(int64_t owner, int32_t brush[3], int32_t borderPen[3]) override;
    bool TextStyle(int64_t owner, std::string *fontName, int32_t *style, int32_t *size,
                   int32_t *colour) override;
    bool OpenTable(int64_t owner, std::string *path) override;

private:
    QWidget *Owner(int64_t handle) const;
    QPointer<QWidget> fallbackOwner_;
};

// The filter of the host's open-table dialogs.
extern const char *const kTableFilter;

} // namespace ovhostapp
