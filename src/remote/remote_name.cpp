#include "remote/remote_name.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace wn {

namespace {

const QString kRfc2217 = QStringLiteral("rfc2217://");
const QString kSocket = QStringLiteral("socket://");

}  // namespace

bool isRemotePortName(const QString& text)
{
    const QString t = text.trimmed();
    return t.startsWith(kRfc2217, Qt::CaseInsensitive) || t.startsWith(kSocket, Qt::CaseInsensitive);
}

std::optional<RemoteAddress> parseRemotePortName(const QString& text, QString* why)
{
    // The reason is stored only when the caller passed a non-null why; either way the result is
    // empty.
    auto fail = [why](const QString& reason) -> std::optional<RemoteAddress> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    const QString t = text.trimmed();
    RemoteAddress a;
    QString rest;
    if (t.startsWith(kRfc2217, Qt::CaseInsensitive)) {
        a.kind = RemoteAddress::Kind::Rfc2217;
        rest = t.mid(kRfc2217.size());
    } else if (t.startsWith(kSocket, Qt::CaseInsensitive)) {
        a.kind = RemoteAddress::Kind::Socket;
        rest = t.mid(kSocket.size());
    } else {
        return fail(QStringLiteral("远程串口应写作 rfc2217://主机:端口 或 socket://主机:端口"));
    }
    // Options after the address (pyserial's "?logging=…") are not ours: refused, not ignored.
    if (rest.endsWith(QLatin1Char('/')))
        rest.chop(1);
    QString hostText, portText;
    // A bracketed host must be followed directly by ':': "[::1]:7331" gives host "::1" and port
    // "7331".
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0 || rest.mid(close + 1, 1) != QLatin1String(":"))
            return fail(QStringLiteral("IPv6 地址应写在方括号里，后跟端口：[::1]:7331"));
        hostText = rest.mid(1, close - 1);
        portText = rest.mid(close + 2);
        QHostAddress v6;
        if (!v6.setAddress(hostText) || v6.protocol() != QAbstractSocket::IPv6Protocol)
            return fail(QStringLiteral("“%1”不是 IPv6 地址").arg(hostText));
    } else {
        // The last colon splits host from port. If the host part still holds a colon, the text is
        // an unbracketed IPv6 address: "fe80::1:80" gives host "fe80::1", which is refused.
        const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
        if (colon < 0)
            return fail(QStringLiteral("缺少端口：应写作 主机:端口"));
        hostText = rest.left(colon);
        portText = rest.mid(colon + 1);
        if (hostText.contains(QLatin1Char(':')))
            return fail(QStringLiteral("IPv6 地址应写在方括号里：[%1]").arg(hostText));
        // A host name (letters, digits, '-', '_' and dots) or an IPv4 address.
        static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_]([A-Za-z0-9_.-]{0,252})$"));
        // IPv4 addresses pass this same name pattern. The first character may not be a dot or a
        // hyphen.
        if (!name.match(hostText).hasMatch())
            return fail(hostText.isEmpty() ? QStringLiteral("缺少主机名或地址")
                                           : QStringLiteral("“%1”不是主机名或地址").arg(hostText));
    }
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    const uint port = portText.toUInt();
    // The digit pattern refuses signs, blanks and empty text before the range check applies. "0"
    // and "70000" are then refused by the range.
    if (!digits.match(portText).hasMatch() || port < 1 || port > 65535)
        return fail(QStringLiteral("端口“%1”应是 1 到 65535 的整数").arg(portText));
    a.host = hostText;
    a.port = quint16(port);
    return a;
}

QString remoteEndpoint(const RemoteAddress& a)
{
    // A host with a colon can only be IPv6, so it is bracketed again: "::1" and port 7331 give
    // "[::1]:7331".
    const QString host = a.host.contains(QLatin1Char(':')) ? QLatin1Char('[') + a.host + QLatin1Char(']') : a.host;
    return host + QLatin1Char(':') + QString::number(a.port);
}

QString remotePortName(const RemoteAddress& a)
{
    // The scheme is always written in lower case, whatever case the parsed text used.
    return (a.kind == RemoteAddress::Kind::Rfc2217 ? kRfc2217 : kSocket) + remoteEndpoint(a);
}

}  // namespace wn
