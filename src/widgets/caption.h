#pragma once
#include <QString>

class QWidget;

namespace wn {

// The words a control shows the user as its own: a button's text (its shortcut mark left out),
// a label's text, a group's title; empty for anything else. What the guide names a control by.
QString captionOf(const QWidget* w);

}  // namespace wn
