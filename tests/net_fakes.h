/*
 * FakeNetLink records each listen, connect and bind as a line in calls and each send as peer=hex
 * in sent, so tests compare plain strings instead of watching sockets; StringLog keeps all
 * appended text, with sent text also gathered apart.
 */
#pragma once
// A network link without sockets, and a log that keeps its text, for the network session's tests.
#include <QStringList>

#include "core/log.h"
#include "network/net_link.h"

namespace wn::test {

class FakeNetLink : public INetLink {
public:
    bool listen(const QHostAddress& local, quint16 port, QString* error) override
    {
        calls << QStringLiteral("listen ") + peerName(local, port);
        // A non-empty refuse fails the call and becomes its error text; the call is recorded first
        // either way, so a refused listen still shows in calls.
        if (!refuse.isEmpty())
            *error = refuse;
        return refuse.isEmpty();
    }
    bool connectTo(const QString& host, quint16 port, QString*) override
    {
        calls << QStringLiteral("connect ") + hostPortName(host, port);
        return true;
    }
    bool bindUdp(const QHostAddress& local, quint16 port, QString* error) override
    {
        calls << QStringLiteral("bind ") + peerName(local, port);
        if (!refuse.isEmpty())
            *error = refuse;
        return refuse.isEmpty();
    }
    void closeAll() override { ++closes; }
    qint64 send(const QString& peer, const QByteArray& bytes) override
    {
        // Bytes go in as lowercase hex, so peer p sending AB records p=4142.
        sent << peer + QLatin1Char('=') + QString::fromLatin1(bytes.toHex());
        emit written(peer, bytes.size());
        return bytes.size();
    }
    // The target is announced as a connected peer at once, named the way connectTo names it.
    void setUdpTarget(const QString& host, quint16 port) override { emit peerConnected(hostPortName(host, port)); }
    QString refuse;
    QStringList calls, sent;
    int closes = 0;
};

struct StringLog : ILog {
    void append(const QString& t) override { text += t; }
    void appendSent(const QString& t) override
    {
        text += t;
        sent += t;
    }
    void clear() override { text.clear(); }
    QString text;
    QString sent;  // what came as sent text
};

}  // namespace wn::test
