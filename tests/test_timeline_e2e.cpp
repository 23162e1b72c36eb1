// The timeline in the real window, offscreen: the serial page drives the simulated module on its
// pseudo-terminal, the network page is the other end of the module's link on loopback. The data
// each way is matched on the timeline; a link that changes a byte on its way (and one that drops
// a send) shows as a mismatch (and as never arrived). The link table shows the network page's
// own view beside the module's. Real time, generous margins.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include "answers_view/answer_views.h"
#include "answers_view/links_window.h"
#include "app/main_window.h"
#include "cli/simulated_port.h"
#include "fakes.h"
#include "form/names.h"
#include "logview/log_view.h"
#include "network/net_link.h"
#include "network/net_session.h"
#include "pty_pair.h"
#include "views/network_view.h"
#include "views/timeline_window.h"

using namespace wn;
using namespace wn::test;

namespace {

// The computer's real sockets, with a fault the test turns on: the next send goes out with one
// byte changed, or not at all (as a broken network path would do to it).
class FaultyLink : public INetLink {
public:
    explicit FaultyLink(QObject* parent) : INetLink(parent), real_(new QtNetLink(this))
    {
        connect(real_, &INetLink::peerConnected, this, &INetLink::peerConnected);
        connect(real_, &INetLink::peerDisconnected, this, &INetLink::peerDisconnected);
        connect(real_, &INetLink::received, this, &INetLink::received);
        connect(real_, &INetLink::written, this, &INetLink::written);
        connect(real_, &INetLink::failed, this, &INetLink::failed);
    }
    bool listen(const QHostAddress& local, quint16 port, QString* error) override
    {
        return real_->listen(local, port, error);
    }
    bool connectTo(const QString& host, quint16 port, QString* error) override
    {
        return real_->connectTo(host, port, error);
    }
    bool bindUdp(const QHostAddress& local, quint16 port, QString* error) override
    {
        return real_->bindUdp(local, port, error);
    }
    void closeAll() override { real_->closeAll(); }
    void setUdpTarget(const QString& host, quint16 port) override { real_->setUdpTarget(host, port); }
    qint64 send(const QString& peer, const QByteArray& bytes) override
    {
        if (dropNext) {
            dropNext = false;
            return bytes.size();
        }
        QByteArray out = bytes;
        if (corruptNext && !out.isEmpty()) {
            corruptNext = false;
            out[out.size() / 2] = char(out[out.size() / 2] ^ 0x20);
        }
        return real_->send(peer, out);
    }
    bool corruptNext = false;
    bool dropNext = false;

private:
    QtNetLink* real_;
};

quint16 freeTcpPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

struct Loop {
    SimulatedPort sim;
    FakePortEnumerator none;
    std::unique_ptr<ExtraPortEnumerator> withSim;
    QtSerialPort port;
    RecordingDialogs dialogs;
    RecordingUrlOpener urls;
    FakePictureLoader pictures;
    FakeFileDialogs files;
    FaultyLink* link = nullptr;
    std::unique_ptr<MainWindow> window;

    bool start()
    {
        QString error;
        if (!sim.start(&error))
            return false;
        withSim = std::make_unique<ExtraPortEnumerator>(none, sim.record());
        Services s{&port, withSim.get(), &dialogs, &urls, &pictures, QDir::tempPath() + QStringLiteral("/wn-none")};
        s.files = &files;
        s.netLinks = [this](QObject* parent) { return link = new FaultyLink(parent); };
        window = std::make_unique<MainWindow>(s);
        window->startUp();
        window->networkView()->setEnabled(true);
        click(ui::Command1);
        return port.isOpen();
    }
    template <class T> T* w(form::Name<T> name) { return window->form().get(name); }
    void click(form::Name<QAbstractButton> name) { w(name)->click(); }
    void set(form::Name<QLineEdit> name, const QString& text) { w(name)->setText(text); }
    QString serialLog() { return window->receiveLog()->text(); }
    bool serialShows(const QString& text, int count = 1)
    {
        return QTest::qWaitFor([&] { return serialLog().count(text) >= count; }, 5000);
    }
    void atSend(const QString& text)
    {
        w<QPlainTextEdit>(ui::Text23)->setPlainText(text);
        click(ui::Command86);
    }
    void netSend(const QString& text)
    {
        w<QPlainTextEdit>(ui::NetSendBox)->setPlainText(text);
        click(ui::NetSend);
    }
    NetSession& session() { return *window->networkView()->session(); }
    template <class V> V* view(const char* name) { return window->findChild<V*>(QLatin1String(name)); }
};

// The data rows of the timeline (what crossed from one end to the other), in short.
QStringList dataRows(const Timeline& t)
{
    QStringList out;
    for (const TimelineRow& r : t.rows()) {
        if (r.kind != TimelineRow::Kind::Data && r.kind != TimelineRow::Kind::Packet)
            continue;
        QString s = QLatin1String(r.side == TimelineRow::Side::Uart ? "U" : "P");
        s += r.sent ? QStringLiteral("> ") : QStringLiteral("< ");
        s += (r.kind == TimelineRow::Kind::Packet ? r.text() : decodeText(r.bytes.first(r.dataBytes).toByteArray()))
            + QLatin1Char(' ') + TimelineRecord::markText(r.mark);
        out << s;
    }
    return out;
}

}  // namespace

