// The pointer and the keyboard of the X display through its XTEST extension, kept apart from Qt's
// headers (Xlib's macros clash with them).
#pragma once

namespace xtest {

// The display of $DISPLAY, or null.
void *OpenDisplay();
void CloseDisplay(void *display);
void MovePointer(void *display, int x, int y);
// The first button pressed (down) or released.
void PressButton(void *display, bool down);
// The key of an X key symbol name ("Control_L", "a", "5") pressed (down) or released; false
// when the display has no key for it.
bool PressKey(void *display, const char *keysym, bool down);

} // namespace xtest
