#pragma once
// Serial ports on other computers in the window: "远程串口…" in the port box's menu asks a
// host, a port and the kind (RFC 2217 or raw TCP) and opens it; a remote port that opened once
// stays in the port list (after the computer's own devices) and is remembered between runs; the
// status bar says which server the console is connecting to while it does.
#include <QObject>
#include <QString>

#include "views/session_context.h"

class QDialog;
class QSettings;

namespace wn {

class PortBox;
class RemotePortList;

class RemotePortView : public QObject {
    Q_OBJECT
public:
    RemotePortView(const SessionContext& context, PortBox& box, RemotePortList& ports, QObject* parent);

    // The dialog ("RemotePortDialog"), shown window-modal; filled from the port box's text when
    // that names a remote port. Accepting it chooses the port and opens it.
    QDialog* ask();
    // Selects the port in the port box (as typed when it is not listed) and opens it when no
    // port is open; it is listed first once it opened.
    void choose(const QString& name);

private:
    void remember(const QString& name);

    SessionContext context_;
    PortBox& box_;
    RemotePortList& ports_;
    QString statusBefore_;  // the status bar's text before this view wrote it
    QString shown_;  // what this view wrote there last
    QString connecting_;  // the remote port an open is connecting to
};

}  // namespace wn
