#pragma once
// The rate a serial line runs at, read and set as a number (Linux termios2: a rate that is none
// of the B* constants is set with BOTHER, so 250,000 or 3,000,000 baud is set exactly). Apart
// from serial_port.cpp: the kernel's own termios header cannot share a file with <termios.h>.
#include <QtGlobal>

namespace wn {

// The line's output rate; 0 when it cannot be read (or not on Linux).
qint32 lineBaud(int fd);
// Sets both directions to exactly `baud`; false when the driver refuses (or not on Linux).
bool setLineBaud(int fd, qint32 baud);

}  // namespace wn
