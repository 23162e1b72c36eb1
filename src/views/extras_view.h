#pragma once
// The desktop extras of the window: docking at the screen edges, the picture panel and the two
// links.
#include <QPoint>
#include <QString>
#include <functional>
#include <optional>

#include "views/view_context.h"

class QWidget;

namespace wn {

class IPictureLoader;
class IUrlOpener;

struct ExtrasContext {
    const ViewContext& view;  // the form and the timers: Timer1 docks, Timer4 turns the pictures
    QWidget& window;  // the top-level window that docks and is placed when first shown
    QString programDir;  // where the "images" folder and links.txt stand
    // Where the window's frame was last, when remembered; none: centred.
    std::optional<QPoint> rememberedPosition;
    IPictureLoader* pictures = nullptr;  // none: the panel shows nothing
    IUrlOpener* urls = nullptr;  // none: the links do nothing
    // Called before a link opens (the window steps back from topmost so the browser shows).
    std::function<void()> beforeLink = {};
    // Which of the console's windows open at once this is: later ones open offset down and right.
    int instance = 0;
};

// Builds and wires the extras; returns the picture panel's first load (start-up steps 5 to 7),
// for the window to run in its place in the start-up.
std::function<void()> installExtras(const ExtrasContext& context);

}  // namespace wn
