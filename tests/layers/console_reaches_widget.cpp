// Must not compile: the logic layers depend on QtCore only; widgets belong to the views and to
// platform's widgets part, which this layer does not link. The test that builds this file
// passes only on that error.
#include <QWidget>

#include "console/console.h"
