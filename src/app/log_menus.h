#pragma once
// The logs' menus beyond the text boxes' own entries: find and copy as hex (the logs' own
// actions), saving either log to a file, capturing what arrives to a file, time stamps and the
// hex view of the receive log, and those options remembered between runs.
#include <QObject>
#include <memory>

#include "app/session_context.h"
#include "app/setting_bindings.h"
#include "session/capture.h"

class QAction;
class QMenu;

namespace wn {

class RememberedSettings;

class LogMenus : public QObject {
    Q_OBJECT
public:
    LogMenus(const SessionContext& context, QObject* parent);
    ~LogMenus() override;

    // The send log's (Text24) and the receive log's (Text25) menus. The caller owns them.
    QMenu* sendLogMenu() const;
    QMenu* receiveLogMenu() const;

    CaptureFile& capture() { return capture_; }

    void restore(const RememberedSettings& settings);
    void save(RememberedSettings& settings) const;

private:
    void wireReceiveOptions();
    void saveLog(LogView& log, const QString& what);
    void toggleCapture();
    void stopCapture();

    SessionContext context_;
    IFileDialogs* files_ = nullptr;
    std::unique_ptr<IFileDialogs> ownFiles_;
    QAction* saveSendLog_ = nullptr;
    QAction* saveReceiveLog_ = nullptr;
    QAction* startCapture_ = nullptr;
    QAction* captureStamped_ = nullptr;
    QAction* timeStamps_ = nullptr;
    QAction* hexView_ = nullptr;
    CaptureFile capture_;
    QMetaObject::Connection captureTap_;
    SettingBindings bindings_;
};

}  // namespace wn
