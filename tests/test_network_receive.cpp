// The network log on the receive pipeline the serial log uses: per peer decoding and line
// breaks, time stamps and the hex view for every peer, the raw bytes tapped for capture, and
// the serial log's menu on the network log.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "form/names.h"
#include "logview/receive_log_menu.h"
#include "net_fakes.h"
#include "network/net_session.h"
#include "network/network_option.h"
#include "views/network_view.h"
#include "views/session_view.h"
#include "window_fixture.h"

using namespace wn;
using namespace wn::test;

namespace {

const QString kA = QStringLiteral("127.0.0.1:40001");
const QString kB = QStringLiteral("127.0.0.1:40002");

struct Served {
    FakeNetLink link;
    RecordingDialogs dialogs;
    StringLog log;
    NetSession session{link, dialogs, log, [] { return QList<QHostAddress>{QHostAddress("127.0.0.1")}; }};
    Served()
    {
        EXPECT_TRUE(session.start({NetMode::TcpServer, "127.0.0.1", "5000", "", ""}));
        emit link.peerConnected(kA);
        emit link.peerConnected(kB);
        log.clear();
    }
};

}  // namespace

// Two peers interleaving: each keeps its half character and its CR of a CR LF to itself, and
// each run starts on a line of its own with who sent it.
TEST(NetworkReceive, EachPeerDecodesOnItsOwn)
{
    Served s;
    QList<QByteArray> tapped;
    QObject::connect(&s.session, &NetSession::bytesReceived, [&](const QByteArray& b) { tapped << b; });
    const QByteArray ni = QByteArray::fromHex("c4e3");  // 你
    emit s.link.received(kA, "ab" + ni.left(1));
    emit s.link.received(kB, "xy\r");
    emit s.link.received(kA, ni.mid(1) + "\r");
    emit s.link.received(kB, "\nz");
    EXPECT_EQ(s.log.text, "[127.0.0.1:40001] ab\n[127.0.0.1:40002] xy\r[127.0.0.1:40001] 你\r[127.0.0.1:40002] z");
    EXPECT_EQ(tapped, (QList<QByteArray>{"ab" + ni.left(1), "xy\r", ni.mid(1) + "\r", "\nz"}));
    EXPECT_EQ(s.session.receivedBytes(), 3u + 3u + 2u + 2u);
}

// One peer's CR and LF in different reads with the other peer between them: the LF ends the
// line the CR made and writes nothing, so no line is left holding only a peer's name. Every line
// reads in one order: time, who, text (the session's own lines and what was sent too).
TEST(NetworkReceive, ALateLfLeavesNoEmptyLineAndEveryLineHasOneOrder)
{
    const QList<QPair<QString, QByteArray>> reads = {
        {kA, "A1 \xd6"}, {kB, "B1 xyz\r"}, {kA, "\xd0\xce\xc4 end\r"}, {kB, "\nB2\r\n"}, {kA, "\n"}};
    for (const bool stamps : {false, true}) {
        SCOPED_TRACE(stamps);
        Served s;
        s.session.setTimeStamps(stamps);
        for (const auto& [peer, bytes] : reads)
            emit s.link.received(peer, bytes);
        QString text = s.log.text;
        if (stamps) {
            static const QRegularExpression stamp(QStringLiteral("\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\] "));
            EXPECT_EQ(text.count(stamp), 4) << text.toStdString();
            text.remove(stamp);
        }
        EXPECT_EQ(text,
                  "[127.0.0.1:40001] A1 \n[127.0.0.1:40002] B1 xyz\r[127.0.0.1:40001] 中文 end\r"
                  "[127.0.0.1:40002] B2\r\n");
        EXPECT_EQ(s.session.receivedBytes(), 4u + 7u + 8u + 5u + 1u);

        // What was sent and the session's own lines: the time first as well.
        s.log.clear();
        ASSERT_TRUE(s.session.send(QStringLiteral("hi"), false));
        emit s.link.peerDisconnected(kB);
        const QString stampRe = stamps ? QStringLiteral("\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\] ") : QString();
        const QRegularExpression ordered(
            QStringLiteral("^%1→ \\[全部\\] hi\n%1\\[127\\.0\\.0\\.1:40002 已断开\\]\n$").arg(stampRe));
        EXPECT_TRUE(ordered.match(s.log.text).hasMatch()) << s.log.text.toStdString();
    }
}

