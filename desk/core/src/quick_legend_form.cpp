#include "quick_legend_form.h"

namespace ovdesk {

TquickLegend::TquickLegend(QWidget *owner) : TForm(owner, "quickLegend") {
    SetCaption("Grid Legends");
    SetBorderStyle(forms::bsSizeToolWin);
}

} // namespace ovdesk
