/*
 * Drives real pointer motion and button-1 presses through XTest on the X connection behind GDK's
 * default display, flushing after each fake event so it is sent at once.
 */
#include "fake_pointer.h"

#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace qm::test {

namespace {
Display* display() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }
}  // namespace

void fake_pointer_move(int x, int y) {
    // Screen -1 means the screen the pointer is currently on.
    XTestFakeMotionEvent(display(), -1, x, y, 0);
    XFlush(display());
}

void fake_button1(bool pressed) {
    XTestFakeButtonEvent(display(), 1, pressed ? True : False, 0);
    XFlush(display());
}

}  // namespace qm::test
