#pragma once
// "连接状态": the module's links as its answers tell them (AT+CIPSTATUS, CONNECT and CLOSED lines,
// "+IPD" data and confirmed sends), one row a link, beside the network page's own view of the
// computer's end (which peer, since when, the bytes each way counted from the peer's start).
// Made on first use; reads nothing while closed.
#include <QPointer>
#include <QWidget>
#include <functional>

#include "answers/module_answers.h"

class QLabel;
class QTableWidget;
class QTimer;

namespace wn {

class Console;
class NetSession;

class LinksWindow : public QWidget {
    Q_OBJECT
public:
    LinksWindow(Console& console, std::function<qint64()> clock, QWidget* parent = nullptr);

    ModuleAnswers& answers() { return answers_; }
    void take(const QByteArray& bytes);
    QTableWidget* table() const { return table_; }
    // The network page's session, once there is one: its peers join the table while shown.
    void setNetSession(NetSession* session);

signals:
    void shownChanged(bool shown);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void listenToPeers(bool on);

    Console& console_;
    QPointer<NetSession> session_;
    QList<QMetaObject::Connection> peerFeeds_;
    QTimer* peerRefresh_ = nullptr;  // the peers' counts shown at most every few hundred ms
    std::function<qint64()> clock_;
    ModuleAnswers answers_;
    QTableWidget* table_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace wn
