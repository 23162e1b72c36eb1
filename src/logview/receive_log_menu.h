#pragma once
// A receive log's menu beyond the text box's own entries: find, copy as hex, save to a file,
// capture what arrives to a file (raw or stamped text), time stamps and the hex view, with those
// options remembered. One for the serial receive log and one for the network log.
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "core/receive_pipeline.h"
#include "session/capture.h"
#include "widgets/setting_bindings.h"

class QAction;
class QMenu;

namespace wn {

class IDialogs;
class IFileDialogs;
class LogView;
class RememberedSettings;

class ReceiveLogMenu : public QObject {
    Q_OBJECT
public:
    // Connects a tap on every arrival's raw bytes, living as long as `receiver`.
    using Tap = std::function<QMetaObject::Connection(QObject* receiver, std::function<void(const QByteArray&)>)>;
    struct Setup {
        LogView& log;
        IReceiveDisplay& display;
        Tap tap;
        IDialogs& dialogs;
        IFileDialogs& files;
        QString names;  // prefix of the actions' object names ("" or "Net")
        QString keys;  // prefix of the remembered options' keys (keys::kSerialReceiveLog, kNetReceiveLog)
    };
    ReceiveLogMenu(const Setup& setup, QObject* parent);
    ~ReceiveLogMenu() override;

    // The text box's own entries followed by these. The caller owns it.
    QMenu* menu() const;
    CaptureFile& capture() { return capture_; }
    QAction* saveAction() const { return save_; }
    const SettingBindings& bindings() const { return bindings_; }
    void restore(const RememberedSettings& settings);
    void save(RememberedSettings& settings) const;
    // A display option of another part (answer times), shown after the log's own.
    void addOption(QAction* option) { options_.append(option); }

signals:
    // An option the user changed (to be remembered).
    void optionChanged();

private:
    void toggleCapture();
    void stopCapture();
    void saveLog();

    Setup setup_;
    QAction* save_ = nullptr;
    QAction* startCapture_ = nullptr;
    QAction* captureStamped_ = nullptr;
    QAction* timeStamps_ = nullptr;
    QAction* hexView_ = nullptr;
    QList<QAction*> options_;
    CaptureFile capture_;
    QMetaObject::Connection captureTap_;
    SettingBindings bindings_;
};

// A suggested file name: `what`, the date and time, and the extension.
QString timeStampedName(const QString& what, const QString& extension);

}  // namespace wn
