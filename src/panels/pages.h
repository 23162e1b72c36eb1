#pragma once
// The command pages: their controls as rows and their buttons. installCommandPages builds and
// wires them all.
#include <vector>

#include "form/form.h"
#include "panels/panel.h"

namespace wn {
class Console;
}

namespace wn::panels {

// 基本设置: echo, the module's UART, its addresses, deep sleep.
std::vector<form::Control> basicPageRows();
std::vector<PanelButton> basicPageButtons();

// WIFI设置: work mode, joining an access point, the module's own access point, smart
// configuration, DHCP, joining at power-on.
std::vector<form::Control> wifiPageRows();
std::vector<PanelButton> wifiPageButtons();

// 网络应用: TCP server, timeout, TCP and UDP clients, closing a link, ping.
std::vector<form::Control> networkPageRows();
std::vector<PanelButton> networkPageButtons();

}  // namespace wn::panels

namespace wn {

// Builds the command pages' controls into the form and sends each button's line through the
// console. Needs no window: the form and the console are all a page uses.
void installCommandPages(form::Form& form, Console& console);

}  // namespace wn
