/*
 * Lets the box supply its own text for copies and drags of the selection.
 */
#include "form/text_box.h"

#include <QMimeData>

namespace wn {

QMimeData* TextBox::createMimeDataFromSelection() const
{
    if (!selectionText_)
        return QPlainTextEdit::createMimeDataFromSelection();
    auto* mime = new QMimeData;
    mime->setText(selectionText_());
    return mime;
}

}  // namespace wn
