#pragma once
#include <QPlainTextEdit>
#include <functional>

namespace wn {

// The form's multi-line text box. A box whose rows on screen are not the text they stand for (a
// log folds long lines into rows) says what a copy of its selection carries.
class TextBox : public QPlainTextEdit {
    Q_OBJECT
public:
    using QPlainTextEdit::QPlainTextEdit;

    // The text that copying, dragging and the mouse selection carry of the current selection;
    // unset, the selection as shown.
    void setSelectionText(std::function<QString()> text) { selectionText_ = std::move(text); }

protected:
    QMimeData* createMimeDataFromSelection() const override;

private:
    std::function<QString()> selectionText_;
};

}  // namespace wn