TEST(NetworkReceive, HexViewShowsEveryByteAndTimeStampsEveryLine)
{
    Served s;
    emit s.link.peerDisconnected(kB);
    s.log.clear();
    // Bytes that are invisible as text show as hex pairs; the line is finished when hex ends.
    s.session.setHexView(true, 16);
    emit s.link.received(kA, QByteArray::fromHex("0001ff41"));
    EXPECT_EQ(s.log.text, "00 01 FF 41 ");
    s.session.setHexView(false, 16);
    EXPECT_EQ(s.log.text, "00 01 FF 41 " + QString(36, ' ') + " ...A\n");

    s.log.clear();
    s.session.setTimeStamps(true);
    emit s.link.received(kA, "one\r\ntw");
    emit s.link.received(kA, "o\n");
    static const QRegularExpression stamped(
        QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\] one\r\n\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\] two\n$"));
    EXPECT_TRUE(stamped.match(s.log.text).hasMatch()) << s.log.text.toStdString();
    // A peer that comes later gets the same options.
    emit s.link.peerConnected(kB);
    s.log.clear();
    emit s.link.received(kB, "x");
    EXPECT_TRUE(s.log.text.contains(QRegularExpression(QStringLiteral("\\] x$")))) << s.log.text.toStdString();
}

// The network log's menu is the serial receive log's: the same entries, working on this log.
TEST(NetworkReceive, TheLogHasTheSerialLogsMenu)
{
    WindowFixture f;
    MemoryNetworkOption option;
    Services sv = f.services();
    sv.networkOption = &option;
    FakeNetLink* link = nullptr;
    sv.netLinks = [&link](QObject* parent) {
        link = new FakeNetLink;
        link->setParent(parent);
        return link;
    };
    f.window = std::make_unique<MainWindow>(sv);
    f.window->startUp();
    NetworkView& view = *f.window->networkView();
    view.setEnabled(true);
    f.w<QLineEdit>(ui::Text16)->setText("127.0.0.1");
    f.click(ui::Command10);
    emit link->peerConnected(kA);

    std::unique_ptr<QMenu> serial(f.window->session()->contextMenu(ui::Text25));
    std::unique_ptr<QMenu> net(view.logMenu()->menu());
    ASSERT_TRUE(serial && net);
    auto texts = [](QMenu* m) {
        QStringList out;
        for (QAction* a : m->actions())
            out << a->text();
        return out;
    };
    // The same menu, less the answer times, which belong to the module's serial answers alone.
    QStringList serialTexts = texts(serial.get());
    EXPECT_EQ(serialTexts.removeAll(QStringLiteral("显示应答耗时")), 1);
    EXPECT_EQ(texts(net.get()), serialTexts);

    auto action = [&view](const char* name) { return view.findChild<QAction*>(QString::fromLatin1(name)); };
    // Raw capture: exactly the bytes that came, 00 and FF included.
    QTemporaryDir dir;
    f.files.answer = dir.filePath("net.log");
    action("NetCapture")->trigger();
    const QByteArray bytes = QByteArray::fromHex("00ff0d0a") + "ok";
    emit link->received(kA, bytes);
    action("NetCapture")->trigger();
    QFile cap(dir.filePath("net.log"));
    ASSERT_TRUE(cap.open(QIODevice::ReadOnly));
    EXPECT_EQ(cap.readAll(), bytes);

    action("NetHexView")->setChecked(true);
    emit link->received(kA, QByteArray::fromHex("0001ff"));
    EXPECT_TRUE(view.receiveLog()->text().endsWith("00 01 FF ")) << view.receiveLog()->text().toStdString();
    action("NetHexView")->setChecked(false);

    f.files.answer = dir.filePath("saved.txt");
    action("NetSaveReceiveLog")->trigger();
    QFile saved(dir.filePath("saved.txt"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains("00 01 FF"));
    EXPECT_TRUE(f.dialogs.boxes.isEmpty());
}
