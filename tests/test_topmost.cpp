// Topmost by default, the user's to turn off (remembered); a link brings the browser forward, and
// one that cannot be opened is said with its address.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include "app/topmost_view.h"
#include "window_fixture.h"

using namespace wn;
using namespace wn::test;

TEST(Topmost, DefaultOnTurnedOffByTheUserAndRemembered)
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath("s.conf"), QSettings::IniFormat);
    {
        WindowFixture f;
        f.settings = &settings;
        MainWindow& w = f.make();
        EXPECT_TRUE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QAction* a = w.topmost()->action();
        EXPECT_EQ(a->text(), QStringLiteral("窗口总在最前"));
        EXPECT_TRUE(a->isChecked());
        EXPECT_EQ(f.w("StatusBar1")->contextMenuPolicy(), Qt::CustomContextMenu);
        a->setChecked(false);
        EXPECT_FALSE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_TRUE(w.isVisible());  // a change of flags does not leave the window hidden
    }
    WindowFixture again;
    again.settings = &settings;
    MainWindow& w = again.make();
    EXPECT_FALSE(w.topmost()->action()->isChecked());
    EXPECT_FALSE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST(Topmost, ALinkStepsBackAndAFailedOneIsSaidWithItsAddress)
{
    WindowFixture f;
    MainWindow& w = f.make();
    f.click("Command11");  // 进入论坛
    ASSERT_EQ(f.urls.opened.size(), 1);
    EXPECT_FALSE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));  // the browser comes first
    EXPECT_TRUE(w.topmost()->action()->isChecked());  // the user's choice is unchanged
    EXPECT_TRUE(f.dialogs.boxes.isEmpty());

    f.urls.refuse = true;
    f.click("Command11");
    ASSERT_EQ(f.dialogs.boxes.size(), 1);
    const QUrl url = f.urls.opened.last();
    const QString where = url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : url.toString();
    EXPECT_TRUE(f.dialogs.boxes[0].text.contains(where)) << f.dialogs.boxes[0].text.toStdString();
}
