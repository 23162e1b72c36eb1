#pragma once
// What the session's pieces (port box, log menus, send history) work with beyond the views'
// context.
#include <QString>
#include <functional>

#include "views/view_context.h"

class QWidget;

namespace wn {

class IFileDialogs;
class IPortEnumerator;
class IPortWatcher;
class LogView;

struct SessionContext {
    ViewContext view;
    QWidget& window;  // the top-level window: closing it saves, its frame's place is remembered
    LogView& sendLog;
    LogView& receiveLog;
    IPortEnumerator& enumerator;  // the devices the live port list follows
    IPortWatcher* portWatcher = nullptr;  // device events; none: the list changes on 扫描 only
    IFileDialogs* files = nullptr;  // none: the desktop's file dialog
    std::function<void(const QString&)> portReport;  // takes the live list's port report
};

}  // namespace wn
