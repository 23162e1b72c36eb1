// Must not compile: scripts run with and without a window, so the window's header is not on
// their include path. The test that builds this file passes only on that error.
#include "app/main_window.h"
#include "script/script.h"
