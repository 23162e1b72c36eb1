// The user guide's troubleshooting page quotes the open-error box as the program words it, so a
// reworded reason cannot leave the guide describing a box nobody sees.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include "platform/dialogs.h"
#include "platform/serial_port.h"

namespace {

QString troubleshootingPage()
{
    QFile f(QStringLiteral(WN_SOURCE_DIR "/docs/guide/troubleshooting.md"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace

TEST(Guide, TroubleshootingQuotesTheRealOpenErrorTexts)
{
    const QString page = troubleshootingPage();
    ASSERT_FALSE(page.isEmpty());
    // The box's own text, with the port as the guide names it.
    EXPECT_TRUE(page.contains(wn::boxes::openErrorText(QStringLiteral("…")))) << "box text";
    EXPECT_TRUE(page.contains(wn::boxes::deviceLostText(QStringLiteral("…")))) << "the lost device's box";

    // Reasons the real port gives, for a device that is not there (the guide's example device
    // stands for the path).
    const QString missing = QStringLiteral("/dev/wn7330-guide-no-such-device");
    struct Case {
        const char* what;
        wn::LineSettings settings;
    };
    wn::LineSettings oneAndHalf;
    oneAndHalf.stop = wn::LineSettings::Stop::OneAndHalf;
    for (const Case& c : {Case{"missing device", {}}, Case{"1.5 stop bits", oneAndHalf}}) {
        wn::QtSerialPort port;
        ASSERT_FALSE(port.open(missing, c.settings)) << c.what;
        QString why = port.openFailureReason();
        ASSERT_FALSE(why.isEmpty()) << c.what;
        why.replace(missing, QStringLiteral("/dev/ttyUSB0"));
        // The system's own words (in its language on Windows) stand as "…" in the guide.
        static const QRegularExpression systemWords(QStringLiteral("系统报告：[^）]*"));
        why.replace(systemWords, QStringLiteral("系统报告：…"));
        EXPECT_TRUE(page.contains(why)) << c.what << ": the guide lacks \"" << why.toStdString() << "\"";
    }
}
