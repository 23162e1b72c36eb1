#pragma once
// The serial page's log menus beyond the text boxes' own entries: the send log's find and save,
// and the receive log's menu (find, copy as hex, save, capture, time stamps, hex view), with
// those options remembered between runs.
#include <QObject>
#include <memory>

#include "logview/receive_log_menu.h"
#include "session/capture.h"
#include "views/session_context.h"

class QAction;
class QMenu;

namespace wn {

class IFileDialogs;
class RememberedSettings;

class LogMenus : public QObject {
    Q_OBJECT
public:
    LogMenus(const SessionContext& context, QObject* parent);
    ~LogMenus() override;

    // The send log's (Text24) and the receive log's (Text25) menus. The caller owns them.
    QMenu* sendLogMenu() const;
    QMenu* receiveLogMenu() const;

    CaptureFile& capture() { return receive_->capture(); }
    ReceiveLogMenu& receiveMenu() { return *receive_; }

    void restore(const RememberedSettings& settings);
    void save(RememberedSettings& settings) const;

private:
    void saveSendLog();

    SessionContext context_;
    IFileDialogs* files_ = nullptr;
    std::unique_ptr<IFileDialogs> ownFiles_;
    QAction* saveSendLog_ = nullptr;
    ReceiveLogMenu* receive_ = nullptr;
};

}  // namespace wn
