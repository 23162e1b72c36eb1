// Must not compile: the network layer and the console are side by side; what both need lives
// in core/. The test that builds this file passes only on that error.
#include "console/console.h"
#include "network/net_session.h"
