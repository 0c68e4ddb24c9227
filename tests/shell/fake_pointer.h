// Real pointer input on the X display the tests run on (XTest), kept apart from the tests
// because X11's headers define macros such as None, True and Status.
#pragma once

namespace qm::test {

void fake_pointer_move(int x, int y);
void fake_button1(bool pressed);

}  // namespace qm::test
