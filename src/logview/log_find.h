#pragma once
// Finding text in a log, and copying a selection of the receive log as the bytes it came as.
#include <QAction>
#include <QDialog>
#include <QPointer>
#include <QTextCursor>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTextDocument;

namespace wn {

// Whether the character at a position of a log's box is a fold: a row break inside one line.
using FoldTest = std::function<bool(int position)>;

// The next match of `needle` after `from` (before it when `backward`), wrapping round the
// document's end; a null cursor when there is none. `wrapped` tells whether it wrapped. With
// `isFold`, a match may run across the folds of a line (never across a line's end).
QTextCursor findInLog(const QTextDocument* doc, const QTextCursor& from, const QString& needle, bool backward,
                      bool caseSensitive, bool* wrapped = nullptr, const FoldTest& isFold = {});

// A selection of the log as hex pairs of the bytes on the wire ("41 54 0D 0A"): code page 936,
// every line break as CR LF (the module's line end).
QString selectionAsHex(const QString& selected);

// The small find window of a log: the text to find, next and previous, case, wrapping round.
// Opened by Ctrl+F on the log or its menu; the log keeps its place and size on the form.
class LogFind : public QObject {
    Q_OBJECT
public:
    explicit LogFind(QPlainTextEdit* edit, QObject* parent = nullptr);

    QAction* findAction() const { return findAction_; }
    // Shows the window with the log's selection (when it is one row) as the text to find.
    void open();
    // True when a match was selected.
    bool findNext(bool backward = false);
    QDialog* window() const { return window_; }
    // The log's folds, so that a match may run across them.
    void setFoldTest(FoldTest isFold) { isFold_ = std::move(isFold); }

signals:
    // A match was selected and scrolled into view: the log holds still while it is read.
    void hitShown();

private:
    void build();

    QPointer<QPlainTextEdit> edit_;
    QAction* findAction_ = nullptr;
    QAction* nextAction_ = nullptr;
    QAction* previousAction_ = nullptr;
    QPointer<QDialog> window_;
    QLineEdit* text_ = nullptr;
    QCheckBox* caseSensitive_ = nullptr;
    QLabel* status_ = nullptr;
    FoldTest isFold_;
};

// "复制为十六进制" for the receive log: the selection's bytes as hex pairs on the clipboard;
// off while nothing is selected. `selected` gives the selection's text (the box's own selection
// when unset).
QAction* makeCopyHexAction(QPlainTextEdit* edit, QObject* parent, std::function<QString()> selected = {});

}  // namespace wn
