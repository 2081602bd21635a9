#pragma once

#include "runtime/bounded_string.h"

namespace ctecka {

// Draws the page `name` again for a book being edited: the palettes and the font are read
// again first, then the page is shown as a link to it would show it. When that fails (a file
// that no longer opens, a read error), everything the screen and the links showed before comes
// back, the graphics mode stays, and wiring.live.failure says why; the run goes on. A break or
// a close of the window on the way still ends the run. A redraw asked for while it draws (the
// page edited again) makes it stop at its next file operation, the screen from before put
// back, so that the key loop draws the latest edit next.
void RedrawEditedPage(const BoundedString& name);

// Shows the page `name` that a link or a step through the pages shown leads to, in a book being
// edited: when it cannot be drawn (a page not written yet), the page from before stays as a
// failed redraw leaves it and wiring.live.failure says why. A redraw asked for meanwhile waits
// for it. True when the page was drawn.
bool ShowFollowedEditedPage(const BoundedString& name);

}  // namespace ctecka
