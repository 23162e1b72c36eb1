#pragma once
// The rate a client set on a pseudo-terminal's slave, read from the master side (a pty's
// termios requests on the master reach the slave's settings). Apart from pty_server.cpp: the
// kernel's own termios header, needed for rates beyond the B* constants (74,880 baud), cannot
// share a file with <termios.h>.
#include <QtGlobal>

namespace wn {

// 0 when it cannot be read.
qint32 ptySlaveBaud(int masterFd);

}  // namespace wn
