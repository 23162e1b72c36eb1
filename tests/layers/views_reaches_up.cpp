// Must not compile: the views get what they need through their context, never from the window
// that composes them, so the window's header is not on their include path. The test that
// builds this file passes only on that error.
#include "app/main_window.h"
#include "views/view_context.h"
