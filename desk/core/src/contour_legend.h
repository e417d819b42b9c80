// The legend of a contour table: one box or line sample per level in the level's style,
// with its label and the usual titles, drawn by a legend generator that is never shown.
#pragma once

namespace ovdesk {

// Makes the contour dialog's legend drawer the legend generator's contour legend. Run at
// every start.
void InstallContourLegendDrawer();

} // namespace ovdesk