TEST(TimelineLoop, BothEndsMatchedAndAFaultShown)
{
    WN_SKIP_WITHOUT_PTYS();
    Loop l;
    ASSERT_TRUE(l.start());
    auto* views = l.view<TimelineView>("TimelineView");
    ASSERT_TRUE(views);
    TimelineWindow* win = views->timelineWindow();
    Timeline& t = win->timeline();
    t.setTimeoutMs(1500);

    // The network page listens; the module connects to it.
    const QString port = QString::number(freeTcpPort());
    l.w<QComboBox>(ui::Combo12)->setCurrentIndex(2);  // TCP Server
    l.set(ui::Text16, "127.0.0.1");
    l.set(ui::Text17, port);
    l.click(ui::Command10);
    l.set(ui::Text8, "127.0.0.1");
    l.set(ui::Text9, port);
    l.click(ui::Command16);
    ASSERT_TRUE(l.serialShows("CONNECT\n\nOK\n")) << l.serialLog().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return l.session().peers().size() == 1; }, 3000));
    const QString peer = l.session().peers().front();

    // Module -> computer (AT发送, GBK) and computer -> module, each matched.
    l.atSend("你好，时间线");
    ASSERT_TRUE(l.serialShows("SEND OK"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dataRows(t).size() == 2 && !t.waiting(); }, 5000))
        << dataRows(t).join('\n').toStdString();
    l.netSend("来自电脑 abc");
    ASSERT_TRUE(l.serialShows(":来自电脑 abc")) << l.serialLog().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dataRows(t).size() == 4 && !t.waiting(); }, 5000))
        << dataRows(t).join('\n').toStdString();
    EXPECT_EQ(dataRows(t),
              (QStringList{"U> 你好，时间线 一致", "P< 你好，时间线 一致", "P> 来自电脑 abc 一致",
                           "U< +IPD,12:来自电脑 abc 一致"}));
    // The transit times are there and plausible (loopback, a pty and the read pacing).
    for (const TimelineRow& r : t.rows()) {
        if (r.mark == TimelineRow::Mark::Matched) {
            EXPECT_GE(r.transitMs, 0);
            EXPECT_LT(r.transitMs, 3000);
        }
    }
    // Every row marked by its side; the peer rows name the peer.
    bool sawPeer = false;
    for (const TimelineRow& r : t.rows())
        sawPeer = sawPeer || (r.side == TimelineRow::Side::Peer && r.peer() == peer);
    EXPECT_TRUE(sawPeer);

    // A byte changed on the way: the packet is marked where it differs, and so is the send.
    l.link->corruptNext = true;
    l.netSend("abcdef");
    ASSERT_TRUE(QTest::qWaitFor([&] { return dataRows(t).size() == 6 && !t.waiting(); }, 5000))
        << dataRows(t).join('\n').toStdString();
    EXPECT_EQ(dataRows(t).mid(4), (QStringList{"P> abcdef 不一致", "U< +IPD,6:abcDef 不一致"}));
    EXPECT_TRUE(t.note(t.rows().back()).contains(QStringLiteral("第 4 字节"))) << t.note(t.rows().back()).toStdString();

    // A send that never went: marked after the timeout.
    l.link->dropNext = true;
    l.netSend("lost");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t.waiting(); }, 5000));
    EXPECT_EQ(dataRows(t).mid(6), QStringList{"P> lost 未到达"});

    // On the screen: the table has every row, the status counts them.
    EXPECT_TRUE(QTest::qWaitFor([&] { return win->model()->rowCount() == int(t.rows().size()); }, 2000));
    auto* status = win->findChild<QLabel*>(QStringLiteral("timelineStatus"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return status->text().contains(QStringLiteral("不一致 1"))
                && status->text().contains(QStringLiteral("未到达 1"));
        },
        2000))
        << status->text().toStdString();

    // Saved as CSV, and as text.
    QTemporaryDir dir;
    ASSERT_TRUE(win->saveTo(dir.filePath("t.csv")));
    QFile csv(dir.filePath("t.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QString saved = QString::fromUtf8(csv.readAll());
    EXPECT_TRUE(saved.contains(QStringLiteral("+IPD,6:abcDef"))) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("未到达")));

    // The link table: the module's link beside the network page's peer, the bytes each way as
    // the page counted them from the start, though the table opened only now.
    auto* answers = l.view<AnswerViews>("AnswerViews");
    ASSERT_TRUE(answers);
    LinksWindow* links = answers->linksWindow();
    links->findChild<QPushButton*>(QStringLiteral("linksQuery"))->click();  // AT+CIPSTATUS
    QTableWidget* table = links->table();
    const auto cell = [table](int r, int c) { return table->item(r, c) ? table->item(r, c)->text() : QString(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->rowCount() == 1 && !cell(0, 0).isEmpty(); }, 5000))
        << table->rowCount();
    EXPECT_EQ(cell(0, 0), "0");
    EXPECT_EQ(cell(0, 3), peer.section(':', -1));  // the module's local port is the peer's
    EXPECT_EQ(cell(0, 7), peer);
    EXPECT_EQ(cell(0, 9), QString::number(l.session().peerStates().front().sent));
    EXPECT_EQ(cell(0, 10), QString::number(encodeText("你好，时间线").size()));
    EXPECT_TRUE(l.dialogs.boxes.isEmpty());

    // Closed, the timeline hears nothing.
    win->close();
    const qsizetype rows = t.rows().size();
    l.netSend("after");
    ASSERT_TRUE(l.serialShows(":after"));
    EXPECT_EQ(t.rows().size(), std::size_t(rows));
}

