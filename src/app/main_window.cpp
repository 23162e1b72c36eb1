#include "app/main_window.h"
#include "answers_view/answer_views.h"

#include "form/names.h"
#include "views/topmost_view.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "cli/script_lines.h"
#include "logview/log_view.h"
#include "network/net_session.h"
#include "panels/pages.h"
#include "remote/remote_ports.h"
#include "serial/port_discovery.h"
#include "views/answer_times_window.h"
#include "views/extras_view.h"
#include "views/line_control_view.h"
#include "views/line_errors_view.h"
#include "views/network_view.h"
#include "views/remote_port_view.h"
#include "views/script_tools.h"
#include "views/serial_data_page.h"
#include "views/session_view.h"
#include "views/timeline_window.h"

namespace wn {

using form::Control;
using form::Kind;

namespace {

// Frames of every page, and the serial settings and network placeholder frames of the
// first page. Twips: left, top, width, height.
std::vector<Control> skeletonRows()
{
    const QString p0 = QStringLiteral("SSTab1/0"), p1 = QStringLiteral("SSTab1/1"), p2 = QStringLiteral("SSTab1/2"),
                  p3 = QStringLiteral("SSTab1/3"), p4 = QStringLiteral("SSTab1/4"), d0 = QStringLiteral("SSTab2/0"),
                  d1 = QStringLiteral("SSTab2/1");
    return {
        {Kind::Frame, "Frame2", "Form1", "", 120, 8520, 5655, 855},
        // 通讯设置
        {Kind::Frame, "Frame3", p0, "计算机串口通讯设置", 240, 480, 5175, 1095},
        {Kind::Frame, "Frame15", p0, "计算机网络通讯设置", 240, 1680, 5175, 1095},
        {Kind::Frame, "Frame16", p0, "", 240, 2880, 5175, 4935},
        // 基本设置
        {Kind::Frame, "Frame18", p1, "回显设置", 240, 480, 5175, 855},
        {Kind::Frame, "Frame14", p1, "WN7330串口通讯设置", 240, 1440, 5175, 855},
        {Kind::Frame, "Frame13", p1, "设置 AP IP 地址", 240, 2400, 5175, 855},
        {Kind::Frame, "Frame12", p1, "设置 Station IP 地址", 240, 3360, 5175, 855},
        {Kind::Frame, "Frame5", p1, "设置 AP MAC 地址", 240, 4320, 5175, 855},
        {Kind::Frame, "Frame4", p1, "设置 Station MAC 地址", 240, 5280, 5175, 855},
        {Kind::Frame, "Frame22", p1, "设置 启动 deep sleep", 240, 6360, 5175, 855},
        // WIFI设置
        {Kind::Frame, "Frame6", p2, "工作模式设置", 240, 480, 5175, 735},
        {Kind::Frame, "Frame11", p2, "设置加入局域网WIFI", 240, 1320, 5175, 1095},
        {Kind::Frame, "Frame8", p2, "AP模式设置WIFI名称及密码", 240, 2520, 5175, 1335},
        {Kind::Frame, "Frame17", p2, "启动智能连接", 240, 3960, 5175, 1335},
        {Kind::Frame, "Frame19", p2, "设置DHCP", 240, 5400, 5175, 1215},
        {Kind::Frame, "Frame23", p2, "设置 STA 开机自动连接", 240, 6720, 5175, 1215},
        // GPIO应用
        {Kind::Frame, "Frame20", p3, "设置GPIO", 360, 480, 2295, 5775},
        {Kind::Frame, "Frame21", p3, "查询GPIO", 3000, 480, 2295, 5775},
        // 网络应用
        {Kind::Frame, "Frame9", p4, "设置为TCP服务器模式", 240, 480, 5175, 855},
        {Kind::Frame, "Frame7", p4, "设置服务超时时间", 240, 1440, 5175, 735},
        {Kind::Frame, "Frame10", p4, "作为TCP客户端模式的连接设置", 240, 2280, 5175, 975},
        {Kind::Frame, "Frame1", p4, "作为UDP客户端模式的连接设置", 240, 3360, 5175, 975},
        {Kind::Frame, "Frame25", p4, "关闭 TCP 或 UDP 连接", 240, 4440, 5175, 855},
        {Kind::Frame, "Frame24", p4, "PING 命令", 240, 5400, 5175, 975},
        // 串口数据窗口
        {Kind::Frame, "Frame32", d0, "数据发送窗口", 120, 360, 5775, 6135},
        {Kind::Frame, "Frame33", d0, "数据接收窗口", 6000, 360, 5775, 6975},
        {Kind::Frame, "Frame30", d0, "请空数据", 6000, 7560, 3015, 855},
        {Kind::Frame, "Frame29", d0, "发送与接收计数", 6000, 8520, 3015, 735},
        {Kind::Frame, "Frame31", d0, "", 120, 6480, 5775, 2775},
        {Kind::Frame, "Frame28", d0, "点击进入澜岳淘宝店铺", 9120, 7560, 2655, 1695},

        // Serial settings.
        {Kind::Label, "Label19", "Frame3", "串口号：", 120, 270, 720, 255},
        {Kind::Combo, "Combo1", "Frame3", "COM1", 840, 240, 4215, 300},
        {Kind::Label, "Label18", "Frame3", "波特率：", 120, 690, 720, 255},
        {Kind::Combo,
         "Combo2",
         "Frame3",
         "115200",
         840,
         660,
         975,
         300,
         {},
         {"110", "300", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200", "230400", "460800",
          "921600"}},
        {Kind::Label, "Label14", "Frame3", "停止位：", 1920, 690, 720, 255},
        {Kind::Combo, "Combo6", "Frame3", "1", 2640, 660, 615, 300, {}, {"1", "1.5", "2"}},
        {Kind::Button, "Command28", "Frame3", "扫描", 3360, 600, 615, 375},
        {Kind::Button, "Command1", "Frame3", "打开串口", 4080, 600, 975, 375},
        // Hidden list of port names, parallel to Combo1.
        {Kind::Combo, "Combo7", "Frame3", "Combo7", 0, 0, 0, 0},

        // Network placeholders: shown, never read. The boxes start clear of "本地端口号：", and
        // "本地IP地址：" clear of the protocol box.
        {Kind::Label, "Label26", "Frame15", "协议类型：", 120, 270, 960, 255},
        {Kind::Combo,
         "Combo12",
         "Frame15",
         "TCP Server",
         1200,
         240,
         1335,
         300,
         {},
         {"UDP", "TCP Client", "TCP Server"}},
        {Kind::Label, "Label27", "Frame15", "本地IP地址：", 2580, 285, 1020, 255},
        {Kind::LineEdit, "Text16", "Frame15", "192.168.1.100", 3600, 255, 1455, 270},
        {Kind::Label, "Label28", "Frame15", "本地端口号：", 120, 705, 1080, 255},
        {Kind::LineEdit, "Text17", "Frame15", "5000", 1200, 675, 1335, 270},
        {Kind::Button, "Command10", "Frame15", "连 接", 4080, 600, 975, 375},
    };
}

QString songFamily()
{
    const QStringList families = QFontDatabase::families();
    for (const char* f : {"SimSun", "宋体", "NSimSun", "AR PL UMing CN", "AR PL SungtiL GB", "Noto Serif CJK SC",
                          "Source Han Serif SC", "Noto Serif SC"}) {
        if (families.contains(QString::fromUtf8(f)))
            return QString::fromUtf8(f);
    }
    return {};
}

// A label whose text breaks into lines only at its blanks (never inside a word, as Chinese
// text otherwise may), each line centred.
class PhraseLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        const QFontMetrics fm(font());
        const QRect area = contentsRect();
        QStringList lines;
        for (const QString& phrase : text().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (!lines.isEmpty() && fm.horizontalAdvance(lines.last() + QLatin1Char(' ') + phrase) <= area.width())
                lines.last() += QLatin1Char(' ') + phrase;
            else
                lines << phrase;
        }
        const int height = int(lines.size()) * fm.lineSpacing();
        int y = area.top() + (area.height() - height) / 2;
        for (const QString& line : lines) {
            p.drawText(QRect(area.left(), y, area.width(), fm.lineSpacing()), Qt::AlignCenter, line);
            y += fm.lineSpacing();
        }
    }
};

