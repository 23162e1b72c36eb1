// What the user sees of the two logs on a shown window: the newest line on screen after every
// step, every line reachable by scrolling, and nothing typed into them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextBlock>

#include "form/names.h"
#include "logview/log_view.h"
#include "platform/code_page.h"
#include "views/session_view.h"
#include "window_fixture.h"

using namespace wn;
using namespace wn::test;

namespace {

// The rectangle of the row that holds document position `pos`, in viewport pixels.
QRect rowRect(QPlainTextEdit* edit, int pos)
{
    QTextCursor c(edit->document());
    c.setPosition(pos);
    return edit->cursorRect(c);
}

// The text of the row drawn at `point` of the viewport.
QString rowTextAt(QPlainTextEdit* edit, const QPoint& point)
{
    const QTextCursor c = edit->cursorForPosition(point);
    const QString block = c.block().text();
    const int row = int(block.left(c.positionInBlock()).count(QChar(QChar::LineSeparator)));
    return block.section(QChar(QChar::LineSeparator), row, row);
}

// After a step: the view is at its end, the row of the last character is wholly inside the
// viewport (not under the horizontal scroll bar), the scroll range counts every row, and from
// the top the first row shows.
void expectEndOnScreen(QPlainTextEdit* edit, const QString& lastRow, const char* where)
{
    QCoreApplication::processEvents();
    QScrollBar* bar = edit->verticalScrollBar();
    QTextDocument* doc = edit->document();
    const QString all = doc->toPlainText().replace(QChar(QChar::LineSeparator), QLatin1Char('\n'));
    const int rows = int(all.count(QLatin1Char('\n'))) + 1;
    EXPECT_EQ(doc->lineCount(), rows) << where;
    EXPECT_EQ(bar->value(), bar->maximum()) << where;
    EXPECT_GE(bar->maximum() + bar->pageStep(), rows) << where;
    const QRect view = edit->viewport()->rect();
    const int last = doc->characterCount() - 1;
    const QRect end = rowRect(edit, last);
    EXPECT_TRUE(view.contains(end)) << where << ": end row " << end.y() << ".." << end.bottom() << " of "
                                    << view.height();
    // The row with the newest text (the one before the end when the text ends in a line break).
    const int textRowPos = all.endsWith(QLatin1Char('\n')) ? last - 1 : last;
    const QRect text = rowRect(edit, textRowPos);
    EXPECT_TRUE(view.contains(text)) << where;
    EXPECT_EQ(rowTextAt(edit, text.center()), lastRow) << where;
    // Scrolling reaches the top row too.
    bar->setValue(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.contains(rowRect(edit, 0))) << where;
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.contains(rowRect(edit, last))) << where;
}

// The log's view as the screen shows it (the window's backing store), in the format of a grab,
// with `mask` (viewport pixels a widget over the view covers, such as the marker) blanked out.
QImage onScreen(QPlainTextEdit* edit, const QRect& mask = {})
{
    QWidget* view = edit->viewport();
    QWidget* top = view->window();
    const QPoint at = view->mapTo(top, QPoint(0, 0));
    QImage shown = top->screen()->grabWindow(top->winId(), at.x(), at.y(), view->width(), view->height()).toImage();
    shown = shown.convertToFormat(QImage::Format_RGB32);
    QPainter(&shown).fillRect(mask, Qt::black);
    return shown;
}

// The same view painted afresh, whole.
QImage repainted(QPlainTextEdit* edit, const QRect& mask = {})
{
    QImage fresh = edit->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QPainter(&fresh).fillRect(mask, Qt::black);
    return fresh;
}

struct ShownWindow : WindowFixture {
    ShownWindow()
    {
        make();
        openPort();
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The logs live on the data page, which is the first one.
        QCoreApplication::processEvents();
    }
    QPlainTextEdit* receiveEdit() { return w<QPlainTextEdit>(ui::Text25); }
    QPlainTextEdit* sendEdit() { return w<QPlainTextEdit>(ui::Text24); }
    void receive(const QString& text)
    {
        port.receive(text.toUtf8());  // ASCII only here: the same bytes in GBK
        window->receiveLog()->flush();
    }
};

}  // namespace

