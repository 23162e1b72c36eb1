#include "app/main_window.h"

namespace wn {

void installExtras(MainWindow&) {}

}  // namespace wn
