#pragma once
// The buttons that always send the same command: the GPIO page, the common-commands page, and
// one button each in the smart-configuration and TCP-server frames.
#include <vector>

#include "form/form.h"
#include "panels/panel.h"

namespace wn::panels {

struct FixedCommand {
    const char* button;
    const char* parent;  // frame or tab page
    const char* caption;
    const char* command;  // without line end
    const char* tip;  // empty: none
    int x, y, w, h;  // twips
};

// All fifty-five, one row each.
const std::vector<FixedCommand>& fixedCommands();

std::vector<form::Control> fixedCommandRows();
std::vector<PanelButton> fixedCommandButtons();

}  // namespace wn::panels
