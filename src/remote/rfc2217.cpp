/*
 * Builds and reads the client side of a Telnet COM-PORT session. The free functions turn settings
 * into escaped IAC SB 44 requests. Client walks received bytes through a five-state machine (Data,
 * Iac, Option, Sb, SbIac) whose state lives across feeds. Negotiation commands go to negotiate,
 * which appends answers to the feed's reply only when an option's recorded state flips. Complete
 * subnegotiations go to endSubnegotiation, which sorts server messages into modem state,
 * flow-control flags or the answers list. start should be sent first, so that ours_ and theirs_
 * already hold the offered options when the server's replies arrive.
 */
#include "remote/rfc2217.h"

namespace wn::rfc2217 {

namespace {

// A subnegotiation longer than any COM-PORT answer is read to its end but not kept.
constexpr qsizetype kMaxSubnegotiation = 64;

// Options this side agrees to turn on for itself; a DO for anything else is answered WONT, and
// ECHO is not among them, so the client never agrees to echo.
bool weAccept(quint8 option)
{
    return option == kBinary || option == kSuppressGoAhead || option == kComPort;
}

// Options the server may turn on for its side. ECHO is tolerated here though start never asks for
// it, while WILL COM-PORT from the server is refused with DONT.
bool theyMay(quint8 option)
{
    return option == kBinary || option == kSuppressGoAhead || option == kEcho;
}

// Appends one three-byte command, IAC verb option, to the caller's buffer without any escaping.
void command(QByteArray* out, quint8 verb, quint8 option)
{
    out->append(char(kIac));
    out->append(char(verb));
    out->append(char(option));
}

}  // namespace

// An input without 0xFF is returned as it is. Otherwise each 0xFF is written twice, so reserving
// the size plus the count of 0xFF bytes is exact. Example: 01 FF 02 becomes 01 FF FF 02.
QByteArray escapeData(const QByteArray& data)
{
    if (!data.contains(char(kIac)))
        return data;
    QByteArray out;
    out.reserve(data.size() + data.count(char(kIac)));
    for (const char c : data) {
        out.append(c);
        if (quint8(c) == kIac)
            out.append(c);
    }
    return out;
}

// Only the value is escaped; the framing IAC bytes must stay single so the server can find the
// closing SE.
QByteArray request(quint8 cmd, const QByteArray& value)
{
    QByteArray out;
    out.append(char(kIac));
    out.append(char(kSb));
    out.append(char(kComPort));
    out.append(char(cmd));
    out.append(escapeData(value));
    out.append(char(kIac));
    out.append(char(kSe));
    return out;
}

QByteArray requestByte(quint8 cmd, quint8 value)
{
    return request(cmd, QByteArray(1, char(value)));
}

// Example: 115200 is 0x0001C200, so the value bytes are 00 01 C2 00.
QByteArray requestBaud(quint32 baud)
{
    QByteArray v(4, '\0');
    v[0] = char((baud >> 24) & 0xFF);
    v[1] = char((baud >> 16) & 0xFF);
    v[2] = char((baud >> 8) & 0xFF);
    v[3] = char(baud & 0xFF);
    return request(kSetBaudRate, v);
}

std::optional<quint8> Answer::byte() const
{
    if (value.isEmpty())
        return std::nullopt;
    return quint8(value[0]);
}

// Rebuilds the big-endian rate from the first four bytes, the reverse of requestBaud; any bytes
// past the fourth are ignored.
std::optional<quint32> Answer::baud() const
{
    if (value.size() < 4)
        return std::nullopt;
    return (quint32(quint8(value[0])) << 24) | (quint32(quint8(value[1])) << 16) | (quint32(quint8(value[2])) << 8)
        | quint32(quint8(value[3]));
}

// Marks the offered options as on before the server answers. The server's matching DO and WILL
// then cause no second WILL or DO, because negotiate answers only changes of state. COM-PORT is
// offered only for our side.
QByteArray Client::start()
{
    QByteArray out;
    for (const quint8 option : {kComPort, kBinary, kSuppressGoAhead}) {
        ours_[option] = true;
        command(&out, kWill, option);
    }
    for (const quint8 option : {kBinary, kSuppressGoAhead}) {
        theirs_[option] = true;
        command(&out, kDo, option);
    }
    return out;
}

void Client::negotiate(quint8 verb, quint8 option, QByteArray* reply)
{
    switch (verb) {
    // DO and DONT COM-PORT update the agreed and refused flags before the generic handling, so the
    // last of them received wins.
    case kDo:
        if (option == kComPort) {
            comPortAgreed_ = true;
            comPortRefused_ = false;
        }
        if (!weAccept(option))
            command(reply, kWont, option);
        else if (!ours_[option]) {
            ours_[option] = true;
            command(reply, kWill, option);
        }
        break;
    case kDont:
        if (option == kComPort) {
            comPortRefused_ = true;
            comPortAgreed_ = false;
        }
        // A DONT for an option that is already off, including one never accepted, gets no reply.
        if (ours_[option]) {
            ours_[option] = false;
            command(reply, kWont, option);
        }
        break;
    case kWill:
        if (!theyMay(option))
            command(reply, kDont, option);
        else if (!theirs_[option]) {
            theirs_[option] = true;
            command(reply, kDo, option);
        }
        break;
    // WONT turns the server's side off, and it is confirmed with DONT only if that side was on.
    case kWont:
        if (theirs_[option]) {
            theirs_[option] = false;
            command(reply, kDont, option);
        }
        break;
    default:
        break;
    }
}

// Only COM-PORT server messages with a command byte of 100 or more are taken; anything shorter
// than two bytes or for another option is dropped. Example: sb_ 2C 65 00 01 C2 00 gives command 1
// (SET-BAUDRATE) with value 00 01 C2 00.
void Client::endSubnegotiation(Received* out)
{
    if (sb_.size() < 2 || quint8(sb_[0]) != kComPort || quint8(sb_[1]) < kServerOffset)
        return;
    const quint8 cmd = quint8(sb_[1]) - kServerOffset;
    const QByteArray value = sb_.mid(2);
    // Notices are folded into the Received fields rather than the answers list; a later notice in
    // the same feed overwrites an earlier one, and line-state notices are dropped.
    switch (cmd) {
    case kNotifyModemState:
        if (!value.isEmpty())
            out->modemState = quint8(value[0]);
        break;
    case kNotifyLineState:
        break;
    case kFlowControlSuspend:
        out->suspend = true;
        out->resume = false;
        break;
    case kFlowControlResume:
        out->resume = true;
        out->suspend = false;
        break;
    default:
        out->answers.append({cmd, value});
        break;
    }
}

// Walks the bytes one at a time. state_, verb_ and sb_ persist between calls, so a command or
// subnegotiation cut between two reads completes in the next feed.
Received Client::feed(const QByteArray& bytes)
{
    Received out;
    out.data.reserve(bytes.size());
    for (const char ch : bytes) {
        const quint8 c = quint8(ch);
        switch (state_) {
        case State::Data:
            if (c == kIac)
                state_ = State::Iac;
            else
                out.data.append(ch);
            break;
        case State::Iac:
            // IAC IAC stands for one literal 0xFF data byte.
            if (c == kIac) {
                out.data.append(ch);
                state_ = State::Data;
            } else if (c == kWill || c == kWont || c == kDo || c == kDont) {
                verb_ = c;
                state_ = State::Option;
            } else if (c == kSb) {
                sb_.clear();
                state_ = State::Sb;
            } else {
                state_ = State::Data;  // NOP, GA, DM, AYT…: nothing for a serial line
            }
            break;
        // The byte after WILL, WONT, DO or DONT is the option; any answer it needs is collected in
        // out.reply.
        case State::Option:
            negotiate(verb_, c, &out.reply);
            state_ = State::Data;
            break;
        case State::Sb:
            if (c == kIac)
                state_ = State::SbIac;
            else if (sb_.size() < kMaxSubnegotiation)
                sb_.append(ch);
            break;
        case State::SbIac:
            // IAC IAC inside a subnegotiation is one literal 0xFF of its value.
            if (c == kIac) {
                if (sb_.size() < kMaxSubnegotiation)
                    sb_.append(ch);
                state_ = State::Sb;
            } else if (c == kSe) {
                endSubnegotiation(&out);
                state_ = State::Data;
            } else {
                // IAC and a command inside a subnegotiation: the subnegotiation was cut short;
                // what it held is taken, and the command read as one.
                endSubnegotiation(&out);
                state_ = State::Iac;
                if (c == kWill || c == kWont || c == kDo || c == kDont) {
                    verb_ = c;
                    state_ = State::Option;
                } else if (c == kSb) {
                    sb_.clear();
                    state_ = State::Sb;
                } else {
                    state_ = State::Data;
                }
            }
            break;
        }
    }
    return out;
}

}  // namespace wn::rfc2217
