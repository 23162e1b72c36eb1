#pragma once
// The console's everyday extras around the specified form: the context menus of the logs, the
// send box and the port box, their shortcuts, the send history, the live port list and the
// settings remembered between runs. Wiring only; the logic lives in session/ and serial/.
#include <QObject>
#include <QPointer>
#include <memory>

#include "serial/live_port_list.h"
#include "session/capture.h"
#include "session/send_history.h"

class QAction;
class QMenu;
class QSettings;
class QWidget;

namespace wn {

class MainWindow;
class IFileDialogs;
class Reconnector;

class SessionView : public QObject {
    Q_OBJECT
public:
    explicit SessionView(MainWindow& window);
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

    MainWindow& window_;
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

}  // namespace wn
