// Must not compile: reading the module's answers needs QtCore only (the fuzzers and the tests read
// them without a window); the windows that show them are a layer of their own. The test that
// builds this file passes only on that error.
#include <QWidget>

#include "answers/module_answers.h"
