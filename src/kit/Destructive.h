#pragma once

class QAbstractButton;
class QAction;

// The destructive role: what undoes something that cannot be had back at once reads in the theme's red, as the
// confirmation's button and Settings' "Sign Out" do. It follows the theme while the control lives.
namespace Destructive {

// The button's text in the theme's destructive red.
void mark(QAbstractButton* button);

// A menu item drawn in that red, text and icon, except under the highlight, where the highlight's ink reads.
void mark(QAction* action);
bool isMarked(const QAction* action);

} // namespace Destructive