// Tabs in one row that share the control's width evenly, so every caption shows whatever the
// style's padding.
class EvenTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;

protected:
    QSize tabSizeHint(int index) const override
    {
        QSize s = QTabBar::tabSizeHint(index);
        if (count() > 0 && parentWidget())
            s.setWidth(evenWidth());
        return s;
    }
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }

    void showEvent(QShowEvent* e) override
    {
        fitCaptions();
        QTabBar::showEvent(e);
    }
    void changeEvent(QEvent* e) override
    {
        QTabBar::changeEvent(e);
        if (e->type() == QEvent::StyleChange)
            fitCaptions();
    }

private:
    int evenWidth() const { return parentWidget()->width() / count(); }

    // A style with wide tab padding (or a large font) would cut captions in an even share of
    // the width: step the caption font down until the widest caption fits.
    void fitCaptions()
    {
        if (count() == 0 || !parentWidget() || fitting_)
            return;
        fitting_ = true;
        setFont(QFont());  // back to the inherited font, then shrink if needed
        QFont f = font();
        const qreal base = f.pointSizeF() > 0 ? f.pointSizeF() : 9;
        for (qreal pt = base; pt >= 6; pt -= 0.5) {
            f.setPointSizeF(pt);
            const QFontMetrics fm(f);
            bool fits = true;
            for (int i = 0; i < count() && fits; ++i) {
                // The room the style gives a caption inside a tab of the even width.
                QStyleOptionTab opt;
                initStyleOption(&opt, i);
                opt.fontMetrics = fm;
                opt.rect.setWidth(evenWidth());
                const QRect room = style()->subElementRect(QStyle::SE_TabBarTabText, &opt, this);
                fits = fm.horizontalAdvance(tabText(i)) <= room.width();
            }
            if (fits)
                break;
        }
        if (f.pointSizeF() != base)
            setFont(f);
        fitting_ = false;
    }

    bool fitting_ = false;
};

