#pragma once

// Whether the desktop composites windows. Without a compositing manager (a bare X11 window manager), the
// see-through parts of a translucent window come out black, so a shaped popup must cut its shape with a mask.
// Wayland and the offscreen platform always blend.
bool desktopCompositesWindows();
