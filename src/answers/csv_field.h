#pragma once
#include <QString>

namespace wn {

// One CSV cell: quoted when it holds a comma, a quote or a line end; a text that starts like a
// formula ("=", "+", "-", "@"…: a network's name, a command such as "+++") gets a leading "'",
// so a spreadsheet shows it instead of running it.
QString csvField(QString s);

}  // namespace wn