class EvenTabWidget : public QTabWidget {
public:
    explicit EvenTabWidget(QWidget* parent) : QTabWidget(parent) { setTabBar(new EvenTabBar(this)); }
};

}  // namespace

MainWindow::MainWindow(const Services& services, QWidget* parent) : QWidget(parent), services_(services), form_(this)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(windowTitleText());
    setWindowIcon(appIcon());
    setFixedSize(clientSize());
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    for (const char* name : {"Timer1", "Timer2", "Timer4", "Timer6"}) {
        auto* t = new QTimer(this);
        t->setObjectName(QString::fromLatin1(name));
    }
    timer(QStringLiteral("Timer1"))->setInterval(300);
    timer(QStringLiteral("Timer2"))->setInterval(100);
    // Started by a change of a count, not for ever (see the counters' wiring).
    timer(QStringLiteral("Timer2"))->setSingleShot(true);
    timer(QStringLiteral("Timer4"))->setInterval(2000);
    timer(QStringLiteral("Timer6"))->setInterval(500);
    timer(QStringLiteral("Timer6"))->setSingleShot(true);

    buildSkeleton();
    buildSerialDataPage(form_);

    sendLog_ = std::make_unique<LogView>(form_.get<QPlainTextEdit>(ui::Text24));
    receiveLog_ = std::make_unique<LogView>(form_.get<QPlainTextEdit>(ui::Text25));
    portControl_ = new PortControl(*services_.port, *services_.dialogs, this);
    console_ = new Console(*services_.port, *portControl_, *services_.dialogs, *sendLog_, *receiveLog_, this);
    context_.reset(new ViewContext{*this, form_, *console_, *portControl_, *services_.dialogs,
                                   [this](const QString& name) { return timer(name); }, services_.settings,
                                   services_.clock ? *services_.clock : steadyClock()});

    wirePortFrame();
    // Each page's builder adds its controls and wires its handlers, in this order.
    wireSerialDataPage(*context_, *sendLog_, *receiveLog_);  // counters, clear buttons, manual sending
    installCommandPages(form_, *console_);  // the command pages' controls and handlers
    firstPicture_ = installExtras({*context_, *this, services_.programDir, services_.rememberedPosition,
                                   services_.pictures, services_.urls,
                                   [this] {
                                       if (topmost_)
                                           topmost_->releaseForLink();
                                   },
                                   services_.instance});  // docking, picture panel, links
    networkView_ = new NetworkView(*context_, services_.networkOption ? *services_.networkOption : ownNetworkOption_,
                                   services_.netLinks, services_.files);
    auto* lineView = new LineControlView(*context_, *services_.port);
    installLineErrorsView(*context_, *services_.port);  // lost bytes in the status bar
    // Scripts drive the same lines: the script window's runs are given them.
    auto* scriptLines = new PortScriptLines(
        lineView->lineControl(), *services_.port, *portControl_,
        [this](QString* name, LineSettings* settings) {
            const OpenRequest r = portControl_->lastRequest();
            const auto port = portToOpen(r.portListText);
            const auto parsed = parseLineSettings(r.baudText + QStringLiteral(",N,8,") + r.stopText);
            if (!port || !parsed)
                return false;
            *name = *port;
            *settings = *parsed;
            const LineSettings format = portControl_->lineFormat();
            settings->dataBits = format.dataBits;
            settings->parity = format.parity;
            settings->flow = format.flow;
            return true;
        },
        this);
    // Ports on other computers join the port list after the computer's own devices.
    remotePorts_ = std::make_unique<RemotePortList>(*services_.enumerator);
    services_.enumerator = remotePorts_.get();
    // Menus, shortcuts, history, the live port list, remembered settings.
    session_ = installSession({*context_, *this, *sendLog_, *receiveLog_, *services_.enumerator, services_.portWatcher,
                               services_.files, [this](const QString& report) { ckxx_ = report; }});
    new RemotePortView(
        {*context_, *this, *sendLog_, *receiveLog_, *services_.enumerator, services_.portWatcher, services_.files, {}},
        session_->portBox(), *remotePorts_, this);
    topmost_ = new TopmostView(
        *this, {form_.widget(ui::StatusBar1), form_.widget(ui::StatusBar1_1), form_.widget(ui::StatusBar1_2)},
        services_.settings);
    // The command list and script windows, F5; a recording hears the line control's pulses.
    installScriptTools(*this, *context_, services_.files, scriptLines)->setLineControl(&lineView->lineControl());
    // The scan, link and answer views (command pages' menu, the receive log's tooltips).
    auto* answerViews = installAnswerViews({*this, form_, *console_, services_.files});
    // The timeline of both ends (command pages' menu). It and the link table follow the network
    // page's peers once the page has a session.
    auto* timeline = new TimelineView(*this, *context_, services_.files);
    if (NetSession* s = networkView_->session()) {
        answerViews->setNetSession(s);
        timeline->setNetSession(s);
    }
    connect(networkView_, &NetworkView::sessionMade, answerViews, &AnswerViews::setNetSession);
    connect(networkView_, &NetworkView::sessionMade, timeline, &TimelineView::setNetSession);
    // Every command's answer time: "命令耗时…" in the same menu, the option in the receive log's.
    auto* answerTimes = new AnswerTimesView(*this, *console_, services_.files, context_->clock);
    session_->logMenus().receiveMenu().addOption(answerTimes->logOption());
    // What the user left last time, before the window shows.
    session_->restore();
}

