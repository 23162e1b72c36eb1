#pragma once
// The keys of the settings file, each spelt here once, area by area. Files written by earlier
// versions hold these very names: a key renamed here loses what users kept under it.
// (The network switch, read before any window exists, keeps its key in network/network_option.h.)
#include <QString>
#include <QStringList>

namespace wn::keys {

// The groups the window owns: --reset-settings forgets them, other keys in the file stay.
inline QStringList ownGroups()
{
    return {QStringLiteral("port"),    QStringLiteral("pages"),  QStringLiteral("send"),    QStringLiteral("history"),
            QStringLiteral("receive"), QStringLiteral("window"), QStringLiteral("netpage"), QStringLiteral("scripts")};
}

// The port frame (port box) and the line control.
inline const QString kPortName = QStringLiteral("port/name");
inline const QString kPortTyped = QStringLiteral("port/typed");
inline const QString kAutoReconnect = QStringLiteral("port/autoReconnect");
inline const QString kBaud = QStringLiteral("port/baud");
inline const QString kStopBits = QStringLiteral("port/stop");
inline const QString kRecentBauds = QStringLiteral("port/recentBauds");
inline const QString kDtr = QStringLiteral("port/dtr");  // both lines or neither
inline const QString kRts = QStringLiteral("port/rts");
inline const QString kKeepLinesAtOpen = QStringLiteral("port/keepLinesAtOpen");
inline const QString kWiring = QStringLiteral("port/wiring");
inline const QString kDataBits = QStringLiteral("port/dataBits");
inline const QString kParity = QStringLiteral("port/parity");
inline const QString kFlow = QStringLiteral("port/flow");

// The send box, its menus and its history.
inline const QString kSendText = QStringLiteral("send/text");
inline const QString kMultiLink = QStringLiteral("send/multiLink");
inline const QString kLinkId = QStringLiteral("send/linkId");
inline const QString kPause = QStringLiteral("send/pause");
inline const QString kHexSend = QStringLiteral("send/hexSend");
inline const QString kRepeatMs = QStringLiteral("send/repeatMs");
inline const QString kLineEnd = QStringLiteral("send/lineEnd");
inline const QString kEnterSends = QStringLiteral("send/enterSends");
inline const QString kSendHistory = QStringLiteral("history");

// The command pages' fields, options and check boxes, by the control's name.
inline QString pageField(const QString& objectName)
{
    return QStringLiteral("pages/") + objectName;
}

// A receive log's menu options: the log's prefix, then the option.
inline const QString kSerialReceiveLog = QStringLiteral("receive/");
inline const QString kNetReceiveLog = QStringLiteral("netpage/receive/");
inline const QString kTimeStamps = QStringLiteral("timeStamps");
inline const QString kHexView = QStringLiteral("hexView");
inline const QString kCaptureStampedText = QStringLiteral("captureStampedText");

// The window.
inline const QString kWindowPosition = QStringLiteral("window/pos");
inline const QString kTopmost = QStringLiteral("window/topmost");

// The network page (while the network functions are on).
inline const QString kNetProtocol = QStringLiteral("netpage/protocol");
inline const QString kNetLocalIp = QStringLiteral("netpage/localIp");
inline const QString kNetLocalPort = QStringLiteral("netpage/localPort");
inline const QString kNetRemoteIp = QStringLiteral("netpage/remoteIp");
inline const QString kNetRemotePort = QStringLiteral("netpage/remotePort");
inline const QString kNetCrLf = QStringLiteral("netpage/crlf");
inline const QString kNetSendText = QStringLiteral("netpage/sendText");
inline const QString kNetHexSend = QStringLiteral("netpage/hexSend");
inline const QString kNetRepeatMs = QStringLiteral("netpage/repeatMs");
inline const QString kNetShowSent = QStringLiteral("netpage/showSent");

// The script window and the user's command list.
inline const QString kRecentScripts = QStringLiteral("scripts/recent");
inline const QString kCommandList = QStringLiteral("commands/list");

}  // namespace wn::keys
