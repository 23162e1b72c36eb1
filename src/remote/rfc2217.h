#pragma once
// The client's side of a serial port served over Telnet with the COM-PORT option (RFC 2217):
// the option negotiation, the requests that set the line and the control lines, and the reading
// of what the server sends (data with 0xFF doubled, answers, modem-line notices, Telnet commands
// between the data). Pure: bytes in, bytes and events out, no socket and no clock, so every
// sequence is tested as a table of bytes.
#include <QByteArray>
#include <QList>
#include <array>
#include <optional>

namespace wn::rfc2217 {

// Telnet (RFC 854, 855).
enum : quint8 {
    kSe = 240,
    kNop = 241,
    kSb = 250,
    kWill = 251,
    kWont = 252,
    kDo = 253,
    kDont = 254,
    kIac = 255,
};
// Options.
enum : quint8 { kBinary = 0, kEcho = 1, kSuppressGoAhead = 3, kComPort = 44 };
// COM-PORT-OPTION commands, client to server; the server answers with the same plus 100.
enum : quint8 {
    kSignature = 0,
    kSetBaudRate = 1,
    kSetDataSize = 2,
    kSetParity = 3,
    kSetStopSize = 4,
    kSetControl = 5,
    kNotifyLineState = 6,
    kNotifyModemState = 7,
    kFlowControlSuspend = 8,
    kFlowControlResume = 9,
    kSetLineStateMask = 10,
    kSetModemStateMask = 11,
    kPurgeData = 12,
    kServerOffset = 100,
};
// SET-PARITY values.
enum : quint8 { kParityNone = 1, kParityOdd = 2, kParityEven = 3, kParityMark = 4, kParitySpace = 5 };
// SET-STOPSIZE values.
enum : quint8 { kStopOne = 1, kStopTwo = 2, kStopOneAndHalf = 3 };
// SET-CONTROL values.
enum : quint8 {
    kFlowRequest = 0,
    kFlowNone = 1,
    kFlowXonXoff = 2,
    kFlowHardware = 3,
    kBreakRequest = 4,
    kBreakOn = 5,
    kBreakOff = 6,
    kDtrRequest = 7,
    kDtrOn = 8,
    kDtrOff = 9,
    kRtsRequest = 10,
    kRtsOn = 11,
    kRtsOff = 12,
};
// NOTIFY-MODEMSTATE bits.
enum : quint8 { kModemCts = 0x10, kModemDsr = 0x20, kModemRi = 0x40, kModemDcd = 0x80 };
// PURGE-DATA values: the server's buffers toward this client, toward the device, or both.
enum : quint8 { kPurgeReceive = 1, kPurgeTransmit = 2, kPurgeBoth = 3 };

// Data for the server: every 0xFF doubled.
QByteArray escapeData(const QByteArray& data);
// One COM-PORT-OPTION request: IAC SB 44 <command> <value, 0xFF doubled> IAC SE.
QByteArray request(quint8 command, const QByteArray& value);
QByteArray requestByte(quint8 command, quint8 value);
// SET-BAUDRATE carries the rate as four bytes, most significant first; 0 asks the current rate.
QByteArray requestBaud(quint32 baud);

// An answer of the server to one request (the command without the 100 added).
struct Answer {
    quint8 command = 0;
    QByteArray value;
    bool operator==(const Answer&) const = default;
    // The value as one byte, or the four bytes of a baud rate; none when it is too short.
    std::optional<quint8> byte() const;
    std::optional<quint32> baud() const;
};

// What one feed of received bytes held.
struct Received {
    QByteArray data;  // the serial data, unescaped
    QByteArray reply;  // negotiation answers owed to the server, to be sent at once
    QList<Answer> answers;
    std::optional<quint8> modemState;  // the last NOTIFY-MODEMSTATE of the feed
    bool suspend = false, resume = false;  // FLOWCONTROL-SUSPEND / RESUME were seen (the last wins)
};

// The client's end of the Telnet session. Agrees to binary transmission and suppressed
// go-aheads both ways, offers the COM-PORT option and refuses every other option, answering
// only changes of state so that the negotiation cannot loop (RFC 1143's rule).
class Client {
public:
    // The opening offers: WILL COM-PORT, WILL/DO BINARY, WILL/DO SUPPRESS-GO-AHEAD.
    QByteArray start();
    // Reads what the server sent; state carries over between feeds (a command split between
    // two reads is read whole).
    Received feed(const QByteArray& bytes);

    // The server agreed to the COM-PORT option (DO COM-PORT), or refused it (DONT/WONT).
    bool comPortAgreed() const { return comPortAgreed_; }
    bool comPortRefused() const { return comPortRefused_; }

private:
    enum class State { Data, Iac, Option, Sb, SbIac };
    void negotiate(quint8 verb, quint8 option, QByteArray* reply);
    void endSubnegotiation(Received* out);

    State state_ = State::Data;
    quint8 verb_ = 0;
    QByteArray sb_;
    // Whether each option is on for this side (we send) and the server's side (it sends).
    std::array<bool, 256> ours_{}, theirs_{};
    bool comPortAgreed_ = false;
    bool comPortRefused_ = false;
};

}  // namespace wn::rfc2217
