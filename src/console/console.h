#pragma once
#include <QObject>
#include <QString>
#include <algorithm>

#include "core/log.h"
#include "core/receive_pipeline.h"
#include "platform/code_page.h"
#include "platform/dialogs.h"
#include "platform/port_owner.h"
#include "platform/serial_port.h"

namespace wn {

// The two send operations, the counters and the receive handler. Everything the console
// writes goes through here, so the send log and the sent counter always match the wire.
class Console : public QObject {
    Q_OBJECT
public:
    // While data keeps coming, the port is read at most this often; the log shows it in larger
    // steps anyway, and a wake-up for every millisecond's few bytes costs far more than the bytes.
    static constexpr int kReadPacingMs = 20;

    Console(ISerialPort& port, IPortOwner& control, IDialogs& dialogs, ILog& sendLog, ILog& receiveLog,
            QObject* parent = nullptr);

    bool portOpen() const { return port_.isOpen(); }
    // Why the port last failed while open, in words; empty when it cannot tell.
    QString portFailureReason() const { return port_.failureReason(); }
    // "串口尚未连接！" titled "温馨提示！".
    void showPortClosed();

    // A piece of a send and where it came from ("发送框", a field's name), so a refusal can say
    // where the text that cannot go was typed.
    struct SendPart {
        QString where;
        QString text;
        bool secret = false;  // a password: named, its characters never shown
    };
    // Where a piece comes from when no field is named: a command line, a script's text.
    static QString sendContent() { return QStringLiteral("发送内容"); }

    // The one send road every text takes: the port check (the port-closed box), then one check
    // that code page 936 carries the parts and `lineEnd`, done by the one encoding that is
    // written; on refusal one box naming the parts that cannot go and where they came from, and
    // nothing written, logged or counted. Then the bytes are written and the text logged; the
    // counter follows as the bytes leave. False when nothing went out (port closed, refused, or
    // the write failed and the port was closed, with the open-error box).
    bool send(const QList<SendPart>& parts, const QString& lineEnd = {});
    // The parts' bytes, checked as send() checks them (the same box on refusal: false); for a
    // length announced before the data goes.
    bool encode(const QList<SendPart>& parts, QByteArray* bytes);

    // The two send operations of the form, on the same road: command + CR LF, and a text sent
    // unchanged without a line end.
    bool SendCommandLine(const QString& command);
    bool SendRawText(const QString& text);

    // Bytes as they are (hex send): written, and logged as hex pairs on a line of their own.
    // Nothing to write is nothing sent (true). On a failed write as send().
    bool writeBytesLogged(const QByteArray& bytes);
    // A box with the send's refusal ("温馨提示！"): the caller sends nothing.
    void showRefusal(const QString& text);

    QString ckfsjs() const { return sent_.text(); }
    QString ckjsjs() const { return received_.text(); }
    quint64 sentBytes() const { return sent_.value(); }
    quint64 receivedBytes() const { return received_.value(); }
    void resetCounters();

    // Reads held back to once per kReadPacingMs while data keeps coming (the default), or every
    // arrival at once: a script waiting for each answer wants it the moment it comes.
    void setPromptReads(bool on)
    {
        promptForScript_ = on;
        pace();
    }
    // The same for answer times: while a command waits for its answer, reads are held back at
    // most `ms` (0: the answer is read the moment it comes, or its time would include the pause);
    // -1: nothing waits. Never longer than kReadPacingMs.
    void setReadPacingForAnswers(int ms)
    {
        answerPacingMs_ = ms;
        pace();
    }

    // The receive path: everything waiting is read and handed to the one receive pipeline,
    // whose bytesReceived() is the one tap: the counter, capture and scripts all hear it.
    void onReadyRead();

    // How the receive log shows what follows: a time stamp before every line (the time its
    // first byte was read), or hex lines of 16 bytes. Counting and taps are unchanged.
    void setTimeStamps(bool on) { pipeline_.setTimeStamps(on); }
    bool timeStamps() const { return pipeline_.timeStamps(); }
    void setHexView(bool on) { pipeline_.setHexView(on); }
    bool hexView() const { return pipeline_.hexView(); }
    // A line of the console's own in the receive log (time-stamped when stamps are on), on a
    // line of its own.
    void appendNote(const QString& note) { pipeline_.appendNote(note); }
    // What 文本发送 appends to the send box's text ("", "\r", "\n" or "\r\n"; none by default:
    // the text goes out unchanged).
    void setTextLineEnd(const QString& end) { textLineEnd_ = end; }
    QString textLineEnd() const { return textLineEnd_; }
    // Bytes a hex line holds (16 unless the log is too narrow for them and their text).
    void setHexBytesPerLine(int n) { pipeline_.setHexBytesPerLine(n); }
    // The receive path: its display for the receive log's menu, its tap (bytesReceived) for
    // whatever needs the raw bytes as read.
    ReceivePipeline& receivePipeline() { return pipeline_; }

signals:
    // The port closed, by the user or because it failed.
    void portClosed();
    // A counter changed (bytes sent or received, or a reset): what the labels wait for.
    void countsChanged();
    // Something went out: the parts of a text on the one send road (the line end last, as
    // sendContent()), or no parts for bytes sent as they are (hex send); `bytes` is exactly what
    // was queued for the port. Heard by whatever follows what the user sends (recording, answer
    // times, the timeline); emitted after the write, before the bytes have left.
    void sent(const QList<wn::Console::SendPart>& parts, const QByteArray& bytes);
    // Every byte queued so far has left for the line: the moment an answer's time starts from.
    void writtenOut();

private:
    // One box naming the parts code page 936 cannot carry.
    void refuseUnencodable(const QList<SendPart>& parts);
    ISerialPort& port_;
    IPortOwner& control_;
    IDialogs& dialogs_;
    ILog& sendLog_;
    ByteCounter sent_;
    ByteCounter received_;
    ReceivePipeline pipeline_;
    QString textLineEnd_;
    // Bytes queued for the port and not yet reported written (for writtenOut()).
    qint64 queued_ = 0;
    bool promptForScript_ = false;
    int answerPacingMs_ = -1;
    void pace()
    {
        port_.setReadPacing(promptForScript_           ? 0
                                : answerPacingMs_ >= 0 ? std::min(answerPacingMs_, kReadPacingMs)
                                                       : kReadPacingMs);
    }
    // Queues the bytes; false (and the port failed) when the port took fewer than all of them.
    bool write(const QByteArray& bytes);
};

}  // namespace wn
