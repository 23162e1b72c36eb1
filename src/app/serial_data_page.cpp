/*
 * Builds the serial data page as two text edits, Text24 in Frame32 and Text25 in Frame33; wiring
 * the page does nothing.
 */
#include <QPlainTextEdit>

#include "app/main_window.h"

namespace wn {

void buildSerialDataPage(form::Form& form)
{
    using form::Kind;
    form.build({
        {Kind::TextEdit, "Text24", "Frame32", "", 240, 360, 5295, 5655},
        {Kind::TextEdit, "Text25", "Frame33", "", 240, 360, 5295, 6375},
    });
}

void wireSerialDataPage(MainWindow&) {}

}  // namespace wn
