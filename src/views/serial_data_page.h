#pragma once
// The serial data page: the two logs, the counters and the manual sending box.
#include "views/view_context.h"

namespace wn {

class LogView;

// The page's controls (logs included) into the form; their frames must exist already.
void buildSerialDataPage(form::Form& form);
// Counters (on Timer2's tick), the clear buttons and manual sending (AT发送 paced by Timer6).
// Needs the form, the console, those two timers and the logs the console writes to.
void wireSerialDataPage(const ViewContext& context, LogView& sendLog, LogView& receiveLog);

}  // namespace wn
