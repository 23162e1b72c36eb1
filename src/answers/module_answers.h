#pragma once
// What the module's answers say, read as they arrive: the networks of each scan, the network
// the module has joined, and its links. Fed the raw bytes of the receive road, whatever sent the
// commands (a button, the send box, a script); the module's echo of a command (on unless ATE0)
// tells which link a send or a connect was for, and which network a join was for. Nothing here
// keeps a password: of an echoed join line only the network's name is read.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <map>

#include "answers/answer_lines.h"
#include "answers/scan_answer.h"

namespace wn {

// One of the module's links (0–4; 0 when it runs a single link).
struct LinkState {
    int id = 0;
    QString type;  // "TCP", "UDP"; empty until an echo or a status answer names it
    QString remote;  // address, or the host as the connect line named it
    int remotePort = 0;
    int localPort = 0;
    bool server = false;  // a client of the module's server
    qint64 sinceMs = 0;  // when it was first seen open
    qint64 bytesIn = 0;  // "+IPD" data from the peer
    qint64 bytesOut = 0;  // data the module confirmed sending ("SEND OK")
};

class ModuleAnswers : public QObject {
    Q_OBJECT
public:
    // Networks kept of one scan answer; a longer answer is cut there (memory stays bounded).
    static constexpr int kMaxNetworks = 4096;

    explicit ModuleAnswers(QObject* parent = nullptr);

    // Bytes as read from the port, at nowMs (any monotonic clock; the views use the epoch).
    void take(const QByteArray& bytes, qint64 nowMs);
    void reset();  // a new stream: the port was opened again

    // The last complete scan, in the order the module listed it.
    const QList<ScanEntry>& networks() const { return networks_; }
    qint64 scannedAtMs() const { return scannedAt_; }
    // Scan lines that could not be read since the last reset (cut, garbled).
    int skippedLines() const { return skipped_; }
    // The joined network's name as the module sent it; empty when none (or not yet known).
    QByteArray joined() const { return joined_; }
    bool stationConnected() const { return connected_; }
    const std::map<int, LinkState>& links() const { return links_; }

signals:
    void scanned();  // networks() holds a new scan
    void joinedChanged();
    // The joined network's signal from a join query that gives it ("+CWJAP:"name","mac",ch,rssi").
    void joinedSignal(const QByteArray& rawName, const QString& mac, int rssi, qint64 atMs);
    void linksChanged();

private:
    void line(const QByteArray& line);
    void echo(const QByteArray& command);
    void setJoined(const QByteArray& name, bool connected);
    LinkState& link(int id);

    AnswerLines lines_;
    qint64 now_ = 0;
    QList<ScanEntry> pending_;
    bool scanning_ = false;
    QList<ScanEntry> networks_;
    qint64 scannedAt_ = 0;
    int skipped_ = 0;
    QByteArray joined_;
    bool connected_ = false;
    QByteArray joining_;  // the name of the join the module is working on
    std::map<int, LinkState> links_;
    // A status answer in progress: the links it listed.
    bool status_ = false;
    QList<int> listed_;
    // The last echoed send (link, length) and connect (link, type, host, port).
    int sendLink_ = 0;
    qint64 sendLength_ = 0;
    LinkState starting_;
    bool startingKnown_ = false;
};

}  // namespace wn