MainWindow::~MainWindow()
{
    // Sockets close before the widgets go.
    delete networkView_;
    networkView_ = nullptr;
    // Release the port before the widgets go.
    if (services_.port)
        services_.port->close();
}

QTabWidget* MainWindow::makeTabs(const QString& name, int x, int y, int w, int h, const QStringList& captions)
{
    auto* tabs = new EvenTabWidget(this);
    tabs->setObjectName(name);
    tabs->setGeometry(form::px(x), form::px(y), form::px(w), form::px(h));
    tabs->tabBar()->setExpanding(false);
    tabs->tabBar()->setElideMode(Qt::ElideNone);
    tabs->setUsesScrollButtons(false);
    for (int i = 0; i < captions.size(); ++i) {
        auto* page = new QWidget;
        page->setObjectName(name + QLatin1Char('/') + QString::number(i));
        page->setProperty("wnTabPage", true);
        tabs->addTab(page, captions[i]);
        form_.add(page);
    }
    form_.add(tabs);
    return tabs;
}

void MainWindow::buildSkeleton()
{
    makeTabs(QStringLiteral("SSTab1"), 120, 120, 5655, 8295,
             {QStringLiteral("通讯设置"), QStringLiteral("基本设置"), QStringLiteral("WIFI设置"),
              QStringLiteral("GPIO应用"), QStringLiteral("网络应用"), QStringLiteral("常用命令")});
    // The data tabs reach down to the status bar.
    makeTabs(QStringLiteral("SSTab2"), 5880, 120, 11895, 9495 - 120,
             {QStringLiteral("串口数据窗口"), QStringLiteral("网络数据窗口")});

    form_.build(skeletonRows());

    form_.get<QGroupBox>(ui::Frame2)->setFlat(false);
    form_.widget(ui::Combo7)->hide();
    for (auto name : form::Names{ui::Combo12, ui::Text16, ui::Text17, ui::Command10})
        form_.widget(name)->setEnabled(false);

    // The notice on the network data page, centred on the page and broken only between its
    // phrases.
    QWidget* networkPage = form_.widget(ui::SSTab2_1);
    auto* notice =
        new PhraseLabel(QStringLiteral("网络部分正在改进中 下一个版本会启用这个功能 敬请期待！"), networkPage);
    notice->setObjectName(QStringLiteral("Label36"));
    notice->setAlignment(Qt::AlignCenter);
    notice->setWordWrap(true);
    QFont f = notice->font();
    const QString song = songFamily();
    if (!song.isEmpty())
        f.setFamily(song);
    f.setPointSizeF(26.25);
    f.setBold(true);
    notice->setFont(f);
    notice->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    auto* noticeLayout = new QVBoxLayout(networkPage);
    noticeLayout->setContentsMargins(form::px(480), 0, form::px(480), 0);
    noticeLayout->addWidget(notice);
    form_.add(notice);

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar1"));
    status->setSizeGripEnabled(false);
    status->setGeometry(0, form::px(9495), clientSize().width(), clientSize().height() - form::px(9495));
    auto* panel1 = new QLabel(QStringLiteral("深圳市澜岳科技有限公司 "), status);
    panel1->setObjectName(QStringLiteral("StatusBar1/1"));
    auto* panel2 = new QLabel(QStringLiteral("WN7330 串口 AT 指令调试控制台"), status);
    panel2->setObjectName(QStringLiteral("StatusBar1/2"));
    panel1->setMinimumWidth(form::px(5655));
    status->addWidget(panel1);
    status->addWidget(panel2, 1);
    form_.add(status);
    form_.add(panel1);
    form_.add(panel2);
}

