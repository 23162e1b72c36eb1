#pragma once
// The console's everyday extras around the specified form, as pieces each with its own
// remembered settings: the port box (live list, typed path, reconnect), the logs' menus (save,
// capture, time stamps, hex view) and the send history. This owner builds them, remembers the
// command pages' fields and the window's place, and saves everything when the window closes.
// Wiring only; the logic lives in session/ and serial/.
#include <QHash>
#include <QObject>
#include <QTimer>
#include <QVariant>

#include "form/form.h"
#include "session/settings.h"
#include "views/log_menus.h"
#include "views/port_box.h"
#include "views/send_history_view.h"
#include "views/session_context.h"

class QMenu;

namespace wn {

class SessionView : public QObject {
    Q_OBJECT
public:
    explicit SessionView(const SessionContext& context);
    ~SessionView() override;

    PortBox& portBox() { return *portBox_; }
    LogMenus& logMenus() { return *logMenus_; }
    SendHistoryView& sendHistory() { return *sendHistory_; }

    // The menu the named control shows on a right click: its own entries (Copy, Select All, …)
    // followed by the console's. The caller owns it. Text24, Text25, Text23, Combo1 or Combo2.
    QMenu* contextMenu(form::Name<QWidget> control);

    SendHistory& history() { return sendHistory_->history(); }
    CaptureFile& capture() { return logMenus_->capture(); }
    Reconnector* reconnector() const { return portBox_->reconnector(); }
    QString portTextForOpen() const { return portBox_->portTextForOpen(); }

    // Remembered settings: read into the form before the window shows; the port choice once
    // the port list is filled.
    void restore();
    void restorePortChoice();
    void save();

    // After the user's input (a key, a click, the wheel, the window moved) the settings are
    // written within this long, so even a kill that cannot be caught loses at most the last
    // moment; inputs in between make one write.
    static constexpr int kSaveAfterInputMs = 1000;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SessionContext context_;
    QTimer saveSoon_;
    // What this window last took from or wrote to the settings, key by key.
    QHash<QString, QVariant> written_;
    void writeAll(RememberedSettings& r);
    bool toldUnwritable_ = false;
    PortBox* portBox_ = nullptr;
    LogMenus* logMenus_ = nullptr;
    SendHistoryView* sendHistory_ = nullptr;
};

// Builds the session's pieces, parented to the context's owner.
SessionView* installSession(const SessionContext& context);

}  // namespace wn
