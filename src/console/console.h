#pragma once
#include <QObject>
#include <QString>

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

    // A piece of a send and where the user typed it ("发送框", a field's name).
    struct SendPart {
        QString where;
        QString text;
        bool secret = false;  // a password: named, its characters never shown
    };
    // When any part has characters code page 936 cannot carry, shows one box naming them and
    // where they are, and returns true: the caller sends nothing.
    bool refuseUnencodable(const QList<SendPart>& parts);

    // Port check, write command + CR LF, log, count the bytes written. False when nothing
    // went out (port closed, or the write failed and the port was closed).
    bool SendCommandLine(const QString& command);
    // The same for a text sent unchanged, without a line end.
    bool SendRawText(const QString& text);
    // For callers that did their own port check: write and log; the counter follows as the
    // bytes leave. On a failed write the port is closed and the user told once; nothing is
    // logged. Text code page 936 cannot carry is refused with a box, nothing written.
    bool writeLogged(const QString& text);

    // Bytes as they are (hex send): written, and logged as hex pairs on a line of their own.
    // Nothing to write is nothing sent (true). On a failed write as writeLogged.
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
    void setPromptReads(bool on) { port_.setReadPacing(on ? 0 : kReadPacingMs); }

    // The receive path: everything waiting is read, counted, decoded and appended.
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
    // The receive path's display, for the receive log's menu.
    ReceivePipeline& receivePipeline() { return pipeline_; }

signals:
    // The port closed, by the user or because it failed.
    void portClosed();
    // Every arrival's raw bytes, as read and counted (for capture to a file).
    void bytesReceived(const QByteArray& bytes);

private:
    ISerialPort& port_;
    IPortOwner& control_;
    IDialogs& dialogs_;
    ILog& sendLog_;
    ByteCounter sent_;
    ByteCounter received_;
    ReceivePipeline pipeline_;
    QString textLineEnd_;
};

}  // namespace wn
