#pragma once
// The serial line's control from the serial frame's menu (Frame3, and the port box's menu
// beside "断开后自动重连"): DTR, RTS, whether opening the port changes them, the reset and
// download-mode sequences for the board's wiring, the break and the line format; the modem line indicators in the status bar while the port is open; the line
// end 文本发送 appends and "回车发送" in the send box's menu. Every choice is remembered; until
// the user chooses, the form behaves as it always did.
#include <QObject>
#include <QString>

#include "linectl/line_control.h"
#include "platform/serial_port.h"
#include "session/settings.h"
#include "views/view_context.h"

class QAction;
class QActionGroup;
class QLabel;
class QMenu;

namespace wn {

class LineControlView : public QObject {
    Q_OBJECT
public:
    LineControlView(const ViewContext& context, ISerialPort& port);

    LineControl& lineControl() { return *control_; }
    // The entries of the serial frame's menu (also offered in the port box's).
    QMenu* menu() const { return menu_; }

    // The line end 文本发送 appends, by its menu key: "none", "cr", "lf" or "crlf".
    static QString lineEndBytes(const QString& key);
    // How long the status bar says why a sequence could not run.
    static constexpr int kRefusalNoticeMs = 8000;

private:
    void buildMenu();
    void buildSendBoxMenu();
    void buildIndicators();
    void restore();
    void remember(const QString& key, const QString& value);
    void applyFormat();
    void refreshActions();
    void showModemLines(const ModemLines& lines);
    void runOrTell(bool started, LineControl::Action action);
    bool eventFilter(QObject* watched, QEvent* event) override;

    const ViewContext& context_;
    ISerialPort& port_;
    LineControl* control_ = nullptr;
    QMenu* menu_ = nullptr;
    QAction* dtr_ = nullptr;
    QAction* rts_ = nullptr;
    QAction* reset_ = nullptr;
    QAction* download_ = nullptr;
    QAction* break_ = nullptr;
    QAction* keepLines_ = nullptr;
    QActionGroup* wiring_ = nullptr;
    QActionGroup* dataBits_ = nullptr;
    QActionGroup* parity_ = nullptr;
    QActionGroup* flow_ = nullptr;
    QActionGroup* lineEnd_ = nullptr;
    QAction* enterSends_ = nullptr;
    QList<QLabel*> indicators_;
    bool restoring_ = false;
    RememberedSettings::Baseline written_;  // the choices as this window read or last wrote them
};

}  // namespace wn
