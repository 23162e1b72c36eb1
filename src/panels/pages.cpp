#include "app/main_window.h"

namespace wn {

void installCommandPages(MainWindow&) {}

}  // namespace wn
