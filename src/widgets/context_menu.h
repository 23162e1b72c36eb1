#pragma once
// Context menus of the form's text controls: the control's own entries (Copy, Select All, …)
// followed by the console's.
#include <functional>

class QMenu;
class QObject;
class QWidget;

namespace wn {

// The control's own menu: a text box's, or the edit line's of an editable combo box. The
// caller owns it; none for other controls.
QMenu* standardMenu(QWidget* control);

// Appends the entries other views offer for the control: the actions of a menu named
// "<control's name>/more" in the control's window (line control adds its own so).
void addOtherViewsEntries(QMenu* menu, QWidget* control);

// A right click on the control pops up what `make` builds (none: no menu), deleted on close.
// Connections live as long as `context`.
void popUpMenuOn(QWidget* control, QObject* context, std::function<QMenu*()> make);

}  // namespace wn
