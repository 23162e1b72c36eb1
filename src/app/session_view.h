#pragma once
// The console's everyday extras around the specified form: the context menus of the logs, the
// send box and the port box, their shortcuts, the send history, the live port list and the
// settings remembered between runs. Wiring only; the logic lives in session/ and serial/.
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "app/view_context.h"

#include "serial/live_port_list.h"
#include "session/capture.h"
#include "session/send_history.h"

class QAction;
class QMenu;
class QSettings;
class QWidget;

namespace wn {

class IFileDialogs;
class IPortEnumerator;
class IPortWatcher;
class LogView;
class Reconnector;

// What the session's pieces work with beyond the views' context.
struct SessionContext {
    ViewContext view;
    QWidget& window;  // the top-level window: closing it saves, its frame's place is remembered
    LogView& sendLog;
    LogView& receiveLog;
    IPortEnumerator& enumerator;          // the devices the live port list follows
    IPortWatcher* portWatcher = nullptr;  // device events; none: the list changes on 扫描 only
    IFileDialogs* files = nullptr;        // none: the desktop's file dialog
    std::function<void(const QString&)> portReport;  // takes the live list's port report
};

class SessionView : public QObject {
    Q_OBJECT
public:
    explicit SessionView(const SessionContext& context);
    ~SessionView() override;

    // The menu the named control shows on a right click: its own entries (Copy, Select All, …)
    // followed by the console's. The caller owns it. Text24, Text25, Text23 or Combo1.
    QMenu* contextMenu(const QString& controlName);

    SendHistory& history() { return history_; }

    // Remembered settings: read into the form before the window shows; the port choice once
    // the port list is filled.
    void restore();
    void restorePortChoice();
    void save();

    // The port lists follow the devices now.
    void refreshPortList();
    // What the two port lists show, and the port an open uses (a typed path as typed).
    PortListState portListState() const;
    QString portTextForOpen() const { return portForOpen(portListState()); }

    Reconnector* reconnector() const { return reconnector_; }
    CaptureFile& capture() { return capture_; }

private:
    void buildActions();
    void attachMenus();
    void wireHistory();
    void wireLivePortList();
    void wireReconnect();
    void saveLog(const QString& which);
    void wireReceiveOptions();
    void toggleCapture();
    void stopCapture();
    bool eventFilter(QObject* watched, QEvent* event) override;

    SessionContext context_;
    QSettings* settings_ = nullptr;
    IFileDialogs* files_ = nullptr;
    std::unique_ptr<IFileDialogs> ownFiles_;
    SendHistory history_;
    CaptureFile capture_;
    QMetaObject::Connection captureTap_;
    Reconnector* reconnector_ = nullptr;
    QString statusText_;
    bool portTyped_ = false;
    bool settingHistoryText_ = false;
};

// Builds the session's pieces, parented to the context's owner.
SessionView* installSession(const SessionContext& context);

}  // namespace wn
