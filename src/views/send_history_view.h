#pragma once
// The send box (Text23) beyond the form: the history of what was sent, stepped through with
// Ctrl+Up and Ctrl+Down and offered in the box's menu, and the box's fields remembered between
// runs with the history.
#include <QObject>

#include "session/send_history.h"
#include "views/session_context.h"
#include "widgets/setting_bindings.h"

class QMenu;
class QPlainTextEdit;

namespace wn {

class RememberedSettings;

class SendHistoryView : public QObject {
    Q_OBJECT
public:
    SendHistoryView(const SessionContext& context, QObject* parent);

    // The send box's menu: its own entries, the history as a submenu, and clearing it. The
    // caller owns it.
    QMenu* contextMenu();

    SendHistory& history() { return history_; }

    void restore(const RememberedSettings& settings);
    void save(RememberedSettings& settings) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SessionContext context_;
    QPlainTextEdit* box_ = nullptr;
    SendHistory history_;
    SettingBindings bindings_;
    bool settingHistoryText_ = false;
};

}  // namespace wn
