#pragma once
// The interface is Chinese whatever the system's locale: Qt's own texts (the standard buttons,
// the text boxes' menus, the file dialogs) come from Qt's Chinese translation.
#include <QString>

class QCoreApplication;

namespace wn {

// Loads Qt's Chinese translation from Qt's translations folder, or from beside the program (a
// Windows install ships it there). False when it was found nowhere; the texts stay English.
bool installChineseQtTexts(QCoreApplication& app);

// The command line's own texts in Chinese: --help's "Usage/Options" lines and the help and
// version options, and the errors of a bad command line ("Missing value after …"). Built in,
// so they do not depend on a translation file being installed.
void installCommandLineTexts(QCoreApplication& app);

// The texts Qt's Chinese translation lacks (the file dialog's type column: "Folder", "Drive"…),
// from the program's own catalogue. Searched before Qt's translation, answering only these.
void installMissingQtTexts(QCoreApplication& app);

}  // namespace wn
