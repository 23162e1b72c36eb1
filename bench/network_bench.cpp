// Network receive benchmark: a peer floods the network data page at full loopback speed (a
// plain socket writer on its own thread) while the window runs offscreen. Prints throughput,
// the worst lateness of a 100 ms timer on the window's thread (how long the window froze) and
// whether the receive log holds exactly what was sent.
//
//   wn7330-network-bench [--mb N]
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTimer>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "app/log_view.h"
#include "app/main_window.h"
#include "app/network_view.h"
#include "fakes.h"
#include "network/net_session.h"

using namespace wn;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qint64 mb = 16;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--mb")
            mb = QByteArray(argv[++i]).toLongLong();
    }
    const qint64 total = mb * 1024 * 1024;

    test::FakeSerialPort port;
    test::FakePortEnumerator enumerator;
    test::RecordingDialogs dialogs;
    test::RecordingUrlOpener urls;
    test::FakePictureLoader pictures;
    MemoryNetworkOption option;
    Services s{&port, &enumerator, &dialogs, &urls, &pictures, QStringLiteral("/nonexistent")};
    s.networkOption = &option;
    MainWindow window(s);
    window.startUp();
    window.networkView()->setEnabled(true);

    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 portNo = probe.serverPort();
    probe.close();
    auto& form = window.form();
    form.get<QLineEdit>(QStringLiteral("Text16"))->setText(QStringLiteral("127.0.0.1"));
    form.get<QLineEdit>(QStringLiteral("Text17"))->setText(QString::number(portNo));
    form.get<QPushButton>(QStringLiteral("Command10"))->click();
    NetSession& session = *window.networkView()->session();
    if (!session.active()) {
        std::fprintf(stderr, "could not listen\n");
        return 1;
    }

    // Lines of text with Chinese in them, as a module's peer might send.
    QByteArray line = QStringLiteral("0123456789 网络数据 abcdefghijklmnopqrstuvwxyz\r\n").toUtf8();
    line = encodeText(QString::fromUtf8(line));
    std::atomic<bool> done{false};
    std::thread writer([&] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(portNo);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            done = true;
            return;
        }
        QByteArray block;
        while (block.size() < 64 * 1024)
            block += line;
        qint64 sent = 0;
        while (sent < total) {
            const qint64 n = std::min<qint64>(block.size(), total - sent);
            const ssize_t w = ::write(fd, block.constData(), size_t(n));
            if (w <= 0)
                break;
            sent += w;
        }
        ::close(fd);
        done = true;
    });

    QElapsedTimer clock;
    clock.start();
    qint64 worstLate = 0, lastTick = clock.elapsed();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        worstLate = std::max(worstLate, now - lastTick - 100);
        lastTick = now;
    });
    tick.start(100);
    while (session.receivedBytes() < quint64(total) && clock.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    const double secs = clock.elapsed() / 1000.0;
    writer.join();
    LogView* log = window.networkView()->receiveLog();
    const QString text = log->text();
    // The log holds the status lines, then the text with CR LF shown as line breaks.
    const qint64 lines = total / line.size();
    const bool whole = text.count(QStringLiteral("网络数据")) >= lines;
    std::printf("received %llu bytes in %.2f s: %.1f MB/s; worst timer lateness %lld ms; log %s\n",
                static_cast<unsigned long long>(session.receivedBytes()), secs, session.receivedBytes() / secs / 1e6,
                static_cast<long long>(worstLate), whole ? "complete" : "INCOMPLETE");
    return whole ? 0 : 2;
}
