// The user guide's pages against the program: the troubleshooting page quotes the open-error box
// as the program words it, so a reworded reason cannot leave the guide describing a box nobody
// sees; the pictures show the controls the pages name.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <optional>

#include "network/network_option.h"
#include "platform/dialogs.h"
#include "platform/serial_port.h"
#include "views/command_window.h"
#include "views/script_tools.h"
#include "views/script_window.h"
#include "widgets/caption.h"
#include "window_fixture.h"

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

namespace {

// A control of the console's windows as the guide can name it: its objectName, its caption and
// the innermost frame, tab page or window that holds it.
struct Control {
    QString name;
    QString caption;
    QString container;
};

QString containerOf(QWidget* w, QWidget* top)
{
    for (QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget())
        if (qobject_cast<QGroupBox*>(p) || p->property("wnTabPage").toBool())
            return p->objectName();
    return top->objectName();
}

QList<Control> controlsOf(QWidget* top)
{
    QList<Control> out;
    for (QWidget* w : top->findChildren<QWidget*>()) {
        if (w->isHidden())
            continue;  // hidden in this state (the modem lines while closed…): not asked for
        const QString caption = wn::captionOf(w);
        if (auto* bar = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < bar->count(); ++i)
                out.append({QString(), bar->tabText(i), containerOf(bar->parentWidget(), top)});
        }
        if (!caption.isEmpty())
            out.append({w->objectName(), caption, containerOf(w, top)});
    }
    return out;
}

// What a picture shows, from the list the picture tool wrote beside it.
struct PictureList {
    QSet<QString> containers, names, captions;
};

std::optional<PictureList> pictureList(const QString& picture)
{
    QFile f(picture.chopped(4) + QStringLiteral(".json"));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    PictureList list;
    for (const QJsonValue& c : o.value(QStringLiteral("containers")).toArray())
        list.containers.insert(c.toString());
    for (const QJsonValue& c : o.value(QStringLiteral("controls")).toArray()) {
        list.names.insert(c.toObject().value(QStringLiteral("name")).toString());
        list.captions.insert(c.toObject().value(QStringLiteral("caption")).toString());
    }
    list.names.remove(QString());
    return list;
}

}  // namespace

// Every picture of the window in the guide was made by the picture tool from the current
// window, with the list of what it shows beside it; a page that names a control (as “…” or
// `…`) in a frame, page or window its picture shows, while the picture lacks that control,
// fails: the picture is older than the window (make it again: tools/guide_pictures.sh).
TEST(Guide, EveryControlAPageNamesIsInThePictureItShows)
{
    wn::test::WindowFixture f;
    wn::MemoryNetworkOption network;
    network.setNetworkEnabled(true);
    wn::Services s = f.services();
    s.networkOption = &network;
    f.window = std::make_unique<wn::MainWindow>(s);
    f.window->startUp();
    auto* tools = f.window->findChild<wn::ScriptTools*>(QStringLiteral("ScriptTools"));
    ASSERT_TRUE(tools);
    QList<Control> controls = controlsOf(f.window.get());
    controls += controlsOf(tools->scriptWindow());
    controls += controlsOf(tools->commandWindow());
    ASSERT_GT(controls.size(), 150);

    const QDir guide(QStringLiteral(WN_SOURCE_DIR "/docs/guide"));
    static const QRegularExpression pictureRef(QStringLiteral("!\\[[^\\]]*\\]\\(([^)]+\\.png)\\)"));
    static const QRegularExpression named(QStringLiteral("“([^”\\n]{1,40})”|`([^`\\n]{1,40})`"));
    int checked = 0;
    for (const QString& file : guide.entryList({QStringLiteral("*.md")})) {
        QFile page(guide.filePath(file));
        ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << file.toStdString();
        const QString text = QString::fromUtf8(page.readAll());
        QSet<QString> names;
        for (auto m = named.globalMatch(text); m.hasNext();) {
            const auto hit = m.next();
            names.insert(hit.captured(1).isEmpty() ? hit.captured(2) : hit.captured(1));
        }
        for (auto m = pictureRef.globalMatch(text); m.hasNext();) {
            const QString picture = QDir::cleanPath(guide.filePath(m.next().captured(1)));
            ASSERT_TRUE(QFile::exists(picture)) << file.toStdString() << ": " << picture.toStdString();
            const auto list = pictureList(picture);
            if (!list) {
                // The wiring drawings (tools/make_pictures.sh) are not pictures of the window.
                EXPECT_TRUE(QFileInfo(picture).fileName().contains(QStringLiteral("wiring")))
                    << file.toStdString() << ": " << picture.toStdString()
                    << " has no list of what it shows: make it with tools/guide_pictures.sh";
                continue;
            }
            ++checked;
            for (const Control& c : controls) {
                if (!names.contains(c.caption) || !list->containers.contains(c.container))
                    continue;
                const bool shown =
                    (!c.name.isEmpty() && list->names.contains(c.name)) || list->captions.contains(c.caption);
                EXPECT_TRUE(shown) << file.toStdString() << " names “" << c.caption.toStdString() << "” ("
                                   << c.name.toStdString() << " in " << c.container.toStdString() << "), which "
                                   << QFileInfo(picture).fileName().toStdString()
                                   << " lacks: make the pictures again (tools/guide_pictures.sh)";
            }
        }
    }
    EXPECT_GE(checked, 8) << "the pages' pictures of the window";
}
