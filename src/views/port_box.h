#pragma once
// The port box (Combo1) beyond the form: the live port list that follows the devices, a device
// path typed into the box and opened as typed, reconnecting after an adapter comes back, the
// box's context menu, and the port settings remembered between runs.
#include <QList>
#include <QObject>
#include <QStringList>

#include "serial/live_port_list.h"
#include "views/session_context.h"
#include "widgets/setting_bindings.h"

class QAction;
class QMenu;

namespace wn {

class RememberedSettings;
class Reconnector;

class PortBox : public QObject {
    Q_OBJECT
public:
    PortBox(const SessionContext& context, QObject* parent);

    // The box's menu: the edit line's own entries, then menuActions(). The caller owns it.
    QMenu* contextMenu() const;
    // The baud box's menu (Combo2): the edit line's own entries, the rates common adapters reach
    // that the form's list lacks (74,880 first: the boot ROM's; up to 4,000,000), and the rates
    // last opened with. The caller owns it.
    QMenu* baudMenu() const;
    // Rates offered beyond the form's list, and how many recent ones are kept.
    static const QStringList& commonBauds();
    static constexpr int kRecentBauds = 5;
    QStringList recentBauds() const { return recentBauds_; }

    // The console's entries of the box's menu, in order; a new entry is one addMenuAction().
    QList<QAction*> menuActions() const { return menuActions_; }
    void addMenuAction(QAction* action) { menuActions_.append(action); }

    // Shows a port name in the box as if the user typed it (opened as typed, not chosen from
    // the list).
    void setTypedPort(const QString& text);
    // The port lists follow the devices now.
    void refreshPortList();
    // What the two port lists show, and the port an open uses (a typed path as typed).
    PortListState portListState() const;
    QString portTextForOpen() const { return portForOpen(portListState()); }

    Reconnector* reconnector() const { return reconnector_; }
    QAction* autoReconnectAction() const { return autoReconnect_; }

    // Remembered: the line settings and the reconnect option with the form; the port choice
    // once the port list is filled.
    void restore(const RememberedSettings& settings);
    void restorePortChoice(const RememberedSettings& settings);
    void save(RememberedSettings& settings) const;

private:
    void addLatencyEntries(QMenu* menu) const;
    void wireLivePortList();
    void wireReconnect();

    SessionContext context_;
    QAction* autoReconnect_ = nullptr;
    QList<QAction*> menuActions_;
    Reconnector* reconnector_ = nullptr;
    SettingBindings bindings_;
    QString statusText_;
    bool portTyped_ = false;
    QStringList recentBauds_;
};

}  // namespace wn