// Arrivals of every size into the receive log's last paragraph (16 lines a paragraph): one line
// per step, 31 lines a step, and a line whose end comes in a step of its own.
TEST(LogOnScreen, NewestReceivedLineAlwaysShows)
{
    struct Case {
        const char* name;
        QList<int> linesPerStep;
        bool splitLineEnds;
    };
    for (const Case& c :
         {Case{"one line a step", QList<int>(40, 1), false}, Case{"31 lines a step", {31, 31, 31, 1, 31}, false},
          Case{"line end apart", QList<int>(35, 1), true}, Case{"mixed", {1, 31, 2, 30, 64, 1, 1, 33}, false}}) {
        ShownWindow f;
        int n = 0;
        for (int lines : c.linesPerStep) {
            QString step;
            for (int i = 0; i < lines; ++i)
                step += QStringLiteral("line %1\r\n").arg(++n, 2, 10, QLatin1Char('0'));
            if (c.splitLineEnds) {
                step.chop(2);
                f.receive(step);
                expectEndOnScreen(f.receiveEdit(), QStringLiteral("line %1").arg(n, 2, 10, QLatin1Char('0')), c.name);
                step = QStringLiteral("\r\n");
            }
            f.receive(step);
            expectEndOnScreen(f.receiveEdit(), QStringLiteral("line %1").arg(n, 2, 10, QLatin1Char('0')), c.name);
            if (::testing::Test::HasFailure())
                FAIL() << c.name << " after line " << n;
        }
    }
}

// The send log has the same machinery: every command sent shows, however many.
TEST(LogOnScreen, NewestSentLineAlwaysShows)
{
    ShownWindow f;
    for (int i = 1; i <= 70; ++i) {
        ASSERT_TRUE(f.window->console().SendCommandLine(QStringLiteral("AT+N=%1").arg(i)));
        expectEndOnScreen(f.sendEdit(), QStringLiteral("AT+N=%1").arg(i), "send log");
        if (::testing::Test::HasFailure())
            FAIL() << "after send " << i;
    }
}

// A log is a record: keys that would edit it change nothing; selecting and copying still work.
TEST(LogOnScreen, TypingIntoALogChangesNothing)
{
    ShownWindow f;
    f.receive(QStringLiteral("OK\r\nready\r\n"));
    ASSERT_TRUE(f.window->console().SendCommandLine(QStringLiteral("AT")));
    for (QPlainTextEdit* edit : {f.receiveEdit(), f.sendEdit()}) {
        const QString before = edit->toPlainText();
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        EXPECT_FALSE(edit->textCursor().selectedText().isEmpty()) << edit->objectName().toStdString();
        QTest::keyClick(edit, Qt::Key_X);
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);  // cut
        QApplication::clipboard()->setText(QStringLiteral("pasted"));
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClicks(edit, QStringLiteral("typed"));
        EXPECT_EQ(edit->toPlainText(), before) << edit->objectName().toStdString();
        // Copy still works, and the program still appends.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text().replace(QChar(QChar::LineSeparator), QLatin1Char('\n')),
                  QString(before).replace(QChar(QChar::LineSeparator), QLatin1Char('\n')));
    }
    f.receive(QStringLiteral("more\r\n"));
    EXPECT_TRUE(f.window->receiveLog()->text().endsWith(QStringLiteral("more\n")));
}

TEST(LogOnScreen, FindNextPreviousCaseAndWrap)
{
    ShownWindow f;
    f.receive(QStringLiteral("+CWLAP:(3,\"Lab\")\r\nOK\r\n+CWLAP:(4,\"lab-2\")\r\nOK\r\nERROR\r\n"));
    QPlainTextEdit* edit = f.receiveEdit();
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_F, Qt::ControlModifier);  // Ctrl+F on the log opens its find window
    LogFind* find = f.window->receiveLog()->find();
    ASSERT_TRUE(find->window() && find->window()->isVisible());
    auto* text = find->window()->findChild<QLineEdit*>("FindText");
    auto* caseBox = find->window()->findChild<QCheckBox*>("FindCase");
    auto* next = find->window()->findChild<QPushButton*>("FindNext");
    auto* previous = find->window()->findChild<QPushButton*>("FindPrevious");
    auto* status = find->window()->findChild<QLabel*>("FindStatus");
    edit->moveCursor(QTextCursor::Start);
    text->setText("lab");
    auto selectedAt = [&] { return edit->textCursor().selectionStart(); };
    const QString all = edit->toPlainText();
    const int first = int(all.indexOf("Lab")), second = int(all.indexOf("lab"));
    next->click();
    EXPECT_EQ(selectedAt(), first);
    next->click();
    EXPECT_EQ(selectedAt(), second);
    next->click();  // round the end
    EXPECT_EQ(selectedAt(), first);
    EXPECT_FALSE(status->text().isEmpty());
    previous->click();  // back round the start
    EXPECT_EQ(selectedAt(), second);
    caseBox->setChecked(true);
    next->click();
    EXPECT_EQ(selectedAt(), second);  // "Lab" no longer matches: only itself again
    text->setText("nothing like it");
    next->click();
    EXPECT_EQ(status->text(), QStringLiteral("未找到"));
    // The form is unchanged: the log keeps its place and size.
    EXPECT_EQ(edit->parentWidget()->objectName(), QStringLiteral("Frame33"));
}

