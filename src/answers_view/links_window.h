#pragma once
// "连接状态": the module's links as its answers tell them (AT+CIPSTATUS, CONNECT and CLOSED lines,
// "+IPD" data and confirmed sends), one row a link. Made on first use; reads nothing while closed.
#include <QWidget>
#include <functional>

#include "answers/module_answers.h"

class QLabel;
class QTableWidget;

namespace wn {

class Console;

class LinksWindow : public QWidget {
    Q_OBJECT
public:
    LinksWindow(Console& console, std::function<qint64()> clock, QWidget* parent = nullptr);

    ModuleAnswers& answers() { return answers_; }
    void take(const QByteArray& bytes);
    QTableWidget* table() const { return table_; }

signals:
    void shownChanged(bool shown);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();

    Console& console_;
    std::function<qint64()> clock_;
    ModuleAnswers answers_;
    QTableWidget* table_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace wn
