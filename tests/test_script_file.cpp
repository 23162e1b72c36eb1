// Reading a script file: only regular files, named by what they are otherwise; never blocking;
// the 1 MB limit; UTF-8 with or without a byte-order mark, and GBK as Windows Notepad saves it.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "platform/code_page.h"
#include "script/script.h"
#include "script/script_file.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace wn;

namespace {

// Writes bytes to name in dir, turning a failed open into a test failure, and returns the path.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
}

}  // namespace

// The same text must come back from UTF-8, UTF-8 after a byte-order mark, and encodeText's output.
// An empty file reads successfully as an empty string.
TEST(ScriptFile, ReadsTextFilesInUtf8AndGbk)
{
    QTemporaryDir dir;
    const QString chinese = QStringLiteral("# 连接实验室网络\nAT+CWJAP=\"实验室\",\"pw\"\n");
    struct Case {
        const char* name;
        QByteArray bytes;
        QString text;
    };
    const QList<Case> cases = {
        {"UTF-8", chinese.toUtf8(), chinese},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + chinese.toUtf8(), chinese},
        {"GBK, as Notepad's ANSI", encodeText(chinese), chinese},
        {"empty", "", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString text, why;
        EXPECT_TRUE(readScriptFile(writeFile(dir, QStringLiteral("s.at"), c.bytes), &text, &why)) << why.toStdString();
        EXPECT_EQ(text, c.text);
    }
    // And the GBK file runs as a script.
    Script s;
    ScriptError e;
    ASSERT_TRUE(loadScript(writeFile(dir, QStringLiteral("gbk.at"), encodeText(chinese)), {}, &s, &e))
        << e.toString().toStdString();
    // The comment line makes no step, so the join command is steps[0], decoded correctly.
    EXPECT_EQ(s.steps[0].text, QStringLiteral("AT+CWJAP=\"实验室\",\"pw\""));
}

TEST(ScriptFile, RefusesWhatIsNotARegularFileByWhatItIsWithoutBlocking)
{
    QTemporaryDir dir;
    // One byte over 1 MB is enough to be refused.
    const QString big = writeFile(dir, QStringLiteral("big.at"), QByteArray(1024 * 1024 + 1, '#'));
    struct Case {
        const char* name;
        QString path;
        const char* says;
    };
    QList<Case> cases = {
        {"missing", dir.filePath(QStringLiteral("none.at")), "找不到脚本文件"},
        {"a folder", dir.path(), "是文件夹"},
        {"over 1 MB", big, "1 MB"},
    };
#ifdef Q_OS_UNIX
    const QString fifo = dir.filePath(QStringLiteral("pipe.at"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Opening a FIFO with no writer for reading would block, which the 2000 ms bound below would
    // catch.
    cases.append({"a FIFO without a writer", fifo, "命名管道"});
    cases.append({"/dev/zero", QStringLiteral("/dev/zero"), "字符设备"});
    cases.append({"/dev/null", QStringLiteral("/dev/null"), "字符设备"});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QElapsedTimer t;
        t.start();
        QString text = QStringLiteral("unchanged"), why;
        EXPECT_FALSE(readScriptFile(c.path, &text, &why));
        EXPECT_LT(t.elapsed(), 2000);
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.says))) << why.toStdString();
        EXPECT_TRUE(why.contains(c.path)) << why.toStdString();
        EXPECT_EQ(text, QStringLiteral("unchanged"));
        // loadScript says the same, as a whole-file error.
        Script s;
        ScriptError e;
        EXPECT_FALSE(loadScript(c.path, {}, &s, &e));
        EXPECT_EQ(e.line, 0);
        EXPECT_EQ(e.message, why);
    }
}
