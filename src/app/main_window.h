#pragma once
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "console/console.h"
#include "form/form.h"
#include "network/network_option.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/port_enumerator.h"
#include "platform/serial_port.h"
#include "serial/port_control.h"
#include "views/view_context.h"

class QTabWidget;
class QComboBox;
class QPushButton;
class QSettings;

namespace wn {

class TopmostView;

class INetLink;
class LogView;
class SessionView;
class IFileDialogs;
class IPortWatcher;
class NetworkView;
class RemotePortList;

// What the window gets from the platform. The product passes the Qt implementations, tests
// pass fakes.
struct Services {
    ISerialPort* port = nullptr;
    IPortEnumerator* enumerator = nullptr;
    IDialogs* dialogs = nullptr;
    IUrlOpener* urls = nullptr;
    IPictureLoader* pictures = nullptr;
    QString programDir;  // where "1.she" and "images" stand
    // Where the window's frame was last, when that is remembered; the window then opens there
    // (moved onto a screen if need be) instead of centred.
    std::optional<QPoint> rememberedPosition;
    // Which of the console's windows open at once this is (0: the first); later ones open
    // offset, so that none hides another.
    int instance = 0;
    QSettings* settings = nullptr;  // remembered settings; none: every start is the design
    IPortWatcher* portWatcher = nullptr;  // device events; none: the list changes on 扫描 only
    IFileDialogs* files = nullptr;  // none: the desktop's file dialog
    // Whether the network functions are on; null: off, kept for this run only.
    INetworkOption* networkOption = nullptr;
    // Makes the network view's link, parented to the given object; none: real sockets.
    std::function<INetLink*(QObject* parent)> netLinks;
    // What the waiting units wait on; none: the steady clock and Qt's timers.
    Clock* clock = nullptr;
};

// Form1: the one window of the program.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(const Services& services, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Start-up, in order: topmost and shown, skin, port list, counters, first picture, first
    // tabs. Separate from the constructor so tests can look at a window before it runs.
    void startUp();

    // Fills the two port lists from the platform's devices (without clearing them) and
    // returns the port report.
    QString GetSerialPort();
    QString ckxx() const { return ckxx_; }
    bool skinApplied() const { return skinApplied_; }

    form::Form& form() { return form_; }
    Console& console() { return *console_; }
    PortControl& portControl() { return *portControl_; }
    const Services& services() const { return services_; }
    // What the views get instead of the window.
    const ViewContext& context() const { return *context_; }
    QTimer* timer(const QString& name) const { return findChild<QTimer*>(name); }
    LogView* sendLog() const { return sendLog_.get(); }
    LogView* receiveLog() const { return receiveLog_.get(); }
    SessionView* session() const { return session_; }
    NetworkView* networkView() const { return networkView_; }
    TopmostView* topmost() const { return topmost_; }

    static QString windowTitleText() { return QStringLiteral("WN7330调试工具V2.1"); }
    static QSize clientSize() { return {form::px(17925), form::px(9870)}; }

private:
    void buildSkeleton();
    void wirePortFrame();
    QTabWidget* makeTabs(const QString& name, int x, int y, int w, int h, const QStringList& captions);

    Services services_;
    form::Form form_;
    QString ckxx_;
    bool skinApplied_ = false;
    std::unique_ptr<LogView> sendLog_;
    std::unique_ptr<LogView> receiveLog_;
    PortControl* portControl_ = nullptr;
    Console* console_ = nullptr;
    std::unique_ptr<ViewContext> context_;
    SessionView* session_ = nullptr;
    std::function<void()> firstPicture_;  // the picture panel's first load (start-up steps 5 to 7)
    MemoryNetworkOption ownNetworkOption_;
    NetworkView* networkView_ = nullptr;
    TopmostView* topmost_ = nullptr;
    std::unique_ptr<RemotePortList> remotePorts_;  // the remote ports listed after the devices
};

// The program's icon, drawn in code.
QIcon appIcon();
QPixmap appIconPixmap(int size);
// The application font: a CJK sans font at the size the form was laid out for.
void applyDefaultFont();

}  // namespace wn
