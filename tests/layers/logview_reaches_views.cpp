// Must not compile: the log widget sits below the views that use it (the serial page, the
// network page), so their headers are not on its include path. The test that builds this file
// passes only on that error.
#include "logview/log_view.h"
#include "views/view_context.h"
