// Where dialogs and message boxes open: centred on the window they belong to, on that window's
// screen, and clear of a progress window whose text the user is reading.
#pragma once

class QWidget;

namespace fw {

// The window a dialog belongs to: its parent's window when that is shown, else the nearest shown one
// up the chain, else the modal window, the window the user works in or the program's main window
// (without a window manager nothing may be active); null when no window is shown.
QWidget* ownerWindowOf(QWidget* parent, const QWidget* self);

// Moves the top-level window to the centre of owner (the screen's centre without one), then out
// from over any shown window marked with keepUncovered, and into the screen.
void placeOnOwner(QWidget* window, const QWidget* owner);

// Marks a window (a progress window) that other dialogs must not cover.
void keepUncovered(QWidget* window, bool on = true);

}  // namespace fw
