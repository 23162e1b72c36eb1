#pragma once
// What the script tests share: a script that must parse, and tables of texts the parser must
// refuse, each naming its line, its column and what is wrong.
#include <gtest/gtest.h>

#include <QList>

#include "script/script.h"

namespace wn::test {

inline Script parseOk(const QByteArray& text, const ScriptValues& values = {})
{
    Script s;
    ScriptError e;
    EXPECT_TRUE(parseScript(text, values, &s, &e)) << e.toString().toStdString();
    return s;
}

struct ParseRefusal {
    const char* name;
    QByteArray text;
    int line;
    int column;  // -1: any
    const char* says;  // a part of the message
};

// Each text is refused naming its line, column and fault, and leaves no step to run.
inline void expectRefusals(const QList<ParseRefusal>& cases)
{
    for (const ParseRefusal& c : cases) {
        SCOPED_TRACE(c.name);
        Script s;
        ScriptError e;
        EXPECT_FALSE(parseScript(c.text, {}, &s, &e));
        EXPECT_EQ(e.line, c.line) << e.toString().toStdString();
        if (c.column >= 0) {
            EXPECT_EQ(e.column, c.column) << e.toString().toStdString();
        }
        EXPECT_TRUE(e.message.contains(QString::fromUtf8(c.says))) << e.toString().toStdString();
        EXPECT_TRUE(s.steps.isEmpty());
    }
}

}  // namespace wn::test
