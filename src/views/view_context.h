#pragma once
// What the window's views work with, built once by the window. Views take this instead of the
// whole window, so each can be built and tested with only the parts it uses.
#include <QString>
#include <functional>

#include "core/clock.h"

class QObject;
class QSettings;
class QTimer;

namespace wn {

namespace form {
class Form;
}
class Console;
class IDialogs;
class PortControl;

struct ViewContext {
    QObject& owner;  // parent of what the views make (the window)
    form::Form& form;
    Console& console;
    PortControl& portControl;
    IDialogs& dialogs;
    std::function<QTimer*(const QString&)> timer;  // the window's timers by designer name
    QSettings* settings = nullptr;  // remembered settings; none: nothing is remembered
    Clock& clock = steadyClock();  // what the waiting units (AT发送, 定时发送, scripts) wait on
};

}  // namespace wn
