// The logs cut a private connection of Qt's scroll area by its name; a Qt that renames it must
// turn this red, not quietly make every log slower. Their bars paint only when the handle moves.
#include <gtest/gtest.h>

#include <QImage>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <functional>

#include "logview/log_view.h"
#include "logview/scroll_bars.h"
#include "widgets/quiet_scroll_bar.h"

using namespace wn;

TEST(LogScrollBars, TheRelayoutConnectionIsFoundAndCutByEveryLog)
{
    QPlainTextEdit plain;
    EXPECT_TRUE(keepScrollBarsFixed(plain)) << "this Qt has no _q_showOrHideScrollBars connection to cut";
    EXPECT_EQ(plain.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(plain.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    // A log's box has it cut already: nothing is left to find.
    QPlainTextEdit edit;
    LogView log(&edit);
    EXPECT_FALSE(keepScrollBarsFixed(edit));
}

namespace {

// The bar as the screen shows it (the window's backing store), and as it paints afresh.
QImage barOnScreen(QScrollBar* bar)
{
    QWidget* top = bar->window();
    const QPoint at = bar->mapTo(top, QPoint(0, 0));
    return top->screen()
        ->grabWindow(top->winId(), at.x(), at.y(), bar->width(), bar->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QImage barRepainted(QScrollBar* bar)
{
    return bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

struct PaintCount : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        paints += e->type() == QEvent::Paint;
        return false;
    }
};

}  // namespace

// A growing log changes its bar's range at every step while the handle stays at the bottom: the
// bar is not painted again then, yet whatever moves its handle (the range, the value, set by the
// log or by code) shows on screen as an ordinary paint would show it.
TEST(QuietScrollBar, PaintsWhenItsHandleMovesAndOnlyThen)
{
    QPlainTextEdit edit;
    quietVerticalScrollBar(edit);
    QScrollBar* bar = edit.verticalScrollBar();
    ASSERT_TRUE(qobject_cast<QuietScrollBar*>(bar));
    edit.resize(300, 200);
    QString text;
    for (int i = 0; i < 3000; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    edit.setPlainText(text);
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    PaintCount count;
    bar->installEventFilter(&count);
    const auto settle = [] {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    };
    bar->setValue(bar->maximum());
    settle();
    const QImage atEnd = barOnScreen(bar);
    EXPECT_EQ(atEnd, barRepainted(bar)) << "at the end";

    // As a log steps: lines added (the range grows), then the view taken to the end.
    const int before = count.paints;
    for (int step = 0; step < 5; ++step) {
        edit.appendPlainText(QStringLiteral("more\nmore"));
        bar->setValue(bar->maximum());
        settle();
    }
    EXPECT_EQ(count.paints, before) << "the handle stayed where it was";
    EXPECT_EQ(barOnScreen(bar), atEnd);

    struct Move {
        const char* what;
        std::function<void()> make;
    };
    const Move moves[] = {
        {"the value set by code, to the top", [&] { bar->setValue(0); }},
        {"to the middle", [&] { bar->setValue(bar->maximum() / 2); }},
        {"the text cut to a tenth (a longer handle)", [&] { edit.setPlainText(text.left(text.size() / 10)); }},
        {"a step of a page", [&] { bar->triggerAction(QAbstractSlider::SliderPageStepAdd); }},
        {"back to the end", [&] { bar->setValue(bar->maximum()); }},
    };
    QImage last = atEnd;
    for (const Move& m : moves) {
        m.make();
        settle();
        const QImage shown = barOnScreen(bar);
        EXPECT_NE(shown, last) << m.what << ": the handle moved on screen";
        EXPECT_EQ(shown, barRepainted(bar)) << m.what;
        last = shown;
    }
}
