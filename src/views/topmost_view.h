#pragma once
// The window stays above the others, as it always has; "窗口总在最前" in the status bar's menu
// turns that off and on, remembered. While the console opens a link it steps back, so the
// browser comes to the front, and takes its place again when the user comes back to it.
#include <QAction>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QVariant>

class QSettings;
class QWidget;

namespace wn {

class TopmostView : public QObject {
    Q_OBJECT
public:
    // `menuOn` get the context menu; `settings` may be null (nothing remembered).
    TopmostView(QWidget& window, QList<QWidget*> menuOn, QSettings* settings);

    QAction* action() const { return action_; }
    bool wanted() const { return action_->isChecked(); }
    // Applies the choice to the window (also before it is shown).
    void apply();
    // Steps back from topmost while a link opens; back when the window is activated again.
    void releaseForLink();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setTopmost(bool on);

    QWidget& window_;
    QSettings* settings_;
    QHash<QString, QVariant> written_;  // what this window read or wrote
    QAction* action_;
    bool released_ = false;
    QElapsedTimer sinceRelease_;
};

}  // namespace wn
