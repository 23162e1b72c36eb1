// Must not compile: turning a recorded session into a script needs QtCore only (events in, text
// out, tested without a window); the script window only wires it. The test that builds this
// file passes only on that error.
#include <QWidget>

#include "recorder/session_recording.h"