// The table over a timeline that keeps few rows: the oldest leave the top without the table
// starting again, the selected row stays selected where it moved; a long packet's cell is cut.
TEST(TimelineTable, OldestRowsLeaveTheTopAndLongContentIsCut)
{
    Timeline t;
    t.setMaxRows(100);
    const TimelineRecord record(t, 0);
    TimelineModel model(t, record);
    QTableView view;
    view.setModel(&model);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    const auto line = [&t](int i) { t.uartReceived(i, "line " + QByteArray::number(i) + "\r\n"); };
    for (int i = 1; i <= 50; ++i)
        line(i);
    model.catchUp();
    ASSERT_EQ(model.rowCount(), 50);
    view.selectRow(40);
    const QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    for (int i = 51; i <= 101; ++i)
        line(i);  // the 101st row takes the oldest ten away, before the table has the new ones
    EXPECT_EQ(model.rowCount(), 40);
    model.catchUp();
    EXPECT_EQ(model.rowCount(), 91);
    EXPECT_EQ(resets.count(), 0);
    const QModelIndexList selected = view.selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0].row(), 30);
    EXPECT_EQ(model.index(30, TimelineRecord::Number).data().toString(), QStringLiteral("41"));
    EXPECT_EQ(model.index(30, TimelineRecord::Content).data().toString(), QStringLiteral("line 41"));
    t.clear();
    EXPECT_EQ(model.rowCount(), 0);

    t.uartReceived(200, "\r\n+IPD,5000:" + QByteArray(5000, 'x'));
    model.catchUp();
    ASSERT_EQ(model.rowCount(), 1);
    const QString cell = model.index(0, TimelineRecord::Content).data().toString();
    const QString tip = model.index(0, TimelineRecord::Content).data(Qt::ToolTipRole).toString();
    EXPECT_EQ(cell, QStringLiteral("+IPD,5000:") + QString(TimelineModel::kCellChars - 10, 'x') + QStringLiteral("…"));
    EXPECT_EQ(tip.size(), TimelineModel::kTipChars + 1);
    EXPECT_TRUE(record.text().contains(QByteArray(5000, 'x')));  // saved whole
}
