#pragma once
// The views of the module's answers, wired to the window: the "网络扫描" and "连接状态" windows in
// the command pages' context menu (a menu "SSTab1/more"), and the receive log's tooltips that
// explain error and status lines.
//
// One narrow point reads the receive road: the console's one receive tap (every arrival's raw
// bytes as read and counted), connected only while one of the windows is shown. Closed, they cost
// nothing: no connection, no parsing, no timer.
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QPlainTextEdit;
class QWidget;

namespace wn {

class Console;
class IFileDialogs;
class LinksWindow;
class NetSession;
class ScanWindow;

namespace form {
class Form;
}

struct AnswerViewsContext {
    QWidget& window;  // the main window: parent of the menu and the windows
    form::Form& form;
    Console& console;
    IFileDialogs* files = nullptr;  // none: the desktop's file dialog
    std::function<qint64()> clock;  // none: the wall clock
};

class AnswerViews : public QObject {
    Q_OBJECT
public:
    explicit AnswerViews(AnswerViewsContext context);
    ~AnswerViews() override;

    ScanWindow* scanWindow();  // made and shown
    LinksWindow* linksWindow();  // made and shown
    // The network page's session, once there is one (the link table shows its peers).
    void setNetSession(NetSession* session);

private:
    template <class W> void feedWhileShown(W* w);

    AnswerViewsContext context_;
    std::unique_ptr<IFileDialogs> ownFiles_;
    QPointer<ScanWindow> scan_;
    QPointer<LinksWindow> links_;
    QPointer<NetSession> session_;
};

AnswerViews* installAnswerViews(AnswerViewsContext context);

// Tooltips over the lines of a log: an error or status line the module sends shows what it
// means and what to try. Installed on the receive log; looks up only the line under the pointer.
void installAnswerTips(QPlainTextEdit* log);

}  // namespace wn
