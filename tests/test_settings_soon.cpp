// Settings are written within about a second of the user's input, and a file that cannot be
// written is said once.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include "form/names.h"
#include "views/session_view.h"
#include "window_fixture.h"

using namespace wn;
using namespace wn::test;

TEST(SettingsSoon, WrittenAboutASecondAfterTypingWithoutClosing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("s.conf");
    QSettings settings(path, QSettings::IniFormat);
    WindowFixture f;
    f.settings = &settings;
    f.make();
    auto* ssid = f.w<QLineEdit>(ui::Text10);
    ssid->setFocus();
    ssid->selectAll();
    QTest::keyClicks(ssid, "lab-2");
    QTest::keyClicks(ssid, "4");  // a second input inside the second: still one write
    auto onDisk = [&] { return QSettings(path, QSettings::IniFormat).value("pages/Text10").toString(); };
    EXPECT_NE(onDisk(), "lab-24");  // not at every key
    EXPECT_TRUE(QTest::qWaitFor([&] { return onDisk() == "lab-24"; }, SessionView::kSaveAfterInputMs + 1500));
}

TEST(SettingsSoon, AnUnwritableFileIsSaidOncePerRun)
{
    // A folder that cannot exist (its parent is a file): no write can succeed, even as root.
    QSettings settings(QStringLiteral("/dev/null/wn7330/s.conf"), QSettings::IniFormat);
    WindowFixture f;
    f.settings = &settings;
    MainWindow& w = f.make();
    auto* status = f.w<QStatusBar>(ui::StatusBar1);
    w.session()->save();
    EXPECT_TRUE(status->currentMessage().contains(QStringLiteral("设置无法保存")))
        << status->currentMessage().toStdString();
    status->clearMessage();
    w.session()->save();
    EXPECT_TRUE(status->currentMessage().isEmpty());
    EXPECT_TRUE(f.dialogs.boxes.isEmpty());
}
