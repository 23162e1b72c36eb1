// Must not compile: the console sits below the window, so the window's header is not on its
// include path. The test that builds this file passes only on that error.
#include "app/main_window.h"
#include "console/console.h"
