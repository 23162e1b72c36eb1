#pragma once
#include <QPointer>
#include <QPlainTextEdit>

#include "console/console.h"

namespace wn {

// A log on a multi-line text box: appends at the end in place and keeps the caret and the
// view at the end.
class LogView : public QObject, public ILog {
    Q_OBJECT
public:
    explicit LogView(QPlainTextEdit* edit, QObject* parent = nullptr);
    void append(const QString& text) override;
    void clear() override;
    QString text() const;
    QPlainTextEdit* edit() const { return edit_; }

private:
    QPointer<QPlainTextEdit> edit_;
};

}  // namespace wn
