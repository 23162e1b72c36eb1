// Topmost by default, the user's to turn off (remembered); a link brings the browser forward, and
// one that cannot be opened is said with its address.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include "form/names.h"
#include "platform/desktop.h"
#include "views/topmost_view.h"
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
        EXPECT_EQ(f.w(ui::StatusBar1)->contextMenuPolicy(), Qt::CustomContextMenu);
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
    f.click(ui::Command11);  // 进入论坛
    ASSERT_EQ(f.urls.opened.size(), 1);
    EXPECT_FALSE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));  // the browser comes first
    EXPECT_TRUE(w.topmost()->action()->isChecked());  // the user's choice is unchanged
    EXPECT_TRUE(f.dialogs.boxes.isEmpty());

    f.urls.refuse = true;
    f.click(ui::Command11);
    ASSERT_EQ(f.dialogs.boxes.size(), 1);
    const QUrl url = f.urls.opened.last();
    const QString where = url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : url.toString();
    EXPECT_TRUE(f.dialogs.boxes[0].text.contains(where)) << f.dialogs.boxes[0].text.toStdString();

    // The opener started but failed (no browser behind it): one box too, with the address.
    f.urls.refuse = false;
    f.dialogs.boxes.clear();
    QTest::mouseClick(f.w<QWidget>(ui::Image2), Qt::LeftButton);
    EXPECT_TRUE(f.dialogs.boxes.isEmpty());
    ASSERT_TRUE(f.urls.failLater);
    f.urls.failLater();
    ASSERT_EQ(f.dialogs.boxes.size(), 1);
    EXPECT_TRUE(f.dialogs.boxes[0].text.contains(QDir::toNativeSeparators(f.urls.opened.last().toLocalFile())))
        << f.dialogs.boxes[0].text.toStdString();
    EXPECT_TRUE(f.dialogs.boxes[0].text.contains(QStringLiteral("出错")));
}

#ifdef Q_OS_LINUX
// The desktop's opener as the program runs it: the address as one argument, and a status other
// than 0 reported once; status 0 is no failure.
TEST(Links, TheOpenersExitStatusIsHeard)
{
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString args = bin.filePath(QStringLiteral("args"));
    QFile opener(bin.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    opener.write(
        QStringLiteral("#!/bin/sh\nprintf '%s|' \"$@\" > '%1'\nexit \"$WN_TEST_STATUS\"\n").arg(args).toUtf8());
    opener.close();
    opener.setPermissions(opener.permissions() | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8() + ":" + path);
    for (const char* status : {"4", "0"}) {
        qputenv("WN_TEST_STATUS", status);
        int failures = 0;
        QtUrlOpener urls;
        const QUrl url(QStringLiteral("https://shop.example.org/a b?x=1;rm -rf ~"));
        ASSERT_TRUE(urls.openUrl(url, [&] { ++failures; }));
        QTest::qWait(400);
        EXPECT_EQ(failures, status[0] == '4' ? 1 : 0) << status;
        QFile seen(args);
        ASSERT_TRUE(seen.open(QIODevice::ReadOnly));
        EXPECT_EQ(seen.readAll(), url.toEncoded() + "|");
    }
    qputenv("PATH", path);
    qunsetenv("WN_TEST_STATUS");
}
#endif