TEST(LogOnScreen, CopyAsHexGivesTheBytesOfTheSelection)
{
    EXPECT_EQ(selectionAsHex(QStringLiteral("AT")), QStringLiteral("41 54"));
    EXPECT_EQ(selectionAsHex(QStringLiteral("OK") + QChar(QChar::LineSeparator) + QStringLiteral("中")),
              QStringLiteral("4F 4B 0D 0A D6 D0"));
    EXPECT_EQ(selectionAsHex(QStringLiteral("a") + QChar(QChar::ParagraphSeparator) + QStringLiteral("b")),
              QStringLiteral("61 0D 0A 62"));
    ShownWindow f;
    f.port.receive(QByteArray("OK\r\n\xD6\xD0\xCE\xC4\r\n"));
    f.window->receiveLog()->flush();
    QPlainTextEdit* edit = f.receiveEdit();
    QAction* copyHex = f.window->receiveLog()->copyHexAction();
    edit->moveCursor(QTextCursor::Start);
    EXPECT_FALSE(copyHex->isEnabled());
    edit->selectAll();
    ASSERT_TRUE(copyHex->isEnabled());
    copyHex->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("4F 4B 0D 0A D6 D0 CE C4 0D 0A"));
}

// A line wider than the log folds at the view's width: nothing of it lies right of the view, and
// the line stays whole for copying (as text and as hex) and for find, which runs across its folds
// but never across the end of a line.
TEST(LogOnScreen, LongLinesFoldAtTheViewAndStayWholeForCopyAndFind)
{
    ShownWindow f;
    QPlainTextEdit* edit = f.receiveEdit();
    LogView* log = f.window->receiveLog();
    QString longLine;
    for (int i = 0; i < 100; ++i)
        longLine += QStringLiteral("Ab%1,").arg(i, 3, 10, QLatin1Char('0'));
    // Chinese characters are wider: their rows hold fewer.
    const QString chinese = QStringLiteral("中文数据，").repeated(30);
    f.receive(longLine + QStringLiteral("\r\nzzb\r\ncdd\r\n"));
    f.port.receive(encodeText(chinese + QStringLiteral("\r\n")));
    log->flush();
    const QString whole = longLine + QStringLiteral("\nzzb\ncdd\n") + chinese + QStringLiteral("\n");
    EXPECT_EQ(log->text(), whole);

    QStringList rows;
    for (QTextBlock b = edit->document()->firstBlock(); b.isValid(); b = b.next())
        rows += b.text().split(QChar(QChar::LineSeparator));
    const qsizetype zzb = rows.indexOf(QStringLiteral("zzb"));
    ASSERT_GE(zzb, 2);  // the long line took more than one row
    EXPECT_EQ(rows.mid(0, zzb).join(QString()), longLine);
    EXPECT_EQ(rows.mid(zzb + 2, rows.size() - zzb - 3).join(QString()), chinese);
    EXPECT_GE(rows.size() - zzb - 3, 3);
    // Nothing lies right of the view: every row fits, Chinese ones too.
    QCoreApplication::processEvents();
    edit->verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(edit->horizontalScrollBar()->maximum(), 0);
    const int firstFold = int(rows.first().size());
    EXPECT_LE(rowRect(edit, firstFold).right(), edit->viewport()->width());

    edit->selectAll();
    edit->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), whole);
    log->copyHexAction()->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), selectionAsHex(whole));

    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(log->find()->window());
    auto* text = log->find()->window()->findChild<QLineEdit*>("FindText");
    auto* next = log->find()->window()->findChild<QPushButton*>("FindNext");
    auto* previous = log->find()->window()->findChild<QPushButton*>("FindPrevious");
    auto* status = log->find()->window()->findChild<QLabel*>("FindStatus");
    // Across the first fold, in other case.
    const QString acrossFold = longLine.mid(firstFold - 4, 8);
    for (QPushButton* button : {next, previous}) {
        edit->moveCursor(QTextCursor::Start);
        text->setText(acrossFold.toLower());
        button->click();
        EXPECT_EQ(log->selectedText(), acrossFold);
        EXPECT_EQ(edit->textCursor().selectionStart(), firstFold - 4);
    }
    text->setText(QStringLiteral("bc"));  // "b" ends a line, "c" starts the next
    next->click();
    EXPECT_EQ(status->text(), QStringLiteral("未找到"));

    // What comes while the user looks at the other data page folds the same: back on this page,
    // nothing lies right of the view.
    auto* tabs = f.w<QTabWidget>(ui::SSTab2);
    tabs->setCurrentIndex(1);
    QCoreApplication::processEvents();
    ASSERT_FALSE(edit->isVisible());
    f.receive(longLine + QStringLiteral("\r\n"));
    tabs->setCurrentIndex(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(edit->horizontalScrollBar()->maximum(), 0);
    EXPECT_TRUE(log->text().endsWith(longLine + QStringLiteral("\n")));
}

