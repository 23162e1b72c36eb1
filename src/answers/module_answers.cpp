/*
 * Reads the module's answers line by line, as AnswerLines cuts them, and keeps what they say about
 * scans, the joined network and the links. Lines starting with "AT" are the module's echo; echo()
 * only stores state from them, which later answers use: the scan under way, the join's name, the
 * send's link and length, and the connect's parameters. A scan collects in pending_, and a status
 * listing in listed_, until the OK that ends it. Changes are announced by signals.
 */
#include "answers/module_answers.h"

#include "answers/answer_lines.h"
#include "platform/code_page.h"

namespace wn {

namespace {

QByteArray unquoted(QByteArrayView s)
{
    // Strips one pair of quotes after trimming: ' "TCP" ' gives TCP, and a lone quote stays.
    s = s.trimmed();
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        return s.sliced(1, s.size() - 2).toByteArray();
    return s.toByteArray();
}

// "<id>,WORD" or "WORD": the link id (0 without one), or -1 when the line is not that word.
int linkWord(const QByteArray& line, QByteArrayView word)
{
    if (line == word)
        return 0;
    // Only a one-digit id is accepted: "3,CONNECT" gives 3, and "12,CONNECT" gives -1.
    if (line.size() == word.size() + 2 && line[0] >= '0' && line[0] <= '9' && line[1] == ','
        && QByteArrayView(line).sliced(2) == word)
        return line[0] - '0';
    return -1;
}

}  // namespace

ModuleAnswers::ModuleAnswers(QObject* parent)
    : QObject(parent), lines_({[this](const QByteArray& l) { line(l); },
                               [this](int id, qint64 bytes) {
                                   // A packet without a link id counts for link 0. Bytes for a
                                   // link not in links_ are not counted, and no link is made for
                                   // them.
                                   auto it = links_.find(id < 0 ? 0 : id);
                                   if (it != links_.end()) {
                                       it->second.bytesIn += bytes;
                                       emit linksChanged();
                                   }
                               }})
{}

void ModuleAnswers::take(const QByteArray& bytes, qint64 nowMs)
{
    // Set before the lines are cut, so any link or scan they record takes this arrival's time.
    now_ = nowMs;
    lines_.take(bytes);
}

void ModuleAnswers::reset()
{
    // Only work in progress is dropped; the last scan, the joined network and the known links
    // stay.
    lines_.reset();
    pending_.clear();
    scanning_ = false;
    status_ = false;
    listed_.clear();
    joining_.clear();
    startingKnown_ = false;
    sendLength_ = 0;
    skipped_ = 0;
}

LinkState& ModuleAnswers::link(int id)
{
    // sinceMs is stamped only when the link is first made, so later updates keep its opening time.
    auto [it, added] = links_.try_emplace(id);
    if (added) {
        it->second.id = id;
        it->second.sinceMs = now_;
    }
    return it->second;
}

void ModuleAnswers::setJoined(const QByteArray& name, bool connected)
{
    if (name == joined_ && connected == connected_)
        return;
    joined_ = name;
    connected_ = connected;
    emit joinedChanged();
}

void ModuleAnswers::echo(const QByteArray& command)
{
    const QByteArray upper = command.toUpper();
    if (upper == "AT+CWLAP" || upper.startsWith("AT+CWLAP=")) {
        scanning_ = true;
        pending_.clear();
    } else if (upper.startsWith("AT+CWJAP=\"")) {
        // Only the name: the password that follows it is not read.
        const QByteArrayView rest = QByteArrayView(command).sliced(10);
        const qsizetype end = rest.indexOf("\",\"");
        // For AT+CWJAP="home","pw" the rest is home","pw", so the name is home. Without the ","
        // separator, no name is kept.
        joining_ = end < 0 ? QByteArray() : rest.first(end).toByteArray();
    } else if (upper.startsWith("AT+CIPSEND=")) {
        const QList<QByteArray> p = command.mid(11).split(',');
        int id = 0, length = 0;
        // One field is a length on link 0, and two fields are link and length. When neither form
        // fits, the previous send stays.
        if ((p.size() == 1 && intInRange(p[0], length, 0, 1 << 20))
            || (p.size() == 2 && intInRange(p[0], id, 0, 9) && intInRange(p[1], length, 0, 1 << 20))) {
            sendLink_ = id;
            sendLength_ = length;
        }
    } else if (upper.startsWith("AT+CIPSTART=")) {
        QList<QByteArray> p = command.mid(12).split(',');
        starting_ = LinkState{};
        startingKnown_ = false;
        int id = 0;
        // A leading link id 0–9 is taken off, leaving type, host, port and an optional local port:
        // AT+CIPSTART=1,"TCP","host",80 gives link 1.
        if (!p.isEmpty() && intInRange(p[0], id, 0, 9)) {
            p.removeFirst();
            starting_.id = id;
        }
        if (p.size() >= 3 && intInRange(p[2], starting_.remotePort, 0, 65535)) {
            starting_.type = QString::fromLatin1(unquoted(p[0]));
            starting_.remote = decodeText(unquoted(p[1]));
            if (p.size() >= 4)
                intInRange(p[3], starting_.localPort, 0, 65535);
            startingKnown_ = true;
        }
    }
}

void ModuleAnswers::line(const QByteArray& l)
{
    // Any line starting with AT, in either case, is taken as an echo, not an answer.
    if (l.size() >= 2 && (l[0] == 'A' || l[0] == 'a') && (l[1] == 'T' || l[1] == 't')) {
        echo(l);
        return;
    }
    if (l.startsWith("+CWLAP:")) {
        // A scan line with no echoed AT+CWLAP before it starts the scan itself.
        if (!scanning_) {
            scanning_ = true;
            pending_.clear();
        }
        ScanEntry e;
        if (!parseScanLine(l, e))
            ++skipped_;
        else if (pending_.size() < kMaxNetworks)
            pending_.append(std::move(e));
        return;
    }
    if (l == "OK") {
        if (scanning_) {
            scanning_ = false;
            networks_ = std::move(pending_);
            pending_.clear();
            scannedAt_ = now_;
            emit scanned();
        }
        if (status_) {
            status_ = false;
            bool changed = false;
            // Links that the status answer did not list are dropped.
            for (auto it = links_.begin(); it != links_.end();) {
                if (!listed_.contains(it->first)) {
                    it = links_.erase(it);
                    changed = true;
                } else {
                    ++it;
                }
            }
            if (changed)
                emit linksChanged();
        }
        return;
    }
    if (l == "ERROR" || l == "FAIL") {
        scanning_ = false;
        pending_.clear();
        status_ = false;
        // FAIL ends a join, so its name is forgotten; ERROR leaves joining_ as it was.
        if (l == "FAIL")
            joining_.clear();
        return;
    }
    if (l.startsWith("+CWJAP:")) {
        const QByteArrayView rest = QByteArrayView(l).sliced(7);
        if (rest.startsWith('"')) {
            // "name" or "name","mac",channel,rssi: the name is read up to the quoted MAC, so a
            // name holding quotes or commas comes out whole.
            QByteArray name;
            const qsizetype mac = rest.lastIndexOf("\",\"");
            QList<QByteArray> tail;
            // For "home","aa:bb:cc:dd:ee:ff",6,-50: the last "," is at 5, the MAC runs from 8 to
            // 24, and its closing quote is at 25. The tail ",6,-50" splits into "", 6 and -50.
            if (mac > 0 && mac + 21 <= rest.size() && rest[mac + 20] == '"') {
                name = rest.sliced(1, mac - 1).toByteArray();
                tail = rest.sliced(mac + 21).toByteArray().split(',');
            } else {
                const qsizetype close = rest.lastIndexOf('"');
                name = rest.sliced(1, close > 0 ? close - 1 : rest.size() - 1).toByteArray();
            }
            joining_.clear();
            setJoined(name, true);
            int channel = 0, rssi = 0;
            if (tail.size() >= 3 && tail[0].isEmpty() && intInRange(tail[1], channel, 0, 255)
                && intInRange(tail[2], rssi, -128, 0))
                emit joinedSignal(name, QString::fromLatin1(rest.sliced(mac + 3, 17)).toLower(), rssi, now_);
        } else {
            // A failure code: the join did not happen.
            joining_.clear();
            setJoined({}, false);
        }
        return;
    }
    if (l == "No AP" || l == "WIFI DISCONNECT") {
        setJoined({}, false);
        return;
    }
    if (l == "WIFI CONNECTED" || l == "WIFI GOT IP") {
        // The name comes from the join in progress when one was echoed; otherwise the known name
        // stays.
        setJoined(joining_.isEmpty() ? joined_ : joining_, true);
        return;
    }
    if (l.startsWith("STATUS:")) {
        // Opens a status answer: the +CIPSTATUS lines that follow fill listed_ until OK.
        status_ = true;
        listed_.clear();
        int status = 0;
        if (intInRange(QByteArrayView(l).sliced(7), status, 0, 9)) {
            if (status == 5)
                setJoined({}, false);
            else if (status >= 2 && status <= 4)
                setJoined(joined_, true);
        }
        return;
    }
    if (l.startsWith("+CIPSTATUS:")) {
        const QList<QByteArray> p = l.mid(11).split(',');
        int id = 0, remotePort = 0, localPort = 0, server = 0;
        if (p.size() >= 6 && intInRange(p[0], id, 0, 9) && intInRange(p[3], remotePort, 0, 65535)
            && intInRange(p[4], localPort, 0, 65535) && intInRange(p[5], server, 0, 1)) {
            LinkState& s = link(id);
            s.type = QString::fromLatin1(unquoted(p[1]));
            s.remote = QString::fromLatin1(unquoted(p[2]));
            s.remotePort = remotePort;
            s.localPort = localPort;
            s.server = server == 1;
            if (status_)
                listed_.append(id);
            emit linksChanged();
        }
        return;
    }
    if (const int id = linkWord(l, "CONNECT"); id >= 0) {
        const bool known = links_.count(id) > 0;
        LinkState& s = link(id);
        // The echoed connect fills in the link only when the link is new and the echo named this
        // id. It is used once, so a later CONNECT cannot reuse it.
        if (!known && startingKnown_ && starting_.id == id) {
            s.type = starting_.type;
            s.remote = starting_.remote;
            s.remotePort = starting_.remotePort;
            s.localPort = starting_.localPort;
        }
        startingKnown_ = false;
        emit linksChanged();
        return;
    }
    if (const int id = linkWord(l, "CLOSED"); id >= 0) {
        if (links_.erase(id) > 0)
            emit linksChanged();
        return;
    }
    if (l.startsWith("Recv ") && l.endsWith(" bytes")) {
        int n = 0;
        // The count lies between "Recv " and " bytes": "Recv 12 bytes" has 13 characters, giving 2
        // characters from index 5. This count replaces the echoed length.
        if (intInRange(QByteArrayView(l).sliced(5, l.size() - 11), n, 0, 1 << 20))
            sendLength_ = n;
        return;
    }
    if (l == "SEND OK") {
        auto it = links_.find(sendLink_);
        if (it != links_.end() && sendLength_ > 0) {
            it->second.bytesOut += sendLength_;
            emit linksChanged();
        }
        // Cleared so that a second SEND OK adds nothing.
        sendLength_ = 0;
    }
}

}  // namespace wn
