#pragma once
// Lost and damaged bytes on the screen: the driver's counts since the port opened in the status
// bar's tooltip, and one notice in the receive log (and the status bar) at the first loss of an
// open.
#include "views/view_context.h"

namespace wn {

class ISerialPort;
class LineErrorWatch;

LineErrorWatch* installLineErrorsView(const ViewContext& context, ISerialPort& port);

}  // namespace wn
