#pragma once
// Names of serial ports on other computers: "rfc2217://host:port" (a port server speaking the
// Telnet COM-PORT option: line settings, DTR/RTS, break and the modem lines travel with the
// data) and "socket://host:port" (raw TCP: the data alone). The host is a name, an IPv4 address
// or an IPv6 address in brackets ("rfc2217://[::1]:7331").
#include <QString>
#include <optional>

namespace wn {

struct RemoteAddress {
    enum class Kind { Rfc2217, Socket };
    Kind kind = Kind::Rfc2217;
    QString host;  // without brackets
    quint16 port = 0;
    bool operator==(const RemoteAddress&) const = default;
};

// Whether the text is meant as a remote port (it starts with one of the two schemes); such a
// text is never a local device.
bool isRemotePortName(const QString& text);
// The address the name gives; none with the reason in words when it is not one.
std::optional<RemoteAddress> parseRemotePortName(const QString& text, QString* why = nullptr);
// The name for an address (IPv6 in brackets).
QString remotePortName(const RemoteAddress& address);
// "host:port" as shown to the user (IPv6 in brackets).
QString remoteEndpoint(const RemoteAddress& address);

}  // namespace wn
