// Draws the pictures the console ships with: the help pictures of the picture panel
// (assets/images/*.png, about the panel's 329 x 305 pixels) and the shop picture stored with
// the window (assets/shop.png, 80 x 80, the size it is shown at). Build and run: tools/make_pictures.sh
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cstdio>

namespace {

constexpr int kW = 330;
constexpr int kH = 305;

const QColor kInk(0x22, 0x2a, 0x33);
const QColor kTitle(0x1f, 0x5f, 0xa8);
const QColor kPower(0xd0, 0x32, 0x2b);
const QColor kGround(0x30, 0x30, 0x30);
const QColor kTx(0x1e, 0x9e, 0x4a);
const QColor kRx(0x1f, 0x6f, 0xd1);
const QColor kEnable(0xe0, 0x85, 0x10);
const QColor kBoard(0x1b, 0x4f, 0x3a);
const QColor kPaper(0xfb, 0xfc, 0xfe);

QFont cjk(double px, bool bold = false)
{
    QFont f(QStringLiteral("WenQuanYi Micro Hei"));
    f.setPixelSize(int(px));
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

QFont mono(double px, bool bold = false)
{
    QFont f(QStringLiteral("WenQuanYi Micro Hei Mono"));
    f.setPixelSize(int(px));
    f.setBold(bold);
    return f;
}

// Pictures are drawn at twice the pixels of the size they are shown at (in the same logical
// coordinates), so they stay sharp on a desktop scaled to 200 %; at 100 % the panel scales them
// down smoothly.
constexpr qreal kPixelRatio = 2.0;

QImage canvas()
{
    QImage img(int(kW * kPixelRatio), int(kH * kPixelRatio), QImage::Format_RGB32);
    img.setDevicePixelRatio(kPixelRatio);
    img.fill(kPaper);
    return img;
}

void title(QPainter& p, const QString& text, const QString& page)
{
    p.fillRect(QRect(0, 0, kW, 34), kTitle);
    p.setPen(Qt::white);
    p.setFont(cjk(17, true));
    p.drawText(QRect(12, 0, kW - 24, 34), Qt::AlignVCenter | Qt::AlignLeft, text);
    p.setFont(cjk(11));
    p.drawText(QRect(12, 0, kW - 24, 34), Qt::AlignVCenter | Qt::AlignRight, page);
    p.setPen(QPen(QColor(0xc8, 0xd3, 0xe0), 1));
    p.drawRect(QRectF(0.5, 0.5, kW - 1, kH - 1));
}

void note(QPainter& p, const QRect& r, const QString& text, const QColor& color = kInk, double px = 12)
{
    p.setPen(color);
    p.setFont(cjk(px));
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text);
}

// A numbered step: a coloured circle with the number, then the text.
void stepLine(QPainter& p, int y, int n, const QString& text, const QString& hint)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kTitle);
    p.drawEllipse(QPointF(26, y + 13), 12, 12);
    p.setPen(Qt::white);
    p.setFont(cjk(14, true));
    p.drawText(QRectF(14, y + 1, 24, 24), Qt::AlignCenter, QString::number(n));
    p.setPen(kInk);
    p.setFont(cjk(14, true));
    p.drawText(QRect(48, y, kW - 58, 22), Qt::AlignLeft | Qt::AlignVCenter, text);
    p.setPen(QColor(0x55, 0x60, 0x6c));
    p.setFont(cjk(12));
    p.drawText(QRect(48, y + 21, kW - 58, 34), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, hint);
}

QImage quickStart()
{
    QImage img = canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    title(p, QStringLiteral("WN7330 快速上手"), QStringLiteral("1/4"));
    stepLine(p, 46, 1, QStringLiteral("接线"), QStringLiteral("按下一张接线图连接模块与 USB 转串口模块"));
    stepLine(p, 106, 2, QStringLiteral("选择串口"), QStringLiteral("选中转换器，波特率 115200，没有时点“扫描”"));
    stepLine(p, 166, 3, QStringLiteral("打开串口"), QStringLiteral("点击“打开串口”，按钮变为“关闭串口”"));
    stepLine(p, 226, 4, QStringLiteral("测试"),
             QStringLiteral("在“常用命令”页点击“测试AT”，接收窗口出现 OK 即通讯正常"));
    return img;
}

