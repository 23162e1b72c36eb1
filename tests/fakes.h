#pragma once
// Test doubles of the platform services.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <map>
#include <ostream>

#include "core/log.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/file_dialogs.h"
#include "platform/port_enumerator.h"
#include "platform/port_owner.h"
#include "platform/port_watcher.h"
#include "platform/serial_port.h"

// Readable failure messages for Qt strings.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QByteArray& b, std::ostream* os)
{
    *os << '"' << b.toStdString() << '"';
}
QT_END_NAMESPACE

namespace wn::test {

struct Box {
    QString text, title;
    IDialogs::Icon icon;
    QString detail = {};
};

class RecordingDialogs : public IDialogs {
public:
    void message(const QString& text, const QString& title, Icon icon) override
    {
        boxes.append({text, title, icon});
        if (whileShown)
            whileShown(boxes.last());
    }
    void detailed(const QString& text, const QString& title, Icon icon, const QString& detail) override
    {
        boxes.append({text, title, icon, detail});
        if (whileShown)
            whileShown(boxes.last());
    }
    // Runs while a box is up (a real box waits there for a click): what the window shows then.
    std::function<void(const Box&)> whileShown;
    bool askText(const QString&, const QString& label, QString* text) override
    {
        asked.append(label + QLatin1Char('=') + *text);
        if (answers.isEmpty())
            return false;
        *text = answers.takeFirst();
        return true;
    }
    SaveChoice askSave(const QString& text, const QString&) override
    {
        saveQuestions.append(text);
        return saveAnswers.isEmpty() ? SaveChoice::Cancel : saveAnswers.takeFirst();
    }
    QList<Box> boxes;
    QStringList answers;  // what askText answers, in order; none left: cancelled
    QList<SaveChoice> saveAnswers;  // what askSave answers, in order; none left: cancelled
    QStringList saveQuestions;
    QStringList asked;  // "label=offered text" of every question
};

class FakePortEnumerator : public IPortEnumerator {
public:
    QList<DeviceRecord> devices() override { return list; }
    QList<DeviceRecord> list;
};

// A port that records what is written and hands out what the test queues.
class FakeSerialPort : public ISerialPort {
public:
    bool open(const QString& name, const LineSettings& s) override
    {
        openCalls++;
        lastName = name;
        lastSettings = s;
        if (failWhileOpening) {
            // The device vanishes between the open and its settings.
            opened = true;
            emit failed();
            opened = false;
            return !refuseOpen;
        }
        if (refuseOpen || refusedNames.contains(name))
            return false;
        opened = true;
        // As the system leaves them, then the open's own first step.
        dtr = systemLines.dtr;
        rts = systemLines.rts;
        if (s.linesAtOpen)
            setControlLines(*s.linesAtOpen);
        return true;
    }
    void close() override
    {
        opened = false;
        breakOn = false;
    }
    bool isOpen() const override { return opened; }
    bool setDataTerminalReady(bool on) override
    {
        if (!opened)
            return false;
        dtr = on;
        lineLog.append({'D', on});
        return true;
    }
    bool setRequestToSend(bool on) override
    {
        if (!opened || lastSettings.flow == LineSettings::Flow::RtsCts)
            return false;
        rts = on;
        lineLog.append({'R', on});
        return true;
    }
    bool setControlLines(ControlLines lines) override
    {
        if (!opened || !linesKnown)
            return false;
        dtr = lines.dtr;
        if (lastSettings.flow != LineSettings::Flow::RtsCts)
            rts = lines.rts;
        controlLog.append({dtr, rts});
        return true;
    }
    std::optional<ControlLines> controlLines() const override
    {
        if (!opened || !linesKnown)
            return std::nullopt;
        return ControlLines{dtr, rts};
    }
    bool setBreakEnabled(bool on) override
    {
        if (!opened)
            return false;
        breakOn = on;
        lineLog.append({'B', on});
        return true;
    }
    ModemLines modemLines() override
    {
        modemReads++;
        return opened ? modem : ModemLines{};
    }
    LineErrors lineErrors() override { return opened ? errors : LineErrors{}; }
    qint64 write(const QByteArray& bytes) override
    {
        if (!opened)
            return -1;
        if (failWrites)
            return -1;
        written += bytes;
        writes.append(bytes);
        if (!holdWrites)
            emit bytesWritten(bytes.size());
        return bytes.size();
    }
    QString openFailureReason() const override
    {
        return refuseOpen || refusedNames.contains(lastName) ? refusalReason : QString();
    }
    QByteArray readAll() override
    {
        QByteArray out = incoming;
        incoming.clear();
        return out;
    }
    // Delivers bytes as one arrival.
    void receive(const QByteArray& bytes)
    {
        incoming += bytes;
        emit readyRead();
    }

    bool opened = false;
    bool refuseOpen = false;
    bool failWrites = false;
    bool holdWrites = false;
    bool failWhileOpening =
        false;  // the port reports a failure from inside open()  // written bytes are not reported as gone out
    QStringList refusedNames;
    QString refusalReason = QStringLiteral("fake refusal");
    int openCalls = 0;
    QString lastName;
    LineSettings lastSettings;
    QByteArray written;
    QList<QByteArray> writes;
    QByteArray incoming;
    // Control lines: the levels set while open, and each change in order ('D' DTR, 'R' RTS,
    // 'B' break).
    bool dtr = false, rts = false, breakOn = false;
    QList<std::pair<char, bool>> lineLog;
    // Both lines set in one step, in order (setControlLines).
    QList<ControlLines> controlLog;
    ControlLines systemLines{true, true};  // what the open leaves them at
    bool linesKnown = true;  // false: a port without the lines (a pseudo-terminal)
    ModemLines modem;  // what modemLines() reports while open
    int modemReads = 0;
    LineErrors errors;  // the driver's counts lineErrors() reports while open
};

class RecordingUrlOpener : public IUrlOpener {
public:
    bool openUrl(const QUrl& url, std::function<void()> failedLater = {}) override
    {
        opened.append(url);
        failLater = std::move(failedLater);
        return !refuse;
    }
    QList<QUrl> opened;
    bool refuse = false;  // as when no browser is there
    std::function<void()> failLater;  // the last opener's failure, for the test to call
};

// Pictures by path; a path not in the map is unreadable.
class FakePictureLoader : public IPictureLoader {
public:
    std::optional<QImage> load(const QString& path) override
    {
        loads.append(path);
        auto it = images.find(path);
        if (it == images.end())
            return std::nullopt;
        return it->second;
    }
    std::map<QString, QImage> images;
    QStringList loads;
};

// Answers every save dialog with `answer` (empty: the user cancelled).
class FakeFileDialogs : public IFileDialogs {
public:
    QString saveFileName(const QString&, const QString& suggested, const QString&) override
    {
        suggestions.append(suggested);
        return answer;
    }
    QString answer;
    QStringList suggestions;
};

// Device events on demand.
class FakePortWatcher : public IPortWatcher {
public:
    void change() { emit devicesChanged(); }
};

// A log that keeps nothing (where only the bytes on the wire matter).
struct QuietLog : ILog {
    void append(const QString&) override {}
    void clear() override {}
};

// The port's owner as the window is: a failed port is closed and said closed once.
struct ClosingOwner : IPortOwner {
    explicit ClosingOwner(ISerialPort& p) : port(p) {}
    void fail() override
    {
        if (port.isOpen()) {
            port.close();
            emit openChanged(false);
        }
    }
    ISerialPort& port;
};

}  // namespace wn::test
