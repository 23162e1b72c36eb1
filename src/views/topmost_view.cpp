#include "views/topmost_view.h"

#include <QEvent>
#include <QMenu>
#include <QSettings>
#include <QWidget>
#include <QWindow>

#include "session/setting_keys.h"
#include "session/settings.h"

namespace wn {

namespace {
// Activations this soon after stepping back come from the step itself, not from the user.
constexpr qint64 kReleaseGraceMs = 1500;
}  // namespace

TopmostView::TopmostView(QWidget& window, QList<QWidget*> menuOn, QSettings* settings)
    : QObject(&window), window_(window), settings_(settings)
{
    action_ = new QAction(QStringLiteral("窗口总在最前"), this);
    action_->setObjectName(QStringLiteral("Topmost"));
    action_->setCheckable(true);
    bool on = true;
    if (settings_) {
        RememberedSettings r(*settings_);
        on = r.flag(keys::kTopmost).value_or(true);
        r.setBaseline(&written_, true);
        r.setFlag(keys::kTopmost, on);
    }
    action_->setChecked(on);
    connect(action_, &QAction::toggled, this, [this](bool checked) {
        released_ = false;
        setTopmost(checked);
        if (settings_) {
            RememberedSettings r(*settings_);
            r.setBaseline(&written_);
            r.setFlag(keys::kTopmost, checked);
            r.sync();
        }
    });
    for (QWidget* w : menuOn) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this, [this, w](const QPoint& pos) {
            QMenu menu;
            menu.addAction(action_);
            menu.exec(w->mapToGlobal(pos));
        });
    }
    window.installEventFilter(this);
}

void TopmostView::apply()
{
    setTopmost(wanted() && !released_);
}

void TopmostView::setTopmost(bool on)
{
    if (window_.windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on)
        return;
    // A window the system has already made is told the new flag as it is: changing a widget's
    // window flags would make its window again (hidden and shown: a flicker), and the windows of
    // its native children (the picture panel's) would not be made again with it.
    if (QWindow* handle = window_.windowHandle(); handle && window_.testAttribute(Qt::WA_WState_Created)) {
        const Qt::WindowFlags flags =
            on ? window_.windowFlags() | Qt::WindowStaysOnTopHint : window_.windowFlags() & ~Qt::WindowStaysOnTopHint;
        window_.overrideWindowFlags(flags);
        handle->setFlags(flags);
        return;
    }
    const bool visible = window_.isVisible();
    window_.setWindowFlag(Qt::WindowStaysOnTopHint, on);
    // Changing a window's flags hides it.
    if (visible)
        window_.show();
}

void TopmostView::releaseForLink()
{
    if (!wanted())
        return;
    released_ = true;
    sinceRelease_.start();
    setTopmost(false);
}

bool TopmostView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &window_ && released_ && event->type() == QEvent::WindowActivate
        && sinceRelease_.elapsed() > kReleaseGraceMs) {
        released_ = false;
        setTopmost(wanted());
    }
    return false;
}

}  // namespace wn