// The hex view's text column stays beside the pairs, inside the log's width, and a Chinese
// character shows as itself there.
TEST(LogOnScreen, HexLinesFitTheLog)
{
    ShownWindow f;
    SessionView* session = f.window->session();
    QAction* hex = nullptr;
    for (QAction* a : session->findChildren<QAction*>())
        if (a->objectName() == QLatin1String("HexView"))
            hex = a;
    ASSERT_TRUE(hex);
    hex->setChecked(true);
    f.port.receive(QByteArray("\xD6\xD0\xCE\xC4 AT version:1.0 OK\r\n").repeated(3));
    f.window->receiveLog()->flush();
    QPlainTextEdit* edit = f.receiveEdit();
    QCoreApplication::processEvents();
    EXPECT_FALSE(edit->toPlainText().startsWith(QLatin1Char('\n')));  // no blank line first
    EXPECT_TRUE(edit->toPlainText().contains(QStringLiteral("中文"))) << edit->toPlainText().toStdString();
    edit->verticalScrollBar()->setValue(0);
    edit->horizontalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    QTextCursor rowEnd(edit->document());
    rowEnd.movePosition(QTextCursor::EndOfLine);
    EXPECT_LE(edit->cursorRect(rowEnd).right(), edit->viewport()->width()) << rowEnd.block().text().toStdString();
    EXPECT_EQ(edit->horizontalScrollBar()->maximum(), 0);
    // Fitting the log, no hex line is folded: a row on screen is a line of the log.
    EXPECT_EQ(edit->document()->lineCount(), f.window->receiveLog()->text().count(QLatin1Char('\n')) + 1);
}

