/*
 * Builds the main window through WindowFixture on fake services and checks what startUp leaves on
 * screen. It checks the title, the fixed size, the topmost flag, the tab captions and whether they
 * fit, every frame's title, the disabled network placeholders and the serial defaults. It also
 * checks that the typed control names match the form's controls. Startup is run twice, once
 * without and once with a 1.she skin file in the program's folder.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTabWidget>

#include "form/names.h"
#include "views/network_view.h"
#include "window_fixture.h"

using namespace wn;
using namespace wn::test;

TEST(MainWindowForm, TitleSizePagesFramesAndPlaceholders)
{
    WindowFixture f;
    MainWindow& w = f.make();
    EXPECT_EQ(w.windowTitle(), "WN7330调试工具V2.1");
    EXPECT_EQ(w.size(), QSize(1195, 658));
    // Equal minimum and maximum sizes pin the window, so the user cannot resize it.
    EXPECT_EQ(w.minimumSize(), w.maximumSize());  // not resizable
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(w.windowIcon().isNull());

    auto* tabs1 = f.w<QTabWidget>(ui::SSTab1);
    auto* tabs2 = f.w<QTabWidget>(ui::SSTab2);
    ASSERT_TRUE(tabs1 && tabs2);
    QStringList captions1, captions2;
    for (int i = 0; i < tabs1->count(); ++i)
        captions1 << tabs1->tabText(i);
    for (int i = 0; i < tabs2->count(); ++i)
        captions2 << tabs2->tabText(i);
    EXPECT_EQ(captions1, QStringList({"通讯设置", "基本设置", "WIFI设置", "GPIO应用", "网络应用", "常用命令"}));
    EXPECT_EQ(captions2, QStringList({"串口数据窗口", "网络数据窗口"}));
    EXPECT_EQ(tabs1->currentIndex(), 0);
    // Each caption fits the room the style gives it inside its tab.
    for (QTabWidget* tabs : {tabs1, tabs2}) {
        QTabBar* bar = tabs->tabBar();
        for (int i = 0; i < tabs->count(); ++i) {
            QStyleOptionTab opt;
            opt.initFrom(bar);
            opt.shape = bar->shape();
            opt.text = bar->tabText(i);
            opt.rect = bar->tabRect(i);
            const QRect room = bar->style()->subElementRect(QStyle::SE_TabBarTabText, &opt, bar);
            EXPECT_GE(room.width(), bar->fontMetrics().horizontalAdvance(opt.text))
                << opt.text.toStdString() << " at " << bar->font().pointSizeF() << " pt";
        }
        // The last tab must end inside the widget, or some tabs would sit past its edge.
        EXPECT_LE(bar->tabRect(tabs->count() - 1).right(), tabs->width());
    }
    EXPECT_EQ(tabs2->currentIndex(), 0);

    const std::vector<std::pair<form::Name<QGroupBox>, const char*>> frames = {
        {ui::Frame3, "计算机串口通讯设置"},
        {ui::Frame15, "计算机网络通讯设置"},
        {ui::Frame16, ""},
        {ui::Frame18, "回显设置"},
        {ui::Frame14, "WN7330串口通讯设置"},
        {ui::Frame13, "设置 AP IP 地址"},
        {ui::Frame12, "设置 Station IP 地址"},
        {ui::Frame5, "设置 AP MAC 地址"},
        {ui::Frame4, "设置 Station MAC 地址"},
        {ui::Frame22, "设置 启动 deep sleep"},
        {ui::Frame6, "工作模式设置"},
        {ui::Frame11, "设置加入局域网WIFI"},
        {ui::Frame8, "AP模式设置WIFI名称及密码"},
        {ui::Frame17, "启动智能连接"},
        {ui::Frame19, "设置DHCP"},
        {ui::Frame23, "设置 STA 开机自动连接"},
        {ui::Frame20, "设置GPIO"},
        {ui::Frame21, "查询GPIO"},
        {ui::Frame9, "设置为TCP服务器模式"},
        {ui::Frame7, "设置服务超时时间"},
        {ui::Frame10, "作为TCP客户端模式的连接设置"},
        {ui::Frame1, "作为UDP客户端模式的连接设置"},
        {ui::Frame25, "关闭 TCP 或 UDP 连接"},
        {ui::Frame24, "PING 命令"},
        {ui::Frame32, "数据发送窗口"},
        {ui::Frame33, "数据接收窗口"},
        {ui::Frame30, "请空数据"},
        {ui::Frame29, "发送与接收计数"},
        {ui::Frame31, ""},
        {ui::Frame28, "点击进入澜岳淘宝店铺"},
        {ui::Frame2, ""},
    };
    // Every frame must exist as a QGroupBox and carry exactly its title. An empty string means the
    // frame is expected to have no title at all.
    for (auto [name, title] : frames) {
        auto* g = f.w<QGroupBox>(name);
        ASSERT_TRUE(g) << name;
        EXPECT_EQ(g->title(), QString::fromUtf8(title)) << name;
    }

    // Network placeholders: shown with design values, disabled but for the labels.
    for (auto name : form::Names{ui::Combo12, ui::Text16, ui::Text17, ui::Command10})
        EXPECT_FALSE(f.w(name)->isEnabled()) << name;
    for (auto name : {ui::Label26, ui::Label27, ui::Label28})
        EXPECT_TRUE(f.w(name)->isEnabled()) << name;
    // The placeholders still show their design values, though the user cannot edit them.
    EXPECT_EQ(f.w<QComboBox>(ui::Combo12)->currentText(), "TCP Server");
    EXPECT_EQ(f.w<QLineEdit>(ui::Text16)->text(), "192.168.1.100");
    EXPECT_EQ(f.w<QLineEdit>(ui::Text17)->text(), "5000");
    EXPECT_EQ(f.w<QAbstractButton>(ui::Command10)->text(), "连 接");

    auto* notice = f.w<QLabel>(ui::Label36);
    EXPECT_EQ(notice->text(), "网络部分正在改进中 下一个版本会启用这个功能 敬请期待！");
    EXPECT_TRUE(notice->font().bold());
    // A fractional point size such as 26.25 is kept as it stands, so the comparison is exact to
    // the double.
    EXPECT_DOUBLE_EQ(notice->font().pointSizeF(), 26.25);
    EXPECT_TRUE(notice->alignment() & Qt::AlignHCenter);

    EXPECT_EQ(f.w<QLabel>(ui::StatusBar1_1)->text(), "深圳市澜岳科技有限公司 ");

    // Serial settings frame at its design values.
    EXPECT_EQ(f.w<QComboBox>(ui::Combo2)->currentText(), "115200");
    // The baud list holds 13 entries, with 115200 chosen as the current one.
    EXPECT_EQ(f.w<QComboBox>(ui::Combo2)->count(), 13);
    EXPECT_EQ(f.w<QComboBox>(ui::Combo6)->currentText(), "1");
    EXPECT_EQ(f.w<QAbstractButton>(ui::Command28)->text(), "扫描");
    EXPECT_EQ(f.w<QAbstractButton>(ui::Command1)->text(), "打开串口");
}

// The typed names made from the form's tables are exactly the window's named controls, each of
// its class: what the compiler checks is what the window has.
TEST(MainWindowForm, TypedNamesAreTheWindowsControls)
{
    WindowFixture f;
    MainWindow& w = f.make();
    // The network view creates its controls only when first enabled. Without this call, mismatches
    // would report those names as missing.
    w.networkView()->setEnabled(true);  // its controls are made when it is first turned on
    // An empty list means every name in kAllNames resolved to a control of its declared class.
    EXPECT_EQ(w.form().mismatches(ui::kAllNames), QStringList());
}

TEST(MainWindowStartUp, SkinAppliedWhenPresentAndMissingOneDoesNotStopStartUp)
{
    {
        // f.dir is a fresh empty temporary folder, so startUp finds no skin file there.
        WindowFixture f;  // no 1.she in the program's folder
        // The application's style sheet is cleared first, because an earlier test may have set
        // one. The isEmpty check below then proves that nothing was applied.
        qApp->setStyleSheet(QString());
        // A single enumerated device whose name reaches the port combo. Seeing COM5 there proves
        // startUp went on past the missing skin.
        f.enumerator.list = {DeviceRecord{true, "X (COM5)", true, "COM5"}};
        MainWindow& w = f.make();
        EXPECT_TRUE(qApp->styleSheet().isEmpty());
        EXPECT_EQ(f.w<QComboBox>(ui::Combo7)->currentText(), "COM5");  // later steps ran
        EXPECT_TRUE(w.timer("Timer2")->isActive());
    }
    {
        WindowFixture f;
        // The skin is written into the program's folder before make(), so startUp reads it and
        // applies it to the whole application.
        QFile skin(f.dir.filePath("1.she"));
        ASSERT_TRUE(skin.open(QIODevice::WriteOnly));
        skin.write("QPushButton { color: rgb(1, 2, 3); }");
        skin.close();
        f.make();
        EXPECT_TRUE(qApp->styleSheet().contains("rgb(1, 2, 3)"));
        // The style sheet is set on qApp and outlives this window, so it is cleared here so later
        // tests start unstyled.
        qApp->setStyleSheet(QString());
    }
}
