// The Grid Legends window (one legend per displayed grid); its list and drawing join it with
// their own code.
#pragma once
#include "ovforms/form.h"

namespace ovdesk {

class TquickLegend : public forms::TForm {
public:
    explicit TquickLegend(QWidget *owner);
};

} // namespace ovdesk