// Scroll lock: a user reading history (scrolled up, or at a find hit) is not thrown to the bottom
// by arrivals; the view's pixels and its place stay, a marker says more came, and going back to
// the end (by the bar or the marker) follows the newest line again.
TEST(LogOnScreen, ScrolledUpViewHoldsStillAndFollowsAgainAtTheEnd)
{
    ShownWindow f;
    QPlainTextEdit* edit = f.receiveEdit();
    LogView* log = f.window->receiveLog();
    QScrollBar* bar = edit->verticalScrollBar();
    QString lines;
    for (int i = 1; i <= 120; ++i)
        lines += QStringLiteral("line %1\r\n").arg(i, 3, 10, QLatin1Char('0'));
    f.receive(lines);
    QCoreApplication::processEvents();
    ASSERT_GT(bar->maximum(), 40);
    ASSERT_EQ(bar->value(), bar->maximum());
    QWidget* marker = log->moreBelowMarker();
    ASSERT_NE(marker, nullptr);
    EXPECT_FALSE(marker->isVisible());

    // The user pages up twice, as the keys or the bar's trough do.
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    QCoreApplication::processEvents();
    const int held = bar->value();
    ASSERT_LT(held, bar->maximum());
    EXPECT_FALSE(log->following());
    const QImage before = edit->viewport()->grab().toImage();
    const QString topRow = rowTextAt(edit, QPoint(4, 4));

    const int oldMax = bar->maximum();
    for (int step = 0; step < 3; ++step) {
        QString more;
        for (int i = 0; i < 20; ++i)
            more += QStringLiteral("new %1 %2\r\n").arg(step).arg(i);
        f.receive(more);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(bar->value(), held) << "the view stayed where the user left it";
    EXPECT_EQ(bar->maximum(), oldMax + 60) << "the range counts the new rows";
    EXPECT_EQ(rowTextAt(edit, QPoint(4, 4)), topRow);
    EXPECT_EQ(edit->viewport()->grab().toImage(), before) << "not a pixel of the view moved";
    ASSERT_TRUE(marker->isVisible()) << "a marker says more arrived";
    // At the bottom of the view, inside it.
    const QRect viewRect = edit->viewport()->geometry();
    EXPECT_TRUE(viewRect.contains(marker->geometry())) << "marker inside the view";
    EXPECT_GT(marker->geometry().center().y(), viewRect.center().y()) << "in the lower half";
    EXPECT_TRUE(f.receiveLog().endsWith(QStringLiteral("new 2 19\n"))) << "nothing lost meanwhile";

    // Back to the end by the bar: following again, the marker gone, the next line in view.
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    QCoreApplication::processEvents();
    EXPECT_TRUE(log->following());
    EXPECT_FALSE(marker->isVisible());
    f.receive(QStringLiteral("after the end\r\n"));
    expectEndOnScreen(edit, QStringLiteral("after the end"), "following again");

    // A find hit high up holds the view as well; the marker takes the user back.
    edit->moveCursor(QTextCursor::Start);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_F, Qt::ControlModifier);
    LogFind* find = log->find();
    ASSERT_TRUE(find->window());
    find->window()->findChild<QLineEdit*>("FindText")->setText("line 010");
    ASSERT_TRUE(find->findNext());
    QCoreApplication::processEvents();
    const int atHit = bar->value();
    const QString hit = edit->textCursor().selectedText();
    EXPECT_EQ(hit, QStringLiteral("line 010"));
    f.receive(QStringLiteral("while reading the hit\r\n"));
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), atHit);
    EXPECT_EQ(edit->textCursor().selectedText(), hit) << "the hit stays selected";
    ASSERT_TRUE(marker->isVisible());
    QTest::mouseClick(marker, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(log->following());
    EXPECT_FALSE(marker->isVisible());
    expectEndOnScreen(edit, QStringLiteral("while reading the hit"), "after the marker");
    find->window()->close();
}

