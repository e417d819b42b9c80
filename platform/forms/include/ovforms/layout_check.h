// What a user would see wrong in a form's layout, for the tests that walk every form.
#pragma once
#include "ovforms/application.h"

#include <QLabel>
#include <QStringList>
#include <QWidget>

namespace forms {

// Two visible controls of one parent that overlap, a visible control that reaches outside
// its parent, and a control whose caption or value does not fit the room it has in its own
// font (a label, panel, button, check box, radio button, group title or an item of a combo
// box), one text each ("<parent>: <a> overlaps <b>", "<parent>: <a> cuts "<text>""). Every
// page of a page
// control or another stack of pages is walked, each page shown in turn (the page shown
// before is shown again); the pieces inside a single control (the edit of a spin box, the
// bars of a list) are its own business.
OVFORMS_API QStringList LayoutFaults(QWidget &form);

// The text a label shows, as a user reads it: accelerator marks taken as the platform takes
// them.
OVFORMS_API QString ShownText(const QLabel &label);

} // namespace forms