// One pin: a small pad with its label beside it.
void pad(QPainter& p, QPointF at, const QString& label, const QColor& color, bool labelLeft)
{
    p.setPen(QPen(QColor(0x8a, 0x6d, 0x1d), 1));
    p.setBrush(QColor(0xe8, 0xc5, 0x5a));
    p.drawRect(QRectF(at.x() - 4, at.y() - 4, 8, 8));
    p.setPen(color);
    p.setFont(cjk(11, true));
    const QRectF r = labelLeft ? QRectF(at.x() - 62, at.y() - 8, 54, 16) : QRectF(at.x() + 8, at.y() - 8, 54, 16);
    p.drawText(r, (labelLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, label);
}

void wire(QPainter& p, const QPolygonF& path, const QColor& color)
{
    p.setPen(QPen(color, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(path);
}

QImage wiring()
{
    QImage img = canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    title(p, QStringLiteral("接线图"), QStringLiteral("2/4"));

    // The USB serial adapter at the left, the module at the right.
    const QRectF adapter(14, 56, 92, 150);
    const QRectF module(224, 56, 92, 150);
    p.setPen(QPen(QColor(0x2b, 0x3a, 0x55), 1.5));
    p.setBrush(QColor(0x2f, 0x5d, 0x9c));
    p.drawRoundedRect(adapter, 6, 6);
    p.setBrush(QColor(0xb8, 0xbf, 0xc8));
    p.drawRect(QRectF(adapter.left() + 26, adapter.top() - 14, 40, 16));  // USB plug
    p.setBrush(kBoard);
    p.drawRoundedRect(module, 6, 6);
    p.setPen(Qt::white);
    p.setFont(cjk(12, true));
    p.drawText(QRectF(adapter.left(), adapter.top() + 4, adapter.width() - 36, 36), Qt::AlignCenter | Qt::TextWordWrap,
               QStringLiteral("USB转\n串口"));
    // The name over the module's whole width, clear of its edges (the pads sit lower).
    p.drawText(QRectF(module.left() + 8, module.top() + 6, module.width() - 16, 32), Qt::AlignCenter,
               QStringLiteral("WN7330"));

    // Rows of the pins, top to bottom.
    const double y0 = 104, dy = 24;
    const double ax = adapter.right() - 8, mx = module.left() + 8;
    const QStringList adapterPins = {QStringLiteral("3.3V"), QStringLiteral("TXD"), QStringLiteral("RXD"),
                                     QStringLiteral("GND")};
    const QStringList modulePins = {QStringLiteral("VCC"), QStringLiteral("TXD"), QStringLiteral("RXD"),
                                    QStringLiteral("GND"), QStringLiteral("EN")};
    const QList<QColor> adapterColors = {kPower, kTx, kRx, kGround};
    const QList<QColor> moduleColors = {kPower, kRx, kTx, kGround, kEnable};

    // Wires first, pads on top.
    wire(p, {{ax, y0}, {mx, y0}}, kPower);
    wire(p, {{ax, y0 + dy}, {150, y0 + dy}, {180, y0 + 2 * dy}, {mx, y0 + 2 * dy}}, kTx);  // TX -> RX
    wire(p, {{ax, y0 + 2 * dy}, {150, y0 + 2 * dy}, {180, y0 + dy}, {mx, y0 + dy}}, kRx);  // RX <- TX
    wire(p, {{ax, y0 + 3 * dy}, {mx, y0 + 3 * dy}}, kGround);
    // EN tied to 3.3 V.
    wire(p, {{mx, y0 + 4 * dy}, {200, y0 + 4 * dy}, {200, y0}}, kEnable);
    p.setPen(Qt::NoPen);
    p.setBrush(kEnable);
    p.drawEllipse(QPointF(200, y0), 4, 4);

    for (int i = 0; i < adapterPins.size(); ++i)
        pad(p, {ax, y0 + i * dy}, adapterPins[i], Qt::white, true);
    for (int i = 0; i < modulePins.size(); ++i)
        pad(p, {mx, y0 + i * dy}, modulePins[i], Qt::white, false);

    p.setPen(kTx);
    p.setFont(cjk(11, true));
    p.drawText(QRectF(117, y0 + 2 * dy + 4, 96, 16), Qt::AlignCenter, QStringLiteral("交叉"));

    // What matters, in words.
    const int ty = 214;
    note(p, QRect(14, ty, kW - 28, 18), QStringLiteral("● TXD 接 RXD，RXD 接 TXD（交叉连接）"), kTx);
    note(p, QRect(14, ty + 20, kW - 28, 18), QStringLiteral("● 两边 GND 相连，共地"), kGround);
    note(p, QRect(14, ty + 40, kW - 28, 18), QStringLiteral("● 只接 3.3V，切勿接 5V"), kPower);
    note(p, QRect(14, ty + 60, kW - 28, 18), QStringLiteral("● EN 接 3.3V（高电平）模块才工作"), kEnable);
    return img;
}

QImage pins()
{
    QImage img = canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    title(p, QStringLiteral("模块引脚"), QStringLiteral("3/4"));

    const QRectF board(115, 48, 100, 200);
    p.setPen(QPen(QColor(0x10, 0x30, 0x22), 1.5));
    p.setBrush(kBoard);
    p.drawRoundedRect(board, 5, 5);
    // Printed antenna across the top.
    QPainterPath antenna;
    antenna.moveTo(board.left() + 14, board.top() + 26);
    for (int i = 0; i < 6; ++i) {
        const double x = board.left() + 14 + i * 12;
        antenna.lineTo(x, board.top() + 8);
        antenna.lineTo(x + 6, board.top() + 8);
        antenna.lineTo(x + 6, board.top() + 26);
        antenna.lineTo(x + 12, board.top() + 26);
    }
    p.setPen(QPen(QColor(0xd9, 0xb2, 0x3c), 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(antenna);
    // Shield can with the name.
    p.setPen(QPen(QColor(0x7d, 0x84, 0x8c), 1));
    p.setBrush(QColor(0xc9, 0xce, 0xd4));
    p.drawRoundedRect(QRectF(board.left() + 16, board.top() + 44, board.width() - 32, 80), 3, 3);
    p.setPen(kInk);
    p.setFont(cjk(13, true));
    p.drawText(QRectF(board.left() + 16, board.top() + 50, board.width() - 32, 30), Qt::AlignCenter,
               QStringLiteral("WN7330"));
    p.setFont(cjk(10));
    p.drawText(QRectF(board.left() + 16, board.top() + 80, board.width() - 32, 30), Qt::AlignCenter,
               QStringLiteral("Wi-Fi 模块"));

    const QStringList left = {QStringLiteral("VCC 3.3V"), QStringLiteral("GND"),   QStringLiteral("EN"),
                              QStringLiteral("RST"),      QStringLiteral("ADC"),   QStringLiteral("GPIO16"),
                              QStringLiteral("GPIO14"),   QStringLiteral("GPIO12")};
    const QList<QColor> leftColors = {kPower, kGround, kEnable, kEnable, QColor(0x8e, 0x44, 0xad), kRx, kRx, kRx};
    const QStringList right = {QStringLiteral("TXD GPIO1"), QStringLiteral("RXD GPIO3"), QStringLiteral("GPIO0"),
                               QStringLiteral("GPIO2"),     QStringLiteral("GPIO4"),     QStringLiteral("GPIO5"),
                               QStringLiteral("GPIO13"),    QStringLiteral("GPIO15")};
    const QList<QColor> rightColors = {kTx, kTx, kRx, kRx, kRx, kRx, kRx, kRx};
    for (int i = 0; i < 8; ++i) {
        const double y = board.top() + 58 + i * 18;
        p.setPen(QPen(QColor(0x9a, 0x7a, 0x20), 1));
        p.setBrush(QColor(0xe8, 0xc5, 0x5a));
        p.drawRect(QRectF(board.left() - 6, y - 4, 12, 8));
        p.drawRect(QRectF(board.right() - 6, y - 4, 12, 8));
        p.setFont(cjk(11, true));
        p.setPen(leftColors[i]);
        p.drawText(QRectF(8, y - 8, board.left() - 18, 16), Qt::AlignRight | Qt::AlignVCenter, left[i]);
        p.setPen(rightColors[i]);
        p.drawText(QRectF(board.right() + 10, y - 8, kW - board.right() - 14, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   right[i]);
    }

    note(p, QRect(12, 254, kW - 24, 16), QStringLiteral("GPIO 页可设置/读取 0~5、12~16 号引脚"), kInk, 11.5);
    note(p, QRect(12, 270, kW - 24, 16), QStringLiteral("GPIO1、GPIO3 是串口，调试时请勿操作"), kPower, 11.5);
    note(p, QRect(12, 286, kW - 24, 16), QStringLiteral("ADC 输入 0~1V，结果 0~1024"), kInk, 11.5);
    return img;
}

QImage commands()
{
    QImage img = canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    title(p, QStringLiteral("常用指令速查"), QStringLiteral("4/4"));

    const QList<std::pair<QString, QString>> rows = {
        {QStringLiteral("AT"), QStringLiteral("测试，回 OK")},
        {QStringLiteral("AT+RST"), QStringLiteral("重启模块")},
        {QStringLiteral("AT+GMR"), QStringLiteral("查询版本")},
        {QStringLiteral("AT+CWMODE=1"), QStringLiteral("Station 模式")},
        {QStringLiteral("AT+CWLAP"), QStringLiteral("扫描 WIFI")},
        {QStringLiteral("AT+CWJAP=\"名称\",\"密码\""), QStringLiteral("加入 WIFI")},
        {QStringLiteral("AT+CIFSR"), QStringLiteral("查询 IP")},
        {QStringLiteral("AT+CIPMUX=1"), QStringLiteral("多链接")},
        {QStringLiteral("AT+CIPSTART=..."), QStringLiteral("建立连接")},
        {QStringLiteral("AT+CIPSEND=n"), QStringLiteral("发送 n 字节")},
        {QStringLiteral("+++"), QStringLiteral("退出透传（无回车）")},
    };
    const int top = 42, rowH = 21;
    for (int i = 0; i < rows.size(); ++i) {
        const int y = top + i * rowH;
        if (i % 2 == 0)
            p.fillRect(QRect(8, y, kW - 16, rowH), QColor(0xea, 0xf1, 0xfa));
        p.setPen(kTitle);
        p.setFont(mono(12, true));
        p.drawText(QRect(14, y, 190, rowH), Qt::AlignLeft | Qt::AlignVCenter, rows[i].first);
        p.setPen(kInk);
        p.setFont(cjk(12));
        p.drawText(QRect(206, y, kW - 214, rowH), Qt::AlignLeft | Qt::AlignVCenter, rows[i].second);
    }
    note(p, QRect(12, top + int(rows.size()) * rowH + 2, kW - 24, 18),
         QStringLiteral("每条指令以回车换行结束，按钮会自动加上"), QColor(0x55, 0x60, 0x6c), 11.5);
    return img;
}

// The shop picture: a shopping bag with the module's name, drawn at the size the window shows it
// (80 x 80 pixels), so that its text stays sharp.
QImage shop()
{
    constexpr int kSide = 80;
    QImage img(int(kSide * kPixelRatio), int(kSide * kPixelRatio), QImage::Format_RGB32);
    img.setDevicePixelRatio(kPixelRatio);
    img.fill(QColor(0xff, 0xf4, 0xe6));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // A small shopping bag at the top.
    p.setPen(QPen(QColor(0xb8, 0x4a, 0x12), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(31, 4, 18, 16), 0, 180 * 16);
    QPainterPath bag;
    bag.moveTo(25, 12);
    bag.lineTo(55, 12);
    bag.lineTo(58, 32);
    bag.lineTo(22, 32);
    bag.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf0, 0x6a, 0x1c));
    p.drawPath(bag);

    // The words, each on a band of its own, with room to the edges.
    p.setPen(QColor(0xb8, 0x3a, 0x08));
    p.setFont(cjk(15, true));
    p.drawText(QRectF(2, 34, kSide - 4, 20), Qt::AlignCenter, QStringLiteral("WN7330"));
    p.setPen(QColor(0x5a, 0x2a, 0x0a));
    p.setFont(cjk(13, true));
    p.drawText(QRectF(2, 55, kSide - 4, 20), Qt::AlignCenter, QStringLiteral("模块商店"));
    p.setPen(QPen(QColor(0xf0, 0x9a, 0x5c), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, kSide - 1, kSide - 1));
    return img;
}

bool save(const QImage& img, const QString& path, const char* format, int quality = -1)
{
    // Three bytes a pixel, no alpha channel to store: the files stay well under 60 KB.
    if (!img.convertToFormat(QImage::Format_RGB888).save(path, format, quality)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString assets = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("assets");
    QDir().mkpath(assets + QStringLiteral("/images"));
    const QString images = assets + QStringLiteral("/images/");
    bool ok = save(quickStart(), images + QStringLiteral("01_quick_start.png"), "PNG")
        && save(wiring(), images + QStringLiteral("02_wiring.png"), "PNG")
        && save(pins(), images + QStringLiteral("03_pins.png"), "PNG")
        && save(commands(), images + QStringLiteral("04_commands.png"), "PNG")
        && save(shop(), assets + QStringLiteral("/shop.png"), "PNG");
    return ok ? 0 : 1;
}