// Scroll lock at the line cap: the oldest lines go while the user reads history. The rows in
// view stay in view (the same pixels, the bar's value lower by the rows dropped); when the rows in
// view were themselves dropped, the view shows the oldest line kept with a notice saying so.
TEST(LogOnScreen, HeldViewKeepsItsRowsWhenTheCapDropsTheOldest)
{
    struct Case {
        const char* name;
        int topRow;  // the row the user scrolled to, from 0
        QString topAfter;
        bool notice;
    };
    // 200 lines of 9 characters; past 2,000 characters the oldest go up to the end of the line
    // that holds position 449 (the line break of the 50th): the first 50 lines.
    for (const Case& c : {Case{"rows in view kept", 99, QStringLiteral("line 100"), false},
                          Case{"rows in view dropped", 10, QStringLiteral("line 051"), true}}) {
        ShownWindow f;
        QPlainTextEdit* edit = f.receiveEdit();
        LogView* log = f.window->receiveLog();
        log->setCapacity(2000, 449);
        QScrollBar* bar = edit->verticalScrollBar();
        QString lines;
        for (int i = 1; i <= 200; ++i)
            lines += QStringLiteral("line %1\r\n").arg(i, 3, 10, QLatin1Char('0'));
        f.receive(lines);
        QCoreApplication::processEvents();
        bar->setSliderPosition(c.topRow);
        bar->triggerAction(QAbstractSlider::SliderMove);
        QCoreApplication::processEvents();
        ASSERT_FALSE(log->following()) << c.name;
        ASSERT_EQ(bar->value(), c.topRow) << c.name;
        const QImage before = edit->viewport()->grab().toImage();

        QString more;
        for (int i = 201; i <= 230; ++i)
            more += QStringLiteral("line %1\r\n").arg(i, 3, 10, QLatin1Char('0'));
        f.receive(more);
        QCoreApplication::processEvents();
        ASSERT_TRUE(f.receiveLog().startsWith(QStringLiteral("line 051\n"))) << c.name << ": the cap dropped 50";
        EXPECT_FALSE(log->following()) << c.name;
        EXPECT_EQ(rowTextAt(edit, QPoint(4, 4)), c.topAfter) << c.name;
        EXPECT_EQ(bar->value(), std::max(0, c.topRow - 50)) << c.name;
        EXPECT_EQ(bar->maximum() + bar->pageStep(), 180 + 1) << c.name << ": the range counts the rows kept";
        QWidget* notice = log->droppedNotice();
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(notice->isVisible(), c.notice) << c.name;
        if (!c.notice) {
            EXPECT_EQ(edit->viewport()->grab().toImage(), before) << c.name << ": not a pixel of the view moved";
        } else {
            EXPECT_TRUE(edit->viewport()->geometry().contains(notice->geometry())) << c.name;
            EXPECT_LT(notice->geometry().center().y(), edit->viewport()->geometry().center().y()) << c.name;
        }
        // Back to the end: following again, the notice gone.
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        QCoreApplication::processEvents();
        EXPECT_TRUE(log->following()) << c.name;
        EXPECT_FALSE(notice->isVisible()) << c.name;
        f.receive(QStringLiteral("after\r\n"));
        expectEndOnScreen(edit, QStringLiteral("after"), c.name);
    }
}

// The log repaints only what a step changed: what the screen shows after every step equals the
// view painted afresh, following the end (steps of one line and of more lines than the view
// holds) and held (the end far below the view, and the last paragraph partly in view).
TEST(LogOnScreen, ScreenEqualsAFreshPaintAfterEveryStep)
{
    struct Case {
        const char* name;
        int rowsUp;  // how far the user scrolled up before the steps; 0: following
    };
    for (const Case& c : {Case{"following", 0}, Case{"held far up", 60}, Case{"held a row up", 1}}) {
        ShownWindow f;
        QPlainTextEdit* edit = f.receiveEdit();
        LogView* log = f.window->receiveLog();
        QScrollBar* bar = edit->verticalScrollBar();
        int n = 0;
        auto lines = [&n](int count) {
            QString out;
            for (int i = 0; i < count; ++i)
                out += QStringLiteral("row %1 of the log\r\n").arg(++n, 4, 10, QLatin1Char('0'));
            return out;
        };
        f.receive(lines(100));
        QCoreApplication::processEvents();
        if (c.rowsUp > 0) {
            bar->setSliderPosition(bar->maximum() - c.rowsUp);
            bar->triggerAction(QAbstractSlider::SliderMove);
            QCoreApplication::processEvents();
            ASSERT_FALSE(log->following()) << c.name;
        }
        if (c.rowsUp == 1) {
            // The rows the steps go into start in view (the rest of the view's height).
            QTextCursor end(edit->document());
            end.movePosition(QTextCursor::End);
            ASSERT_LT(edit->cursorRect(end).top(), edit->viewport()->height()) << c.name;
        }
        for (int step : {1, 40, 2, 1, 17, 3}) {
            f.receive(lines(step));
            // Part of a line, then its end: a change inside the last row.
            f.receive(QStringLiteral("half "));
            QCoreApplication::processEvents();
            f.receive(QStringLiteral("a line\r\n"));
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            QWidget* marker = log->moreBelowMarker();
            const QRect mask =
                marker->isVisible() ? marker->geometry().translated(-edit->viewport()->geometry().topLeft()) : QRect();
            EXPECT_EQ(onScreen(edit, mask), repainted(edit, mask)) << c.name << " after " << n << " rows";
            if (::testing::Test::HasFailure())
                FAIL() << c.name;
        }
        EXPECT_EQ(log->following(), c.rowsUp == 0) << c.name;
        // Back at the end, the newest rows show as painted afresh.
        log->followAgain();
        f.receive(lines(2));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(onScreen(edit), repainted(edit)) << c.name << " at the end again";
    }
}