void MainWindow::wirePortFrame()
{
    auto* combo1 = form_.get<QComboBox>(ui::Combo1);
    auto* combo7 = form_.get<QComboBox>(ui::Combo7);
    auto* button = form_.get<QPushButton>(ui::Command1);

    connect(form_.get<QPushButton>(ui::Command28), &QPushButton::clicked, this, [=, this] {
        combo1->clear();
        combo1->clearEditText();
        combo7->clear();
        combo7->clearEditText();
        ckxx_ = GetSerialPort();
    });
    // Choosing a friendly name selects the port name at the same position.
    connect(combo1, &QComboBox::activated, this, [=](int index) {
        if (index >= 0 && index < combo7->count())
            combo7->setCurrentIndex(index);
    });
    connect(button, &QPushButton::clicked, this, [=, this] {
        OpenRequest r;
        // A device path typed into the port box opens as typed.
        r.portListText = session_ ? session_->portTextForOpen() : combo7->currentText();
        r.baudText = form_.get<QComboBox>(ui::Combo2)->currentText();
        r.stopText = form_.get<QComboBox>(ui::Combo6)->currentText();
        r.shownName = combo1->currentText();
        // The caption follows openChanged, and a failed open has shown its box: nothing to do here.
        [[maybe_unused]] const bool open = portControl_->toggle(r);
    });
    connect(portControl_, &PortControl::openChanged, this,
            [=](bool open) { button->setText(open ? PortControl::closeCaption() : PortControl::openCaption()); });
}

QString MainWindow::GetSerialPort()
{
    auto* combo1 = form_.get<QComboBox>(ui::Combo1);
    auto* combo7 = form_.get<QComboBox>(ui::Combo7);
    const PortListing listing = buildPortListing(services_.enumerator->devices());
    if (!listing.portNames.isEmpty()) {
        combo7->setEditText(listing.portNames.first());
        combo1->setEditText(listing.friendlyNames.first());
    }
    const int base = combo1->count();
    combo1->addItems(listing.friendlyNames);
    combo7->addItems(listing.portNames);
    // Adding to an empty list would select its first item; the texts set above stay.
    if (base == 0 && !listing.portNames.isEmpty()) {
        combo1->setCurrentIndex(-1);
        combo7->setCurrentIndex(-1);
        combo7->setEditText(listing.portNames.first());
        combo1->setEditText(listing.friendlyNames.first());
    }
    return listing.report;
}

void MainWindow::startUp()
{
    // 1. Topmost (unless the user turned it off) and shown before the rest runs.
    topmost_->apply();
    show();
    // 2. The skin beside the program; a missing one leaves the default look.
    skinApplied_ = applySkin(services_.programDir + QStringLiteral("/1.she"));
    // 3. The port lists.
    ckxx_ = GetSerialPort();
    session_->restorePortChoice();
    // 4. Counters.
    console_->resetCounters();
    // 5-7. The first picture.
    if (firstPicture_)
        firstPicture_();
    // 8. First page of each tab control.
    form_.get<QTabWidget>(ui::SSTab1)->setCurrentIndex(0);
    form_.get<QTabWidget>(ui::SSTab2)->setCurrentIndex(0);
    for (const char* name : {"Timer1", "Timer2", "Timer4"})
        timer(QString::fromLatin1(name))->start();
}

}  // namespace wn
