// Must not compile: the headless runner links no widget, so a script run needs no display
// library. The test that builds this file passes only on that error.
#include <QWidget>

#include "cli/script_cli.h"
