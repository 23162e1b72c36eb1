// The logs cut a private connection of Qt's scroll area by its name; a Qt that renames it must
// turn this red, not quietly make every log slower.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QScrollBar>

#include "logview/log_view.h"
#include "logview/scroll_bars.h"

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
