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
#include <algorithm>
#include <cstdio>

namespace {

// Logical width of the panel pictures, in the coordinates every drawing function below uses;
// canvas() multiplies it by kPixelRatio to get the image's pixel width, so 330 becomes 660 pixels.
constexpr int kW = 330;
// Logical height; title() frames the canvas at kH - 1 and each picture keeps its last text line
// above it, for example the notes of wiring() end at 214 + 60 + 18 = 292.
constexpr int kH = 305;

// Default colour for body text; note() falls back to it when no colour is given.
const QColor kInk(0x22, 0x2a, 0x33);
// Shared by the title bars, the step circles and the command column, so those elements all take
// the same colour.
const QColor kTitle(0x1f, 0x5f, 0xa8);
// The names give each signal one colour, used both for its wires and for the note that explains
// it, so a wire and its sentence match.
const QColor kPower(0xd0, 0x32, 0x2b);
const QColor kGround(0x30, 0x30, 0x30);
const QColor kTx(0x1e, 0x9e, 0x4a);
const QColor kRx(0x1f, 0x6f, 0xd1);
const QColor kEnable(0xe0, 0x85, 0x10);
// Module board fill, shared by wiring(), pins() and circuit().
const QColor kBoard(0x1b, 0x4f, 0x3a);
// Background of every canvas, and the fill of resistor and inverter bodies, so those bodies hide
// the wire drawn under them.
const QColor kPaper(0xfb, 0xfc, 0xfe);

// Builds the font for all text except the command column; px is cut to whole pixels by int(), so a
// request for 11.5 gives an 11-pixel font.
QFont cjk(double px, bool bold = false)
{
    // If this family is not installed, Qt's font matching falls back to another family, and the
    // pictures then differ in glyphs and width.
    QFont f(QStringLiteral("WenQuanYi Micro Hei"));
    f.setPixelSize(int(px));
    f.setBold(bold);
    // Full hinting snaps the glyphs to the pixel grid, which keeps the small CJK text crisp at 10
    // to 14 pixels.
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

// Monospaced font for the AT commands, so that their characters line up; like cjk(), it truncates
// px to whole pixels.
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

// Returns a kW x kH logical canvas. The pixel buffer is doubled (660 x 610), and the device pixel
// ratio lets painters keep working in logical units.
QImage canvas()
{
    // Format_RGB32 has no alpha, so the kPaper fill is the opaque background of the whole picture.
    QImage img(int(kW * kPixelRatio), int(kH * kPixelRatio), QImage::Format_RGB32);
    img.setDevicePixelRatio(kPixelRatio);
    img.fill(kPaper);
    return img;
}

// Draws the 34-unit header band with the title on the left and the page mark (such as "1/4") on
// the right, then outlines the canvas.
void title(QPainter& p, const QString& text, const QString& page)
{
    p.fillRect(QRect(0, 0, kW, 34), kTitle);
    p.setPen(Qt::white);
    p.setFont(cjk(17, true));
    // The title and the page mark share one rectangle and differ only in alignment; a title long
    // enough to reach the right edge would run into the page mark.
    p.drawText(QRect(12, 0, kW - 24, 34), Qt::AlignVCenter | Qt::AlignLeft, text);
    p.setFont(cjk(11));
    p.drawText(QRect(12, 0, kW - 24, 34), Qt::AlignVCenter | Qt::AlignRight, page);
    p.setPen(QPen(QColor(0xc8, 0xd3, 0xe0), 1));
    // The half-unit offset centres the one-unit pen on the edge pixels, so all four sides fall
    // fully inside the image; a rectangle from 0 with width kW would lose half the stroke on the
    // top and left.
    p.drawRect(QRectF(0.5, 0.5, kW - 1, kH - 1));
}

// A wrapped paragraph centred vertically in r; text that needs more lines than r holds spills past
// r's top and bottom, because drawText does not clip by default.
void note(QPainter& p, const QRect& r, const QString& text, const QColor& color = kInk, double px = 12)
{
    p.setPen(color);
    p.setFont(cjk(px));
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text);
}

// A numbered step: a coloured circle with the number, then the text.
void stepLine(QPainter& p, int y, int n, const QString& text, const QString& hint)
{
    // The circle is centred at (26, y + 13) with radius 12, and the number's box (14..38, y + 1..y
    // + 25) has the same centre, so the digit sits in the middle.
    p.setPen(Qt::NoPen);
    p.setBrush(kTitle);
    p.drawEllipse(QPointF(26, y + 13), 12, 12);
    p.setPen(Qt::white);
    p.setFont(cjk(14, true));
    p.drawText(QRectF(14, y + 1, 24, 24), Qt::AlignCenter, QString::number(n));
    p.setPen(kInk);
    p.setFont(cjk(14, true));
    // The heading takes the 22 units from y; the hint starts at y + 21 and has 34 units, room for
    // about two wrapped 12-pixel lines.
    p.drawText(QRect(48, y, kW - 58, 22), Qt::AlignLeft | Qt::AlignVCenter, text);
    p.setPen(QColor(0x55, 0x60, 0x6c));
    p.setFont(cjk(12));
    p.drawText(QRect(48, y + 21, kW - 58, 34), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, hint);
}

// The four steps are 60 units apart (46, 106, 166, 226), so each heading and its two-line hint (55
// units) fit before the next circle; the last hint ends at 281.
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
    // The 8 x 8 pad is centred on `at`, so wires drawn to the same point end in the pad's middle
    // and the pad covers their ends.
    p.setPen(QPen(QColor(0x8a, 0x6d, 0x1d), 1));
    p.setBrush(QColor(0xe8, 0xc5, 0x5a));
    p.drawRect(QRectF(at.x() - 4, at.y() - 4, 8, 8));
    p.setPen(color);
    p.setFont(cjk(11, true));
    // The label box is 54 wide and starts 8 units from the centre, 4 past the pad's edge, on
    // either side; right alignment on the left side keeps labels of any length next to their pad.
    const QRectF r = labelLeft ? QRectF(at.x() - 62, at.y() - 8, 54, 16) : QRectF(at.x() + 8, at.y() - 8, 54, 16);
    p.drawText(r, (labelLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, label);
}

// Round caps and joins smooth the bends and ends of the thick wire; the brush is switched off so
// that no fill is left on the painter after this call.
void wire(QPainter& p, const QPolygonF& path, const QColor& color)
{
    p.setPen(QPen(color, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(path);
}

// Adapter on the left, module on the right: the wires are drawn first and the pads over them, so
// every wire ends under a pad.
QImage wiring()
{
    QImage img = canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    title(p, QStringLiteral("接线图"), QStringLiteral("2/4"));

    // The USB serial adapter at the left, the module at the right.
    const QRectF adapter(14, 56, 92, 150);
    // Both boards are 92 x 150 and start at the same top, so the pin rows line up on both sides.
    const QRectF module(224, 56, 92, 150);
    p.setPen(QPen(QColor(0x2b, 0x3a, 0x55), 1.5));
    p.setBrush(QColor(0x2f, 0x5d, 0x9c));
    p.drawRoundedRect(adapter, 6, 6);
    p.setBrush(QColor(0xb8, 0xbf, 0xc8));
    // The plug sticks 14 units above the adapter's top; the left side of the header band (title
    // bar to 34) ends well above it.
    p.drawRect(QRectF(adapter.left() + 26, adapter.top() - 14, 40, 16));  // USB plug
    p.setBrush(kBoard);
    p.drawRoundedRect(module, 6, 6);
    p.setPen(Qt::white);
    p.setFont(cjk(12, true));
    // The box is narrowed by 36 units, which keeps the two-line caption clear of the pad labels
    // drawn along the adapter's right edge.
    p.drawText(QRectF(adapter.left(), adapter.top() + 4, adapter.width() - 36, 36), Qt::AlignCenter | Qt::TextWordWrap,
               QStringLiteral("USB转\n串口"));
    // The name over the module's whole width, clear of its edges (the pads sit lower).
    p.drawText(QRectF(module.left() + 8, module.top() + 6, module.width() - 16, 32), Qt::AlignCenter,
               QStringLiteral("WN7330"));

    // Rows of the pins, top to bottom.
    const double y0 = 104, dy = 24;
    // The pads sit 8 units inside each board's facing edge: ax = 106 - 8 = 98 and mx = 224 + 8 =
    // 232.
    const double ax = adapter.right() - 8, mx = module.left() + 8;
    // The adapter has four pins and the module five; the rows are y0 + i * dy, so the adapter ends
    // at 176 and the module's EN row is at 200.
    const QStringList adapterPins = {QStringLiteral("3.3V"), QStringLiteral("TXD"), QStringLiteral("RXD"),
                                     QStringLiteral("GND")};
    const QStringList modulePins = {QStringLiteral("VCC"), QStringLiteral("TXD"), QStringLiteral("RXD"),
                                    QStringLiteral("GND"), QStringLiteral("EN")};
    const QList<QColor> adapterColors = {kPower, kTx, kRx, kGround};
    const QList<QColor> moduleColors = {kPower, kRx, kTx, kGround, kEnable};

    // Wires first, pads on top.
    wire(p, {{ax, y0}, {mx, y0}}, kPower);
    // The TXD wire leaves row 128, bends between x 150 and 180, and ends on the module's row 152
    // (RXD); the next wire mirrors it, so the two cross in the middle.
    wire(p, {{ax, y0 + dy}, {150, y0 + dy}, {180, y0 + 2 * dy}, {mx, y0 + 2 * dy}}, kTx);  // TX -> RX
    wire(p, {{ax, y0 + 2 * dy}, {150, y0 + 2 * dy}, {180, y0 + dy}, {mx, y0 + dy}}, kRx);  // RX <- TX
    wire(p, {{ax, y0 + 3 * dy}, {mx, y0 + 3 * dy}}, kGround);
    // EN tied to 3.3 V.
    wire(p, {{mx, y0 + 4 * dy}, {200, y0 + 4 * dy}, {200, y0}}, kEnable);
    p.setPen(Qt::NoPen);
    p.setBrush(kEnable);
    p.drawEllipse(QPointF(200, y0), 4, 4);

    // Labels are white, so they read on the dark board fills; each list's order fixes which row a
    // pin takes.
    for (int i = 0; i < adapterPins.size(); ++i)
        pad(p, {ax, y0 + i * dy}, adapterPins[i], Qt::white, true);
    for (int i = 0; i < modulePins.size(); ++i)
        pad(p, {mx, y0 + i * dy}, modulePins[i], Qt::white, false);

    p.setPen(kTx);
    p.setFont(cjk(11, true));
    // The label sits 4 units under the RXD row, centred on the crossing at x 165, between the two
    // boards.
    p.drawText(QRectF(117, y0 + 2 * dy + 4, 96, 16), Qt::AlignCenter, QStringLiteral("交叉"));

    // What matters, in words.
    const int ty = 214;
    // Four notes spaced 20 apart from 214 fill down to 292, under the boards' bottom at 206.
    note(p, QRect(14, ty, kW - 28, 18), QStringLiteral("● TXD 接 RXD，RXD 接 TXD（交叉连接）"), kTx);
    note(p, QRect(14, ty + 20, kW - 28, 18), QStringLiteral("● 两边 GND 相连，共地"), kGround);
    note(p, QRect(14, ty + 40, kW - 28, 18), QStringLiteral("● 只接 3.3V，切勿接 5V"), kPower);
    note(p, QRect(14, ty + 60, kW - 28, 18), QStringLiteral("● EN 接 3.3V（高电平）模块才工作"), kEnable);
    return img;
}

// Eight pins a side on a 100 x 200 board, with the label of each pin outside the board on its own
// side.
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
    // The antenna is a square wave of six 12-unit periods between top + 8 and top + 26, running
    // from left + 14 to left + 86.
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
    // The shield spans top + 44 to top + 124; the name and the subtitle are drawn in two 30-unit
    // bands inside it.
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
    // Each colour is indexed with the same i as its label in `left`, so the two lists must keep
    // equal length and order; the loop reads all eight entries from both.
    const QList<QColor> leftColors = {kPower, kGround, kEnable, kEnable, QColor(0x8e, 0x44, 0xad), kRx, kRx, kRx};
    const QStringList right = {QStringLiteral("TXD GPIO1"), QStringLiteral("RXD GPIO3"), QStringLiteral("GPIO0"),
                               QStringLiteral("GPIO2"),     QStringLiteral("GPIO4"),     QStringLiteral("GPIO5"),
                               QStringLiteral("GPIO13"),    QStringLiteral("GPIO15")};
    const QList<QColor> rightColors = {kTx, kTx, kRx, kRx, kRx, kRx, kRx, kRx};
    // The fixed count of 8 must match all four lists.
    for (int i = 0; i < 8; ++i) {
        // The rows run from top + 58 (106) in steps of 18, the last at 232, inside the board,
        // which ends at 248.
        const double y = board.top() + 58 + i * 18;
        p.setPen(QPen(QColor(0x9a, 0x7a, 0x20), 1));
        p.setBrush(QColor(0xe8, 0xc5, 0x5a));
        // Each pad straddles the board edge, 6 units outside and 6 inside.
        p.drawRect(QRectF(board.left() - 6, y - 4, 12, 8));
        p.drawRect(QRectF(board.right() - 6, y - 4, 12, 8));
        p.setFont(cjk(11, true));
        p.setPen(leftColors[i]);
        // The left label box runs from 8 to 10 units short of the board, right-aligned; the right
        // box runs from 10 past the board to 4 short of kW.
        p.drawText(QRectF(8, y - 8, board.left() - 18, 16), Qt::AlignRight | Qt::AlignVCenter, left[i]);
        p.setPen(rightColors[i]);
        p.drawText(QRectF(board.right() + 10, y - 8, kW - board.right() - 14, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   right[i]);
    }

    // Three 16-unit notes at 254, 270 and 286 fill the space under the board; the 11.5 size is cut
    // to an 11-pixel font by cjk().
    note(p, QRect(12, 254, kW - 24, 16), QStringLiteral("GPIO 页可设置/读取 0~5、12~16 号引脚"), kInk, 11.5);
    note(p, QRect(12, 270, kW - 24, 16), QStringLiteral("GPIO1、GPIO3 是串口，调试时请勿操作"), kPower, 11.5);
    note(p, QRect(12, 286, kW - 24, 16), QStringLiteral("ADC 输入 0~1V，结果 0~1024"), kInk, 11.5);
    return img;
}

// A two-column table with command and meaning, shaded every other row.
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
    // Eleven rows of 21 from 42 end at 273; the closing note is placed 2 below the table, at
    // 275..293, from rows.size(), so adding a row moves it down.
    const int top = 42, rowH = 21;
    for (int i = 0; i < rows.size(); ++i) {
        const int y = top + i * rowH;
        // Even rows get the shading band, inset 8 units from each side.
        if (i % 2 == 0)
            p.fillRect(QRect(8, y, kW - 16, rowH), QColor(0xea, 0xf1, 0xfa));
        p.setPen(kTitle);
        p.setFont(mono(12, true));
        // The command column is 190 wide from 14, and the meaning column starts at 206; a command
        // wider than 190 is cut off at its box edge when the text would run into the next column's
        // box.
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
    // The picture is 80 logical units, 160 pixels at kPixelRatio, with the same doubling as
    // canvas().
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
    // Qt arc angles are in sixteenths of a degree, so 0 to 180 * 16 is the upper half of the
    // ellipse; its ends at y 12 meet the top edge of the bag below.
    p.drawArc(QRectF(31, 4, 18, 16), 0, 180 * 16);
    QPainterPath bag;
    // The bag is a trapezoid, 25..55 wide at y 12 and 22..58 at y 32.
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
    // The two words sit in 20-unit bands (34..54 and 55..75) 2 units in from each side, under the
    // bag.
    p.drawText(QRectF(2, 34, kSide - 4, 20), Qt::AlignCenter, QStringLiteral("WN7330"));
    p.setPen(QColor(0x5a, 0x2a, 0x0a));
    p.setFont(cjk(13, true));
    p.drawText(QRectF(2, 55, kSide - 4, 20), Qt::AlignCenter, QStringLiteral("模块商店"));
    p.setPen(QPen(QColor(0xf0, 0x9a, 0x5c), 1));
    p.setBrush(Qt::NoBrush);
    // As in title(), the half-unit offset keeps the one-unit frame fully inside the picture.
    p.drawRect(QRectF(0.5, 0.5, kSide - 1, kSide - 1));
    return img;
}

// ---- The guide's pictures of the board wirings the line control knows (docs/guide/pictures).

constexpr int kCircuitW = 480;
// The circuit pictures use their own 480 x 330 logical size, doubled by kPixelRatio like the panel
// pictures.
constexpr int kCircuitH = 330;
// DTR and RTS keep their own colours in every wiring, for wires, resistor values and dashed
// unconnected lines.
const QColor kDtr(0x1f, 0x6f, 0xd1);
const QColor kRts(0xc0, 0x39, 0x2b);
const QColor kPin(0x55, 0x60, 0x6c);

// A junction dot of radius 4, drawn where a wire joins another rather than crossing it.
void dot(QPainter& p, QPointF at, const QColor& color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(at, 4, 4);
}

// A resistor along a horizontal wire from x0 to x1.
void resistor(QPainter& p, double x0, double x1, double y, const QColor& color, const QString& value)
{
    // The body is filled with kPaper, so it hides the wire passing under it; the value is printed
    // 22 to 8 units above the wire.
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(kPaper);
    p.drawRect(QRectF(x0, y - 6, x1 - x0, 12));
    p.setPen(color);
    p.setFont(cjk(10));
    p.drawText(QRectF(x0, y - 22, x1 - x0, 14), Qt::AlignCenter, value);
}

// An NPN transistor whose base is at `base` (the wire comes from the left): collector up,
// emitter down; returns nothing, the leads end 26 px above and below the base's line at x+28.
void npn(QPainter& p, QPointF base, const QString& name)
{
    // The circle is centred 20 units right of the base, and the collector and emitter leads end at
    // (x + 28, y - 26) and (x + 28, y + 26); circuit() places its wires at exactly those points.
    const double x = base.x(), y = base.y();
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(x + 20, y), 21, 21);
    p.setPen(QPen(kInk, 2));
    p.drawLine(QPointF(x, y), QPointF(x + 12, y));
    p.drawLine(QPointF(x + 12, y - 12), QPointF(x + 12, y + 12));
    p.drawLine(QPointF(x + 12, y - 6), QPointF(x + 28, y - 18));
    p.drawLine(QPointF(x + 28, y - 18), QPointF(x + 28, y - 26));
    p.drawLine(QPointF(x + 12, y + 6), QPointF(x + 28, y + 18));
    p.drawLine(QPointF(x + 28, y + 18), QPointF(x + 28, y + 26));
    // The emitter's arrow, pointing out.
    QPolygonF arrow;
    // The triangle's tip is at the emitter's outer bend (x + 28, y + 18), so the arrow points away
    // from the base.
    arrow << QPointF(x + 28, y + 18) << QPointF(x + 19, y + 16) << QPointF(x + 24, y + 10);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawPolygon(arrow);
    p.setPen(kInk);
    p.setFont(cjk(11, true));
    p.drawText(QRectF(x + 44, y - 8, 30, 16), Qt::AlignLeft | Qt::AlignVCenter, name);
}

// An inverter along a horizontal wire, its input at x.
void inverter(QPainter& p, double x, double y)
{
    // The triangle runs from x to x + 30 and the bubble is centred at x + 34 with radius 4, so the
    // output is at x + 38; circuit() starts the following wire there (190 + 38 = 228).
    QPolygonF body;
    body << QPointF(x, y - 14) << QPointF(x, y + 14) << QPointF(x + 30, y);
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(kPaper);
    p.drawPolygon(body);
    p.drawEllipse(QPointF(x + 34, y), 4, 4);
}

// The enumerator order is also the index into circuit()'s names[], so the two must stay in the
// same order.
enum class Board { AutoReset, RtsToEn, DtrToEn, None };

QImage circuit(Board board)
{
    // 960 x 660 pixels holding 480 x 330 logical units.
    QImage img(int(kCircuitW * kPixelRatio), int(kCircuitH * kPixelRatio), QImage::Format_RGB32);
    img.setDevicePixelRatio(kPixelRatio);
    img.fill(kPaper);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Indexed with int(board), so the entries follow Board's order.
    const QString names[] = {QStringLiteral("双三极管自动复位电路（默认）"), QStringLiteral("只有 RTS 接 EN（经反相）"),
                             QStringLiteral("只有 DTR 接 EN（经反相）"), QStringLiteral("无（控制线未接到模块）")};
    p.fillRect(QRect(0, 0, kCircuitW, 34), kTitle);
    p.setPen(Qt::white);
    p.setFont(cjk(16, true));
    p.drawText(QRect(12, 0, kCircuitW - 24, 34), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("模块板接法：") + names[int(board)]);

    // The adapter at the left with DTR and RTS, the module at the right with EN and GPIO0.
    const QRectF adapter(14, 50, 96, 216), module(370, 50, 96, 216);
    p.setPen(QPen(QColor(0x2b, 0x3a, 0x55), 1.5));
    p.setBrush(QColor(0x2f, 0x5d, 0x9c));
    p.drawRoundedRect(adapter, 6, 6);
    p.setBrush(kBoard);
    p.drawRoundedRect(module, 6, 6);
    p.setPen(Qt::white);
    p.setFont(cjk(12, true));
    p.drawText(QRectF(adapter.left(), adapter.bottom() - 44, adapter.width(), 40), Qt::AlignCenter,
               QStringLiteral("USB 串口\n适配器"));
    p.drawText(QRectF(module.left(), module.bottom() - 44, module.width(), 40), Qt::AlignCenter,
               QStringLiteral("WN7330"));
    // The rows are chosen so that the transistor leads land on the module rows: dtrY - 26 = 74 =
    // enY and rtsY - 26 = 174 = gpioY.
    const double dtrY = 100, rtsY = 200, enY = 74, gpioY = 174, ax = adapter.right() - 8, mx = module.left() + 8;
    // A dashed stub from a pin to toX with "未接" centred over it; min and max let the stub run
    // either way.
    auto unconnected = [&p](QPointF from, double toX, const QColor& color) {
        p.setPen(QPen(color, 3, Qt::DashLine, Qt::RoundCap));
        p.drawLine(from, QPointF(toX, from.y()));
        p.setPen(kPin);
        p.setFont(cjk(11));
        const double x0 = std::min(from.x(), toX), x1 = std::max(from.x(), toX);
        p.drawText(QRectF(x0, from.y() - 20, x1 - x0, 16), Qt::AlignCenter, QStringLiteral("未接"));
    };
    // A short lead up from (x, y), a 22-unit resistor body, and the 3.3V label 46 to 32 units
    // above the pin's row.
    auto pullUp = [&p](double x, double y) {
        // To 3.3 V through a resistor, drawn upwards from the pin's wire.
        p.setPen(QPen(kPower, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(x, y), QPointF(x, y - 8));
        p.setPen(QPen(kInk, 1.5));
        p.setBrush(kPaper);
        p.drawRect(QRectF(x - 5, y - 30, 10, 22));
        p.setPen(kPower);
        p.setFont(cjk(10, true));
        p.drawText(QRectF(x - 30, y - 46, 60, 14), Qt::AlignCenter, QStringLiteral("3.3V"));
    };

    // Each case fills all three lines, and the loop at the end prints all three, so a new case
    // must set every one.
    QString notes[3];
    switch (board) {
    case Board::AutoReset: {
        // Q1: base from DTR, emitter to RTS, collector to EN. Q2: base from RTS, emitter to DTR,
        // collector to GPIO0.
        wire(p, {{ax, dtrY}, {170, dtrY}}, kDtr);
        // The DTR wire stops at the resistor (170) and continues from 220 to Q1's base at 250; the
        // resistor body drawn later covers the gap.
        wire(p, {{220, dtrY}, {250, dtrY}}, kDtr);
        wire(p, {{ax, rtsY}, {170, rtsY}}, kRts);
        wire(p, {{220, rtsY}, {250, rtsY}}, kRts);
        // Q2's collector ends at (278, 174), on the GPIO0 row, so the vertical part has no length
        // and only the run to mx shows.
        wire(p, {{278, rtsY - 26}, {278, gpioY}, {mx, gpioY}}, kEnable);  // Q2's collector
        wire(p, {{278, dtrY - 26}, {278, enY}, {mx, enY}}, kEnable);  // Q1's collector
        // Q1's emitter drops to 145, runs left to x 155 and down to the RTS row; the dot drawn
        // later at (155, rtsY) marks the join.
        wire(p, {{278, dtrY + 26}, {278, 145}, {155, 145}, {155, rtsY}}, kRts);  // Q1's emitter
        // Q2's emitter runs below everything at 250 to x 136, then up to the DTR row; its dot is
        // at (136, dtrY). The vertical parts at 136 and 155 cross the other row without a dot.
        wire(p, {{278, rtsY + 26}, {278, 250}, {136, 250}, {136, dtrY}}, kDtr);  // Q2's emitter
        resistor(p, 170, 220, dtrY, kDtr, QStringLiteral("10kΩ"));
        resistor(p, 170, 220, rtsY, kRts, QStringLiteral("10kΩ"));
        // The transistors are drawn after the wires so that their circles and leads lie over the
        // wire ends.
        npn(p, {250, dtrY}, QStringLiteral("Q1"));
        npn(p, {250, rtsY}, QStringLiteral("Q2"));
        dot(p, {155, rtsY}, kRts);
        dot(p, {136, dtrY}, kDtr);
        notes[0] = QStringLiteral("DTR 无效、RTS 有效：EN 为低，模块复位");
        notes[1] = QStringLiteral("DTR 有效、RTS 无效：GPIO0 为低，EN 升高时进入下载模式");
        notes[2] = QStringLiteral("两线同为有效或同为无效：模块正常运行");
        break;
    }
    case Board::RtsToEn:
    case Board::DtrToEn: {
        const bool rts = board == Board::RtsToEn;
        // `y` is the line that drives EN through the inverter and `other` is the line drawn as
        // unconnected, which lets one block serve both boards.
        const double y = rts ? rtsY : dtrY, other = rts ? dtrY : rtsY;
        const QColor color = rts ? kRts : kDtr;
        wire(p, {{ax, y}, {190, y}}, color);
        inverter(p, 190, y);
        // The wire starts at the inverter's output (190 + 38), goes up at x 300 to the EN row and
        // on to the module.
        wire(p, {{228, y}, {300, y}, {300, enY}, {mx, enY}}, kEnable);
        unconnected({ax, other}, 180, rts ? kDtr : kRts);
        wire(p, {{330, gpioY}, {mx, gpioY}}, kEnable);
        // In these wirings GPIO0 has only the pull-up at x 330; in the None wiring, EN gets the
        // same pull-up as well.
        pullUp(330, gpioY);
        notes[0] = (rts ? QStringLiteral("RTS") : QStringLiteral("DTR")) + QStringLiteral(" 有效：EN 为低，模块复位");
        notes[1] = QStringLiteral("另一根线不接模块：“复位模块”时保持所选状态");
        notes[2] = QStringLiteral("GPIO0 没有控制线：不能“进入下载模式”");
        break;
    }
    case Board::None:
        unconnected({ax, dtrY}, 180, kDtr);
        unconnected({ax, rtsY}, 180, kRts);
        wire(p, {{330, enY}, {mx, enY}}, kEnable);
        wire(p, {{330, gpioY}, {mx, gpioY}}, kEnable);
        pullUp(330, enY);
        pullUp(330, gpioY);
        notes[0] = QStringLiteral("DTR、RTS 不接模块，EN、GPIO0 上拉到 3.3V");
        notes[1] = QStringLiteral("“复位模块”和“进入下载模式”不可用");
        notes[2] = QStringLiteral("复位请按板上的按键，或发送 AT+RST");
        break;
    }
    // The pads are drawn last in every case, so they cover the wire ends on both boards.
    pad(p, {ax, dtrY}, QStringLiteral("DTR"), Qt::white, true);
    pad(p, {ax, rtsY}, QStringLiteral("RTS"), Qt::white, true);
    pad(p, {mx, enY}, QStringLiteral("EN"), Qt::white, false);
    pad(p, {mx, gpioY}, QStringLiteral("GPIO0"), Qt::white, false);
    // The three notes at 272, 290 and 308 end at 326, inside the 330 height.
    for (int i = 0; i < 3; ++i)
        note(p, QRect(14, 272 + i * 18, kCircuitW - 28, 18), QStringLiteral("● ") + notes[i], kInk);
    p.setPen(QPen(QColor(0xc8, 0xd3, 0xe0), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, kCircuitW - 1, kCircuitH - 1));
    return img;
}

// Writes one picture and reports a failed write on stderr; the caller decides whether to stop.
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
    // Set before the application object is built, so the tool needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The first argument is the assets folder, "assets" if none is given; the second, when
    // present, is the folder for the circuit pictures.
    const QString assets = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("assets");
    // The guide's circuit pictures, when a folder for them is given.
    if (argc > 2) {
        // The trailing slash lets the file names below be appended directly.
        const QString guide = QString::fromLocal8Bit(argv[2]) + QLatin1Char('/');
        QDir().mkpath(guide);
        const std::pair<Board, const char*> boards[] = {{Board::AutoReset, "wiring-auto-reset.png"},
                                                        {Board::RtsToEn, "wiring-rts-en.png"},
                                                        {Board::DtrToEn, "wiring-dtr-en.png"},
                                                        {Board::None, "wiring-none.png"}};
        // The first circuit that fails to save ends the tool with 1, before any asset picture is
        // written.
        for (const auto& [board, file] : boards)
            if (!save(circuit(board), guide + QString::fromLatin1(file), "PNG"))
                return 1;
    }
    // mkpath creates every missing folder on the path.
    QDir().mkpath(assets + QStringLiteral("/images"));
    const QString images = assets + QStringLiteral("/images/");
    // The && chain stops at the first failed save, so the pictures after it are not written and
    // the tool returns 1.
    bool ok = save(quickStart(), images + QStringLiteral("01_quick_start.png"), "PNG")
        && save(wiring(), images + QStringLiteral("02_wiring.png"), "PNG")
        && save(pins(), images + QStringLiteral("03_pins.png"), "PNG")
        && save(commands(), images + QStringLiteral("04_commands.png"), "PNG")
        && save(shop(), assets + QStringLiteral("/shop.png"), "PNG");
    return ok ? 0 : 1;
}
