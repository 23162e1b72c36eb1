#pragma once
// The network functions in the window: the option that turns them on (context menus of Frame15
// and of the network data page, remembered), Frame15's controls, and the network data view that
// takes the notice's place while the option is on. Built only when first turned on: with the
// option off the window is exactly the form with its placeholders.
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

#include "session/settings.h"
#include "views/view_context.h"
#include "widgets/setting_bindings.h"

class QAction;
class QMenu;
class QPoint;
class QWidget;

namespace wn {

class IFileDialogs;
class INetLink;
class ReceiveLogMenu;
class RepeatSender;
class INetworkOption;
class LogView;
class NetSession;

class NetworkView : public QObject {
    Q_OBJECT
public:
    // makeLink: the link, parented to the given object; none: real sockets (QtNetLink).
    // files: where the log's save and capture ask for a file; none: the desktop's dialog.
    NetworkView(const ViewContext& context, INetworkOption& option,
                std::function<INetLink*(QObject* parent)> makeLink = {}, IFileDialogs* files = nullptr);
    ~NetworkView() override;

    bool enabled() const;
    void setEnabled(bool on);
    QAction* enableAction() const { return enable_; }
    // Null until the option was first turned on.
    NetSession* session() const { return session_; }
    LogView* receiveLog() const { return log_.get(); }
    // The network log's menu (as the serial receive log's); null until built.
    ReceiveLogMenu* logMenu() const { return logMenu_; }
    RepeatSender* repeatSender() const { return repeat_; }

    static QString enableText() { return QStringLiteral("启用网络功能"); }

signals:
    // The session is there (the option was first turned on): what follows the peers can listen.
    void sessionMade(wn::NetSession* session);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(bool on);
    void build();
    void showMenu(QWidget* on, const QPoint& pos);
    void toggleConnection();
    void toggleRepeat(bool on);
    void refreshPeers();
    void refreshCounters();
    SettingBindings fieldBindings() const;
    void restoreFields();
    void rememberFields();

    ViewContext context_;
    std::function<INetLink*(QObject* parent)> makeLink_;
    INetworkOption& option_;
    QAction* enable_ = nullptr;
    QWidget* view_ = nullptr;
    INetLink* link_ = nullptr;
    NetSession* session_ = nullptr;
    std::unique_ptr<LogView> log_;
    IFileDialogs* files_ = nullptr;
    std::unique_ptr<IFileDialogs> ownFiles_;
    ReceiveLogMenu* logMenu_ = nullptr;
    QAction* showSent_ = nullptr;
    RepeatSender* repeat_ = nullptr;
    bool userStopping_ = false;
    bool restoringFields_ = false;
    // The fields as this window read or last wrote them: only what its user changed is written,
    // so another window's changes to the same file stay.
    RememberedSettings::Baseline written_;
    QString statusBefore_;
    std::optional<quint64> shownSent_,
        shownReceived_;  // what the count labels show  // the status bar's text before it said the link was lost
};

}  // namespace wn
