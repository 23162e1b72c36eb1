/*
 * Holds one table of the module's answer lines, each with its meaning and what to try, and reads
 * it three ways. explainAnswer finds the note for a receive-log line, answerTip turns a note into
 * an HTML tooltip, and answerNotesMarkdown writes the whole table for the guide. The table is
 * built on the first call to answerNotes() and lives until the program ends, so the pointers
 * explainAnswer returns stay valid.
 */
#include "answers/answer_notes.h"

namespace wn {

// A function-local static: built on first use, and the language guards its initialisation against
// concurrent first calls.
const QList<AnswerNote>& answerNotes()
{
    // Longer prefixes before shorter ones: the first match wins.
    static const QList<AnswerNote> notes = {
        {QStringLiteral("ERROR"), false,
         QStringLiteral("模块不接受这条指令：指令拼错、参数不对，或当前模式下不能执行。"),
         QStringLiteral("核对指令和参数（引号、逗号、取值范围）；例如扫描和加入网络需要 Station 模式（AT+CWMODE=1 或 "
                        "3），建立多个连接需要先 AT+CIPMUX=1。")},
        {QStringLiteral("FAIL"), false, QStringLiteral("指令执行失败，通常是加入网络没有成功。"),
         QStringLiteral("看它前面一行的 +CWJAP:<代码>，按该代码处理。")},
        {QStringLiteral("busy p..."), false,
         QStringLiteral("模块正在处理上一条指令（扫描、加入网络、连接等），这一条被丢弃了。"),
         QStringLiteral("等上一条指令的 OK 或 ERROR 出现后再发送。")},
        {QStringLiteral("busy s..."), false, QStringLiteral("模块正在发送数据，这一条被丢弃了。"),
         QStringLiteral("等 SEND OK 出现后再发送。")},
        {QStringLiteral("+CWJAP:1"), false, QStringLiteral("加入网络失败：连接超时。"),
         QStringLiteral("靠近路由器再试，确认路由器在工作。")},
        {QStringLiteral("+CWJAP:2"), false, QStringLiteral("加入网络失败：密码错误。"),
         QStringLiteral("在“WIFI设置”页核对 WIFI密码（区分大小写）。")},
        {QStringLiteral("+CWJAP:3"), false, QStringLiteral("加入网络失败：找不到这个网络。"),
         QStringLiteral("先扫描（AT+CWLAP）确认名称，名称区分大小写；中文名称按 GBK 发送。")},
        {QStringLiteral("+CWJAP:4"), false, QStringLiteral("加入网络失败：其他原因。"),
         QStringLiteral("重新加入一次；仍失败时复位模块（AT+RST）。")},
        {QStringLiteral("No AP"), false, QStringLiteral("模块没有加入任何网络。"),
         QStringLiteral("在“WIFI设置”页填写名称和密码，点“连接WIFI”。")},
        {QStringLiteral("WIFI CONNECTED"), false, QStringLiteral("模块已连上网络，正在获取 IP 地址。"), QString()},
        {QStringLiteral("WIFI GOT IP"), false, QStringLiteral("模块已获得 IP 地址，可以建立连接了。"), QString()},
        {QStringLiteral("WIFI DISCONNECT"), false,
         QStringLiteral("模块与网络断开了（主动断开、路由器关闭或信号太弱）。"),
         QStringLiteral("开启了开机自动连接时模块会自己重连；否则重新加入网络。")},
        {QStringLiteral("STATUS:2"), false, QStringLiteral("连接状态：已加入网络并获得 IP，还没有连接。"), QString()},
        {QStringLiteral("STATUS:3"), false,
         QStringLiteral("连接状态：已建立 TCP 或 UDP 连接（见下面的 +CIPSTATUS 行）。"), QString()},
        {QStringLiteral("STATUS:4"), false, QStringLiteral("连接状态：连接都已断开。"), QString()},
        {QStringLiteral("STATUS:5"), false, QStringLiteral("连接状态：没有加入网络。"),
         QStringLiteral("先加入网络（AT+CWJAP）。")},
        {QStringLiteral("SEND OK"), false, QStringLiteral("数据已经发出。"), QString()},
        {QStringLiteral("SEND FAIL"), false, QStringLiteral("数据没有发出去：连接已断开或对方没有应答。"),
         QStringLiteral("用“连接状态”（AT+CIPSTATUS）查看连接，必要时重新建立连接。")},
        {QStringLiteral("Recv "), true, QStringLiteral("模块收到了要发送的数据（字节数），随后发出。"), QString()},
        {QStringLiteral("ALREADY CONNECT"), false, QStringLiteral("这个连接号上已经有连接。"),
         QStringLiteral("换一个连接号，或先关闭它（AT+CIPCLOSE）。")},
        {QStringLiteral("link is builded"), false, QStringLiteral("还有连接存在，不能改变连接模式。"),
         QStringLiteral("先关闭所有连接（AT+CIPCLOSE），再设置 AT+CIPMUX。")},
        {QStringLiteral("DNS Fail"), false, QStringLiteral("域名解析失败。"),
         QStringLiteral("检查主机名的拼写，或直接填写 IP 地址；确认模块已获得 IP。")},
        {QStringLiteral("bind fail"), false, QStringLiteral("服务器端口已被占用，服务器没有打开。"),
         QStringLiteral("换一个端口号。")},
        {QStringLiteral("no change"), false, QStringLiteral("设置与当前相同，没有改变。"), QString()},
        {QStringLiteral("+timeout"), false, QStringLiteral("Ping 超时：对方没有应答。"),
         QStringLiteral("检查地址，确认模块已加入网络，对方允许 Ping。")},
        {QStringLiteral("ready"), false, QStringLiteral("模块启动完成，可以接受指令了。"), QString()},
        {QStringLiteral("waiting for host"), false,
         QStringLiteral("模块处于下载模式（启动时 GPIO0 为低电平），不执行 AT 指令。"),
         QStringLiteral("松开 GPIO0（或在“控制线”中选普通复位）后复位模块。")},
        {QStringLiteral("CONNECT"), false, QStringLiteral("连接已建立（多连接时前面是连接号）。"), QString()},
        {QStringLiteral("CLOSED"), false, QStringLiteral("连接已关闭（多连接时前面是连接号）。"), QString()},
    };
    return notes;
}

const AnswerNote* explainAnswer(QStringView line)
{
    // Blanks and line ends around the line would spoil the exact comparisons below.
    line = line.trimmed();
    // A time stamp the receive log put in front.
    if (line.startsWith(QLatin1Char('['))) {
        const qsizetype close = line.indexOf(QLatin1Char(']'));
        // A bracket closing within the first 16 characters counts as a time stamp:
        // "[12:00:01.250]" closes at index 13. A bracket that closes later belongs to the line and
        // is kept.
        if (close > 0 && close < 16)
            line = line.sliced(close + 1).trimmed();
    }
    // "<link>,CONNECT" and "<link>,CLOSED" of a module with several links.
    if (line.size() > 2 && line[0].isDigit() && line[1] == QLatin1Char(','))
        line = line.sliced(2);
    // Only one digit and a comma are taken as a link id, so "0,CONNECT" reads as "CONNECT". Lines
    // over 64 characters are rejected before the table is searched.
    if (line.isEmpty() || line.size() > 64)
        return nullptr;
    for (const AnswerNote& n : answerNotes()) {
        // Notes with `prefix` set match any line that starts with their text, so "Recv 12 bytes"
        // matches "Recv ". All other notes must equal the line whole, so "ERROR x" does not match
        // "ERROR".
        if (n.prefix ? line.startsWith(n.line) : line == n.line)
            return &n;
    }
    return nullptr;
}

QString answerTip(const AnswerNote& note)
{
    // Both parts are escaped because the tooltip is rich text: a "<" in a line would otherwise
    // open a tag.
    QString tip = QStringLiteral("<b>%1</b><br>%2").arg(note.line.toHtmlEscaped(), note.meaning.toHtmlEscaped());
    if (!note.action.isEmpty())
        tip += QStringLiteral("<br>处理办法：%1").arg(note.action.toHtmlEscaped());
    return tip;
}

QString answerNotesMarkdown()
{
    QString md = QStringLiteral("\n| 模块的应答 | 意思 | 处理办法 |\n|---|---|---|\n");
    for (const AnswerNote& n : answerNotes()) {
        // The line is trimmed so trailing blanks stay out of the code span. A prefix note gets "…"
        // after it, and an empty action shows as "—"; for example, "Recv " becomes `Recv…`.
        md += QStringLiteral("| `%1%2` | %3 | %4 |\n")
                  .arg(n.line.trimmed(), n.prefix ? QStringLiteral("…") : QString(), n.meaning,
                       n.action.isEmpty() ? QStringLiteral("—") : n.action);
    }
    // Blank lines around the table: Markdown would read it as part of the markers' HTML otherwise.
    return md + QLatin1Char('\n');
}

}  // namespace wn
