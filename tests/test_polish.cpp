// What screenshots showed wrong: the network notice broken inside a word and stuck near the top,
// message boxes too narrow for their titles.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTabWidget>
#include <QTimer>

#include "form/names.h"
#include "window_fixture.h"

using namespace wn;
using namespace wn::test;

namespace {

// Rows of the image that hold red ink, as bands [first, last] of consecutive rows, with the
// leftmost and rightmost red column of each band.
struct Band {
    int top, bottom, left, right;
};

QList<Band> redBands(const QImage& img)
{
    QList<Band> bands;
    bool open = false;
    for (int y = 0; y < img.height(); ++y) {
        int left = -1, right = -1;
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.red() > 180 && c.green() < 110 && c.blue() < 110) {
                if (left < 0)
                    left = x;
                right = x;
            }
        }
        if (left >= 0) {
            if (!open)
                bands.append({y, y, left, right});
            Band& b = bands.last();
            b.bottom = y;
            b.left = std::min(b.left, left);
            b.right = std::max(b.right, right);
            open = true;
        } else {
            open = false;
        }
    }
    // Glyph parts a row or two apart belong to the same line.
    QList<Band> lines;
    for (const Band& b : bands) {
        if (!lines.isEmpty() && b.top - lines.last().bottom <= 6) {
            Band& l = lines.last();
            l.bottom = b.bottom;
            l.left = std::min(l.left, b.left);
            l.right = std::max(l.right, b.right);
        } else {
            lines.append(b);
        }
    }
    return lines;
}

TEST(Polish, NetworkNoticeBreaksBetweenPhrasesCentredOnItsPage)
{
    WindowFixture f;
    MainWindow& w = f.make();
    auto* tabs = f.w<QTabWidget>(ui::SSTab2);
    tabs->setCurrentIndex(1);
    QApplication::processEvents();
    auto* notice = f.w<QLabel>(ui::Label36);
    ASSERT_TRUE(notice && notice->isVisible());
    EXPECT_EQ(notice->text(), "网络部分正在改进中 下一个版本会启用这个功能 敬请期待！");

    const QImage img = notice->grab().toImage();
    const QList<Band> lines = redBands(img);
    ASSERT_GE(lines.size(), 2);
    // Broken inside "功能", the first line would be the long one; broken at the blanks, the
    // first phrase stands alone and is the shorter line.
    EXPECT_LT(lines[0].right - lines[0].left, lines[1].right - lines[1].left);
    // Each line centred (within half a character: a full-width "！" has its ink at the left of
    // its cell), the block centred on the page.
    const double halfChar = QFontMetrics(notice->font()).horizontalAdvance(QStringLiteral("功")) / 2.0;
    for (const Band& l : lines)
        EXPECT_NEAR((l.left + l.right) / 2.0, img.width() / 2.0, halfChar);
    const QWidget* page = notice->parentWidget();
    const double inkMiddle = (lines.first().top + lines.last().bottom) / 2.0 + notice->y();
    EXPECT_NEAR(inkMiddle, page->height() / 2.0, 8.0);
    (void)w;
}

TEST(Polish, MessageBoxesAreWideEnoughForTheirTitles)
{
    QtDialogs dialogs;
    int width = -1;
    // Looks for the box once it is up, notes its width and closes it; never waits for a user.
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            width = box->width();
            box->accept();
            probe.stop();
        }
    });
    probe.start();
    QTimer::singleShot(3000, [] {
        if (QWidget* w = QApplication::activeModalWidget())
            w->close();
    });
    dialogs.message(boxes::portClosedText(), boxes::portClosedTitle(), IDialogs::Icon::Exclamation);
    EXPECT_GE(width, QtDialogs::kMinimumBoxWidth);
}

}  // namespace
