#pragma once
// A port server the test scripts, on 127.0.0.1: it speaks the server's side of the Telnet
// COM-PORT option (or raw TCP), records the data and the requests it got, and answers as told
// (every request confirmed, one refused, nothing at all, the connection dropped).
#include <QHash>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <functional>

#include "remote/rfc2217.h"

namespace wn::test {

class FakePortServer : public QObject {
public:
    enum class Mode { Rfc2217, Raw, Silent, CloseAtOnce };
    struct Request {
        quint8 command;
        QByteArray value;
    };

    explicit FakePortServer(Mode mode = Mode::Rfc2217) : mode_(mode)
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                if (mode_ == Mode::CloseAtOnce) {
                    s->close();
                    s->deleteLater();
                    continue;
                }
                client_ = s;
                ++connections;
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { onRead(s); });
                if (mode_ == Mode::Rfc2217)
                    s->write(QByteArray::fromHex("fffd2c"));  // DO COM-PORT, as ser2net opens
            }
        });
    }
    quint16 port() const { return server_.serverPort(); }
    QString name(const char* scheme = "rfc2217") const
    {
        return QString::fromLatin1(scheme) + QStringLiteral("://127.0.0.1:") + QString::number(port());
    }

    // Data to the client (0xFF doubled on an RFC 2217 line).
    void sendData(const QByteArray& bytes)
    {
        if (client_)
            client_->write(mode_ == Mode::Raw ? bytes : rfc2217::escapeData(bytes));
    }
    void sendRaw(const QByteArray& bytes)
    {
        if (client_)
            client_->write(bytes);
    }
    void dropClient()
    {
        if (client_)
            client_->close();
    }
    // Stops answering anything, keeping the connection (a network that dropped without a FIN).
    void goSilent() { mode_ = Mode::Silent; }
    bool hasClient() const { return client_ && client_->state() == QAbstractSocket::ConnectedState; }

    // The answer for a request; by default the value asked. Return nothing to leave it unanswered.
    std::function<std::optional<QByteArray>(const Request&)> answer = [](const Request& r) {
        return std::optional<QByteArray>(r.value);
    };

    QByteArray data;  // the client's data, unescaped
    QList<Request> requests;
    QByteArray telnet;  // the negotiation commands it got (IAC verb option, three bytes each)
    int connections = 0;

private:
    void onRead(QTcpSocket* s)
    {
        const QByteArray in = s->readAll();
        if (mode_ == Mode::Raw) {
            data += in;
            return;
        }
        for (const char ch : in) {
            const quint8 c = quint8(ch);
            switch (state_) {
            case 0:  // data
                if (c == 255)
                    state_ = 1;
                else
                    data.append(ch);
                break;
            case 1:  // after IAC
                if (c == 255) {
                    data.append(ch);
                    state_ = 0;
                } else if (c >= 251 && c <= 254) {
                    verb_ = c;
                    state_ = 2;
                } else if (c == 250) {
                    sb_.clear();
                    state_ = 3;
                } else {
                    state_ = 0;
                }
                break;
            case 2:  // the option of a verb
                telnet.append(char(255)).append(char(verb_)).append(ch);
                state_ = 0;
                break;
            case 3:  // subnegotiation
                if (c == 255)
                    state_ = 4;
                else
                    sb_.append(ch);
                break;
            case 4:
                if (c == 255) {
                    sb_.append(ch);
                    state_ = 3;
                } else {
                    state_ = 0;
                    request(s);
                }
                break;
            }
        }
    }
    void request(QTcpSocket* s)
    {
        if (sb_.size() < 2 || quint8(sb_[0]) != rfc2217::kComPort)
            return;
        const Request r{quint8(sb_[1]), sb_.mid(2)};
        requests.append(r);
        if (mode_ == Mode::Silent)
            return;
        if (const auto a = answer(r))
            s->write(rfc2217::request(quint8(r.command + rfc2217::kServerOffset), *a));
    }

    QTcpServer server_;
    QTcpSocket* client_ = nullptr;
    Mode mode_;
    int state_ = 0;
    quint8 verb_ = 0;
    QByteArray sb_;
};

}  // namespace wn::test
