#pragma once
// Reading a script file, for the headless run, `include` and the script window: only a regular
// file is read (a folder, a FIFO, a device is refused by what it is), never more than the
// language's 1 MB limit, and never in a way that can block (a FIFO without a writer, a device
// that never ends). The text is UTF-8 (a byte-order mark is dropped); a file that is not valid
// UTF-8 is read as GBK, as Windows Notepad saves "ANSI" on a Chinese system.
#include <QString>

namespace wn {

// False with the reason in *why (naming the path) when the file cannot be a script.
bool readScriptFile(const QString& path, QString* text, QString* why);

}  // namespace wn
