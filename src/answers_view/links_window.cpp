/*
 * Shows the module's links in a table beside the computer-end peers of a NetSession. Received
 * bytes go through take into answers_, whose linksChanged redraws the table. While the window is
 * shown, the session's peersChanged redraws at once. Its countsChanged starts a single-shot 250 ms
 * timer, so steady byte counts redraw at most four times a second. Hiding disconnects from the
 * session, stops the timer and resets answers_.
 */
#include "answers_view/links_window.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <iterator>

#include "answers/link_table.h"
#include "console/console.h"
#include "network/net_session.h"

namespace wn {

LinksWindow::LinksWindow(Console& console, std::function<qint64()> clock, QWidget* parent)
    : QWidget(parent, Qt::Window), console_(console), clock_(std::move(clock))
{
    setObjectName(QStringLiteral("LinksWindow"));
    setWindowTitle(QStringLiteral("连接状态"));
    resize(1180, 260);
    auto* query = new QPushButton(QStringLiteral("刷新"), this);
    query->setObjectName(QStringLiteral("linksQuery"));
    query->setAutoDefault(false);
    query->setToolTip(QStringLiteral("发送 AT+CIPSTATUS"));
    status_ = new QLabel(QStringLiteral("点“刷新”查询模块的连接；之后的 CONNECT、CLOSED 和收发数据随时更新。"), this);
    status_->setObjectName(QStringLiteral("linksStatus"));
    // Eleven columns: the first seven come from the module's side and the last four from the
    // computer's, in the order refresh builds its cells.
    table_ = new QTableWidget(0, 11, this);
    table_->setObjectName(QStringLiteral("linksTable"));
    table_->setHorizontalHeaderLabels({QStringLiteral("连接号"), QStringLiteral("类型"), QStringLiteral("远端"),
                                       QStringLiteral("本地端口"), QStringLiteral("建立于"),
                                       QStringLiteral("接收 (字节)"), QStringLiteral("发送 (字节)"),
                                       QStringLiteral("电脑端（网络页）"), QStringLiteral("电脑端建立于"),
                                       QStringLiteral("电脑发出 (字节)"), QStringLiteral("电脑收到 (字节)")});
    table_->horizontalHeaderItem(7)->setToolTip(
        QStringLiteral("网络数据页上这个连接的对端（模块一端的地址和端口）；字节数从连接建立起计算"));
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    // Widths cover the first ten columns; the last one stretches.
    const int widths[] = {60, 80, 160, 70, 80, 90, 90, 150, 100, 110};
    for (int c = 0; c < int(std::size(widths)); ++c)
        table_->setColumnWidth(c, widths[c]);
    auto* top = new QHBoxLayout;
    top->addWidget(query);
    top->addWidget(status_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(table_, 1);
    connect(query, &QPushButton::clicked, this, [this] { console_.SendCommandLine(QStringLiteral("AT+CIPSTATUS")); });
    connect(&answers_, &ModuleAnswers::linksChanged, this, &LinksWindow::refresh);
    // The parsed answers are reset when the port closes.
    connect(&console_, &Console::portClosed, this, [this] { answers_.reset(); });
    peerRefresh_ = new QTimer(this);
    peerRefresh_->setSingleShot(true);
    peerRefresh_->setInterval(250);
    connect(peerRefresh_, &QTimer::timeout, this, &LinksWindow::refresh);
}

void LinksWindow::setNetSession(NetSession* session)
{
    // The same session needs no reconnecting or redraw.
    if (session_ == session)
        return;
    listenToPeers(false);
    session_ = session;
    // While hidden, the feeds wait for showEvent to connect them.
    if (isVisible())
        listenToPeers(true);
    refresh();
}

void LinksWindow::listenToPeers(bool on)
{
    // Old connections always go first, so calling this with true twice leaves a single set of
    // feeds.
    for (const auto& c : std::as_const(peerFeeds_))
        disconnect(c);
    peerFeeds_.clear();
    if (!on) {
        peerRefresh_->stop();
        return;
    }
    if (!session_)
        return;
    // The page counts anyway; the table only reads its counts, at most every 250 ms.
    const auto later = [this] {
        // Restarting a running timer would postpone it on every count change. Starting only an
        // idle one keeps the 250 ms bound under a steady stream of changes.
        if (!peerRefresh_->isActive())
            peerRefresh_->start();
    };
    peerFeeds_ << connect(session_, &NetSession::countsChanged, this, later);
    peerFeeds_ << connect(session_, &NetSession::peersChanged, this, &LinksWindow::refresh);
}

void LinksWindow::take(const QByteArray& bytes)
{
    answers_.take(bytes, clock_());
}

void LinksWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    listenToPeers(true);
    refresh();
    emit shownChanged(true);
}

void LinksWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    listenToPeers(false);
    // Reset on hide, so a half-read answer is not continued by bytes that arrive after the window
    // opens again.
    answers_.reset();
    emit shownChanged(false);
}

void LinksWindow::refresh()
{
    const auto& links = answers_.links();
    QList<PeerEnd> peers;
    int pcPort = 0;
    // An absent or inactive session adds no peers, and pcPort stays 0.
    if (session_ && session_->active()) {
        pcPort = session_->localPort();
        for (const NetPeerState& p : session_->peerStates()) {
            PeerEnd e{p.peer, {}, 0, p.sinceMs, p.sent, p.received};
            quint16 port = 0;
            // When splitPeerName fails, the port stays 0.
            if (splitPeerName(p.peer, &e.address, &port))
                e.port = port;
            peers << e;
        }
    }
    const QList<LinkRow> rows = combineLinks(links, peers, pcPort);
    // Every refresh resizes the table and puts a new item in each cell; setItem deletes the item
    // it replaces.
    table_->setRowCount(int(rows.size()));
    const auto time = [](qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss")); };
    int row = 0;
    for (const LinkRow& r : rows) {
        QStringList cells;
        if (const auto& l = r.module) {
            QString remote = l->remote;
            if (l->remotePort > 0)
                remote += QLatin1Char(':') + QString::number(l->remotePort);
            // A link the module holds as a server's client is marked in its type cell.
            const QString type = l->server ? l->type + QStringLiteral("（服务器的客户端）") : l->type;
            cells = QStringList{QString::number(l->id),
                                type,
                                remote,
                                l->localPort > 0 ? QString::number(l->localPort) : QString(),
                                time(l->sinceMs),
                                QString::number(l->bytesIn),
                                QString::number(l->bytesOut)};
        } else {
            // Seven blanks keep the computer's cells in columns 7 to 10 when a row has only a
            // peer.
            cells = QStringList{QString(), QString(), QString(), QString(), QString(), QString(), QString()};
        }
        if (const auto& p = r.pc)
            cells << p->peer << time(p->sinceMs) << QString::number(p->sent) << QString::number(p->received);
        else
            cells << QString() << QString() << QString() << QString();
        for (int c = 0; c < cells.size(); ++c)
            table_->setItem(row, c, new QTableWidgetItem(cells[c]));
        ++row;
    }
    // The counts come from links and peers, not from rows, because combineLinks can pair a link
    // and a peer into one row.
    status_->setText(links.empty() && peers.isEmpty()
                         ? QStringLiteral("没有打开的连接。点“刷新”查询模块的连接。")
                         : QStringLiteral("模块 %1 个连接，网络页 %2 个对端。").arg(links.size()).arg(peers.size()));
}

}  // namespace wn
