#include "timeline/timeline.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "answers/answer_lines.h"

namespace wn {

// Fifty thousand of them stay in memory: kept small.
static_assert(sizeof(void*) != 8 || sizeof(TimelineRow) == 64);

namespace {

// A row keeps counts and times in 32 bits: a piece of data is far below 2 GiB, and a transit
// longer than the timeout is marked lost.
qint32 narrow(qint64 v)
{
    return qint32(std::clamp<qint64>(v, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

// "<id>,WORD" or "WORD": the link id (0 without one), or -1 when the line is not that word.
int linkWord(QByteArrayView line, QByteArrayView word)
{
    if (line == word)
        return 0;
    if (line.size() == word.size() + 2 && line[0] >= '0' && line[0] <= '9' && line[1] == ','
        && QByteArrayView(line).sliced(2) == word)
        return line[0] - '0';
    return -1;
}

QString hexByte(char c)
{
    return QStringLiteral("%1").arg(uchar(c), 2, 16, QLatin1Char('0')).toUpper();
}

bool isLeadByte(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x81 && b <= 0xFE;
}

// Whether "+IPD," is anywhere in the line (a packet's header may follow blanks or a line's end).
bool hasPacketHead(QByteArrayView line)
{
    const char* p = line.data();
    const char* const end = p + line.size();
    while ((p = static_cast<const char*>(std::memchr(p, '+', std::size_t(end - p))))) {
        if (end - p >= 5 && std::memcmp(p, "+IPD,", 5) == 0)
            return true;
        ++p;
    }
    return false;
}

// What a module line shows: without its line end.
QByteArrayView lineWords(QByteArrayView line)
{
    QByteArrayView words(line);
    if (!line.endsWith('\n'))
        return words;  // cut or left without its end: shown as it is
    while (!words.isEmpty() && (words.back() == '\n' || words.back() == '\r'))
        words.chop(1);
    return words;
}

}  // namespace

char Timeline::heldLead(char lead, QByteArrayView body)
{
    qsizetype i = 0;
    if (lead) {
        if (body.isEmpty())
            return lead;
        i = 1;  // the lead's second half
    }
    // Only a last byte that could begin a character can be held: most pieces need no count.
    if (body.isEmpty() || !isLeadByte(body.back()))
        return 0;
    while (i < body.size()) {
        if (!isLeadByte(body[i]))
            ++i;
        else if (i + 1 < body.size())
            i += 2;
        else
            return body[i];
    }
    return 0;
}

QString Timeline::visible(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\r')
            out += QStringLiteral("\\r");
        else if (u == '\n')
            out += QStringLiteral("\\n");
        else if (u == '\t')
            out += QStringLiteral("\\t");
        else if (u == '\\')
            out += QStringLiteral("\\\\");
        else if (u < 0x20 || u == 0x7f)
            out += QStringLiteral("\\x") + hexByte(char(u));
        else
            out += c;
    }
    return out;
}

QString TimelineRow::text() const
{
    switch (kind) {
    case Kind::Event:
        return QString::fromUtf8(bytes.data(), bytes.size());
    case Kind::Prompt:
        return QStringLiteral(">");
    case Kind::Packet: {
        const QString head = linked ? QStringLiteral("+IPD,%1,%2:").arg(link).arg(bytes.size())
                                    : QStringLiteral("+IPD,%1:").arg(bytes.size());
        return head + Timeline::visible(decodeText(QByteArray::fromRawData(bytes.data(), bytes.size())));
    }
    case Kind::Text:
    case Kind::Data:
        break;
    }
    if (sent)
        return Timeline::visible(decodeText(QByteArray::fromRawData(bytes.data(), bytes.size())));
    // Received: a character split between two pieces is shown whole, in the later one.
    const QByteArrayView body = side == Side::Uart ? lineWords(bytes) : QByteArrayView(bytes);
    QByteArray whole;
    if (lead)
        whole.append(lead).append(body);
    else
        whole = QByteArray::fromRawData(body.data(), body.size());
    if (Timeline::heldLead(lead, body))
        whole.chop(1);
    return Timeline::visible(decodeText(whole));
}

TimelineRow& Timeline::add(TimelineRow row)
{
    row.id = nextId_++;
    // The row's own copy, for as long as the row is kept.
    row.bytes = rows_.keep(row.bytes);
    ++tally_[index(row.mark, row.sent)];
    rows_.push_back(std::move(row));
    if (listener_.appended)
        listener_.appended(1);
    if (qsizetype(rows_.size()) > maxRows_) {
        // The oldest tenth at once: dropping row by row would shift the view at every row.
        const qsizetype n = maxRows_ / 10;
        for (qsizetype i = 0; i < n; ++i)
            --tally_[index(rows_[std::size_t(i)].mark, rows_[std::size_t(i)].sent)];
        rows_.pop_front(std::size_t(n));
        notes_.erase(notes_.begin(), notes_.lower_bound(rows_.front().id));
        if (qsizetype(peerNames_.size()) > kKeptPeerNames) {
            // Many peers came and went (a server whose clients reconnect all day): the names no
            // row shows any more go, the rows that stay pointed at new copies.
            std::set<QString> kept;
            for (std::size_t i = 0; i < rows_.size(); ++i) {
                TimelineRow& r = rows_[i];
                if (r.peerName)
                    r.peerName = &*kept.insert(*r.peerName).first;
            }
            peerNames_.swap(kept);
        }
        if (listener_.dropped)
            listener_.dropped(n);
    }
    return rows_.back();
}

void Timeline::setNote(TimelineRow& row, const QString& note)
{
    row.noted = true;
    notes_[row.id] = note;
}

QString Timeline::note(const TimelineRow& row) const
{
    if (!row.noted)
        return {};
    const auto it = notes_.find(row.id);
    return it != notes_.end() ? it->second : QString();
}

const QString* Timeline::peerName(const QString& peer)
{
    return &*peerNames_.insert(peer).first;
}

void Timeline::setMark(TimelineRow& row, TimelineRow::Mark mark)
{
    --tally_[index(row.mark, row.sent)];
    row.mark = mark;
    ++tally_[index(mark, row.sent)];
}

TimelineRow* Timeline::find(qint64 id)
{
    if (rows_.empty() || id < rows_.front().id || id > rows_.back().id)
        return nullptr;
    return &rows_[std::size_t(id - rows_.front().id)];
}

void Timeline::touch(qint64 id)
{
    if (listener_.changed && !rows_.empty() && id >= rows_.front().id && id <= rows_.back().id)
        listener_.changed(qsizetype(id - rows_.front().id));
}

void Timeline::uartSent(qint64 atMs, const QByteArray& bytes, const QStringList& secrets)
{
    for (const QString& s : secrets) {
        if (!s.isEmpty() && !secrets_.contains(s))
            secrets_.append(s);
    }
    if (bytes.isEmpty())
        return;
    TimelineRow row;
    row.atMs = atMs;
    row.side = TimelineRow::Side::Uart;
    row.sent = true;
    row.bytes = bytes;
    // The data of AT+CIPSEND: the announced count of bytes that follows the prompt (anything
    // after it, such as the line end AT发送 adds, is not data), or everything in transparent mode.
    qsizetype pos = 0;
    QByteArray data;
    if (sendState_ == SendState::Transparent) {
        if (bytes == "+++") {
            sendState_ = SendState::Command;
        } else {
            data = bytes;
            pos = bytes.size();
            row.link = 0;
        }
    } else if (sendState_ == SendState::Data) {
        const qsizetype take = std::min<qsizetype>(sendLeft_, bytes.size());
        data = bytes.left(take);
        pos = take;
        sendLeft_ -= take;
        row.link = qint8(sendLink_);  // 0 to 9
        if (sendLeft_ == 0)
            sendState_ = SendState::Command;
    }
    // The rest is command text.
    for (; pos < bytes.size(); ++pos) {
        const char c = bytes[pos];
        if (c == '\r' || c == '\n') {
            if (!command_.isEmpty())
                sentCommand(command_);
            command_.clear();
        } else if (command_.size() < kMaxLine) {
            command_.append(c);
        }
    }
    row.dataBytes = narrow(data.size());
    if (!data.isEmpty()) {
        row.kind = TimelineRow::Kind::Data;
        row.mark = TimelineRow::Mark::Waiting;
    }
    const TimelineRow& added = add(std::move(row));
    if (!data.isEmpty())
        toPeers_[linkKey(added.link)].push_back({added.id, atMs, data});
}

void Timeline::sentCommand(const QByteArray& line)
{
    const QByteArray upper = line.trimmed().toUpper();
    if (upper == "AT+CIPSEND") {
        sendState_ = SendState::AwaitPrompt;
        sendLeft_ = -1;  // transparent
        sendLink_ = 0;
        return;
    }
    if (!upper.startsWith("AT+CIPSEND="))
        return;
    const QList<QByteArray> p = upper.mid(11).split(',');
    int id = 0, length = 0;
    if ((p.size() == 1 && intInRange(p[0], length, 1, 1 << 20))
        || (p.size() == 2 && intInRange(p[0], id, 0, 9) && intInRange(p[1], length, 1, 1 << 20))) {
        sendState_ = SendState::AwaitPrompt;
        sendLink_ = id;
        sendLeft_ = length;
    }
}

void Timeline::uartReceived(qint64 atMs, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    const char* const end = p + bytes.size();
    while (p < end) {
        if (packetLeft_ > 0) {
            const qint64 take = std::min<qint64>(packetLeft_, end - p);
            packet_.append(p, take);
            p += take;
            packetLeft_ -= take;
            if (packetLeft_ == 0)
                packetDone(atMs);
            continue;
        }
        if (line_.isEmpty()) {
            lineAt_ = atMs;
            // A whole line in what was read, and no packet's header in it: a row at once, with
            // no copy through line_ (most of what a busy module sends).
            const qsizetype room = std::min<qsizetype>(end - p, kMaxLine);
            if (const auto* nl = static_cast<const char*>(std::memchr(p, '\n', std::size_t(room)))) {
                const QByteArrayView whole(p, nl + 1);
                if (!hasPacketHead(whole)) {
                    p = nl + 1;
                    if (!whole.trimmed().isEmpty())
                        moduleLine(atMs, whole, true);
                    continue;
                }
            }
        }
        const char* const limit = p + std::clamp<qsizetype>(kMaxLine - line_.size(), 0, end - p);
        const char* stop = p;
        while (stop < limit && *stop != '\n' && *stop != ':')
            ++stop;
        line_.append(p, stop - p);
        p = stop;
        if (p == end)
            break;
        if (line_.size() >= kMaxLine) {
            flushLine(atMs, false);
            continue;
        }
        const char c = *p++;
        if (c == '\n') {
            line_.append(c);
            flushLine(atMs, true);
            continue;
        }
        // ':' ends a packet's header "+IPD,<len>:" or "+IPD,<link>,<len>:" (after the CR LF
        // that comes before it, which is a line of its own).
        const QByteArrayView head = QByteArrayView(line_).trimmed();
        if (head.startsWith("+IPD,") && head.size() <= 24) {
            const QList<QByteArray> parts = head.sliced(5).toByteArray().split(',');
            int link = -1, length = -1;
            if ((parts.size() == 1 && intInRange(parts[0], length, 1, kMaxPacket))
                || (parts.size() == 2 && intInRange(parts[0], link, 0, 9)
                    && intInRange(parts[1], length, 1, kMaxPacket))) {
                line_.clear();
                packetLink_ = link;
                packetLeft_ = length;
                packetAt_ = lineAt_;
                packet_.clear();
                continue;
            }
        }
        line_.append(c);
    }
    // The prompt has no line end: shown as soon as it is there.
    if (line_.trimmed() == ">")
        flushLine(atMs, false);
}

void Timeline::flushLine(qint64 atMs, bool ended)
{
    Q_UNUSED(atMs);
    // The blank lines around the module's answers make no row. The row takes its own copy, and
    // line_ keeps its room for the next line (on a busy line half the lines span two reads).
    if (!QByteArrayView(line_).trimmed().isEmpty())
        moduleLine(lineAt_, line_, ended);
    line_.resize(0);
}

void Timeline::moduleLine(qint64 atMs, QByteArrayView line, bool ended)
{
    Q_ASSERT(ended == line.endsWith('\n'));  // what TimelineRow::text() goes by
    Q_UNUSED(ended);
    const QByteArrayView words = lineWords(line);
    TimelineRow row;
    row.atMs = atMs;
    row.side = TimelineRow::Side::Uart;
    row.bytes = line;
    row.lead = uartLead_;
    uartLead_ = heldLead(uartLead_, words);
    const QByteArrayView trimmed = words.trimmed();
    if (trimmed == ">") {
        row.kind = TimelineRow::Kind::Prompt;
        if (sendState_ == SendState::AwaitPrompt) {
            sendState_ = sendLeft_ < 0 ? SendState::Transparent : SendState::Data;
            // What was typed before the prompt went nowhere: the next command starts afresh.
            command_.clear();
        }
    } else if (sendState_ == SendState::AwaitPrompt && trimmed != "OK"
               && !trimmed.first(std::min<qsizetype>(2, trimmed.size())).toByteArray().toUpper().startsWith("AT")) {
        // ERROR, busy, link is not valid: no prompt comes, nothing sent next is data.
        sendState_ = SendState::Command;
    }
    add(std::move(row));
    if (const int id = linkWord(trimmed, "CLOSED"); id >= 0)
        unpair(linkKey(id));
    if (trimmed == "SEND FAIL") {
        // The module says the data did not go: it will not arrive.
        auto it = toPeers_.find(linkKey(sendLink_));
        if (it != toPeers_.end() && !it->second.empty()) {
            Queue last;
            last.push_back(std::move(it->second.back()));
            it->second.pop_back();
            expire(last, atMs, true, QStringLiteral("模块回答 SEND FAIL"));
        }
    }
}

void Timeline::packetDone(qint64 atMs)
{
    TimelineRow row;
    row.atMs = atMs;
    row.side = TimelineRow::Side::Uart;
    row.kind = TimelineRow::Kind::Packet;
    row.link = qint8(packetLink_ < 0 ? 0 : packetLink_);  // 0 to 9
    row.linked = packetLink_ >= 0;
    row.bytes = packet_;
    row.dataBytes = narrow(packet_.size());
    TimelineRow& added = add(std::move(row));
    packet_.clear();
    arrive(added, toModule_, linkKey(added.link));
}

void Timeline::peerSent(qint64 atMs, const QString& peer, const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    TimelineRow row;
    row.atMs = atMs;
    row.side = TimelineRow::Side::Peer;
    row.sent = true;
    row.kind = TimelineRow::Kind::Data;
    row.peerName = peerName(peer);
    row.bytes = bytes;
    row.dataBytes = narrow(bytes.size());
    row.mark = TimelineRow::Mark::Waiting;
    const TimelineRow& added = add(std::move(row));
    toModule_[peer].push_back({added.id, atMs, bytes});
}

void Timeline::peerReceived(qint64 atMs, const QString& peer, const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    TimelineRow row;
    row.atMs = atMs;
    row.side = TimelineRow::Side::Peer;
    row.kind = TimelineRow::Kind::Data;
    row.peerName = peerName(peer);
    row.bytes = bytes;
    row.dataBytes = narrow(bytes.size());
    char& lead = peerLead_[peer];
    row.lead = lead;
    lead = heldLead(lead, bytes);
    TimelineRow& added = add(std::move(row));
    arrive(added, toPeers_, peer);
}

void Timeline::peerEvent(qint64 atMs, const QString& peer, const QString& what)
{
    TimelineRow row;
    row.atMs = atMs;
    row.side = TimelineRow::Side::Peer;
    row.kind = TimelineRow::Kind::Event;
    row.peerName = peerName(peer);
    const QByteArray words = what.toUtf8();
    row.bytes = words;
    add(std::move(row));
    peerLead_.erase(peer);
    unpair(peer);
}

void Timeline::unpair(const QString& key)
{
    const auto it = pairs_.find(key);
    if (it == pairs_.end())
        return;
    pairs_.erase(it->second);
    pairs_.erase(it);
}

void Timeline::arrive(TimelineRow& row, std::map<QString, Queue>& queues, const QString& to)
{
    // Where it came from: the end this one is paired with, or else the unpaired end with data
    // on its way whose bytes agree longest with these (the earliest on a tie).
    QString from;
    if (const auto it = pairs_.find(to); it != pairs_.end()) {
        from = it->second;
    } else {
        qsizetype best = -1;
        qint64 bestAt = 0;
        for (auto& [key, q] : queues) {
            if (q.empty() || pairs_.count(key))
                continue;
            qsizetype same = 0;
            qsizetype i = 0;
            for (auto p = q.begin(); p != q.end() && i < row.bytes.size(); ++p) {
                qsizetype k = p->offset;
                while (k < p->bytes.size() && i < row.bytes.size() && p->bytes[k] == row.bytes[i]) {
                    ++k;
                    ++i;
                    ++same;
                }
                if (k < p->bytes.size())
                    break;
            }
            if (same > best || (same == best && q.front().atMs < bestAt)) {
                best = same;
                bestAt = q.front().atMs;
                from = key;
            }
        }
        if (!from.isEmpty()) {
            pairs_[to] = from;
            pairs_[from] = to;
        }
    }
    auto qit = from.isEmpty() ? queues.end() : queues.find(from);
    if (qit == queues.end() || qit->second.empty()) {
        setMark(row, TimelineRow::Mark::Unmatched);
        setNote(row, QStringLiteral("对端没有对应的发送"));
        return;
    }
    Queue& q = qit->second;
    const qint64 arrivedId = row.id;
    row.otherId = q.front().rowId;
    row.transitMs = narrow(row.atMs - q.front().atMs);
    qsizetype i = 0;
    qsizetype firstDiff = -1;
    while (i < row.bytes.size() && !q.empty()) {
        Pending& p = q.front();
        if (p.firstArrival == 0)
            p.firstArrival = arrivedId;
        while (p.offset < p.bytes.size() && i < row.bytes.size()) {
            if (p.bytes[p.offset] != row.bytes[i] && firstDiff < 0) {
                firstDiff = i;
                p.differs = true;
            }
            ++p.offset;
            ++i;
        }
        if (p.offset < p.bytes.size())
            break;
        // All of it has arrived.
        if (TimelineRow* sent = find(p.rowId)) {
            setMark(*sent, p.differs ? TimelineRow::Mark::Differs : TimelineRow::Mark::Matched);
            sent->otherId = p.firstArrival;
            sent->transitMs = narrow(row.atMs - p.atMs);
            if (p.differs)
                setNote(*sent, QStringLiteral("到达的字节与发出的不同"));
            touch(p.rowId);
        }
        q.pop_front();
    }
    if (firstDiff >= 0) {
        setMark(row, TimelineRow::Mark::Differs);
        setNote(row, QStringLiteral("第 %1 字节起与发出的不同").arg(firstDiff + 1));
    } else if (i < row.bytes.size()) {
        setMark(row, TimelineRow::Mark::Differs);
        setNote(row, QStringLiteral("多出 %1 字节（对端没有发出）").arg(row.bytes.size() - i));
    } else {
        setMark(row, TimelineRow::Mark::Matched);
    }
    touch(arrivedId);
}

void Timeline::expire(Queue& q, qint64 nowMs, bool all, const QString& why)
{
    while (!q.empty() && (all || nowMs - q.front().atMs >= timeoutMs_)) {
        const Pending& p = q.front();
        if (TimelineRow* sent = find(p.rowId)) {
            setMark(*sent, TimelineRow::Mark::Lost);
            setNote(*sent,
                    p.offset == 0
                        ? why
                        : QStringLiteral("只到达 %1 / %2 字节（%3）").arg(p.offset).arg(p.bytes.size()).arg(why));
            touch(p.rowId);
        }
        q.pop_front();
    }
}

void Timeline::advance(qint64 nowMs)
{
    const QString why = QStringLiteral("%1 ms 内未到达").arg(timeoutMs_);
    for (auto& [key, q] : toModule_)
        expire(q, nowMs, false, why);
    for (auto& [key, q] : toPeers_)
        expire(q, nowMs, false, why);
    if (!line_.isEmpty() && packetLeft_ == 0 && nowMs - lineAt_ >= kLineWaitMs)
        flushLine(nowMs, false);
}

bool Timeline::waiting() const
{
    const auto any = [](const std::map<QString, Queue>& m) {
        return std::any_of(m.begin(), m.end(), [](const auto& kv) { return !kv.second.empty(); });
    };
    return any(toModule_) || any(toPeers_) || (!line_.isEmpty() && packetLeft_ == 0);
}

qint64 Timeline::nextDueMs() const
{
    qint64 due = -1;
    const auto take = [&due](qint64 at) { due = due < 0 ? at : std::min(due, at); };
    for (const auto* m : {&toModule_, &toPeers_}) {
        for (const auto& [key, q] : *m) {
            if (!q.empty())
                take(q.front().atMs + timeoutMs_);
        }
    }
    if (!line_.isEmpty() && packetLeft_ == 0)
        take(lineAt_ + kLineWaitMs);
    return due;
}

void Timeline::clear()
{
    const qsizetype n = qsizetype(rows_.size());
    rows_.clear();
    notes_.clear();
    peerNames_.clear();
    tally_.fill(0);
    toModule_.clear();
    toPeers_.clear();
    pairs_.clear();
    if (n > 0 && listener_.dropped)
        listener_.dropped(n);
}

}  // namespace wn
