#include "views/session_view.h"
#include "form/names.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QStatusBar>
#include <QWidget>

#include "extras/docking.h"
#include "form/form.h"
#include "platform/desktop.h"
#include "session/setting_keys.h"
#include "session/settings.h"
#include "widgets/setting_bindings.h"

namespace wn {

namespace {

constexpr int kUnwritableNoticeMs = 15000;

// The fields, options and check boxes of the command pages (the first page holds only the
// port frame, remembered by the port box, and the network frame, which keeps its own settings),
// as found when restoring or saving, so a control a page gains later is remembered too.
SettingBindings pageFields(const form::Form& form)
{
    SettingBindings out;
    for (form::Name<QWidget> page : {ui::SSTab1_1, ui::SSTab1_2, ui::SSTab1_3, ui::SSTab1_4, ui::SSTab1_5}) {
        QWidget* p = form.widget(page);
        if (!p)
            continue;
        for (QWidget* c : p->findChildren<QWidget*>()) {
            const QString name = c->objectName();
            if (name.isEmpty() || RememberedSettings::isSecret(name))
                continue;
            const QString key = keys::pageField(name);
            if (auto* e = qobject_cast<QLineEdit*>(c)) {
                // A combo box's own edit line, or a masked box: not a field of its own.
                if (qobject_cast<QComboBox*>(c->parentWidget()) || e->echoMode() != QLineEdit::Normal)
                    continue;
                out.push_back({key, e, SettingBinding::Kind::Text});
            } else if (auto* combo = qobject_cast<QComboBox*>(c)) {
                out.push_back({key, combo, SettingBinding::Kind::Text});
            } else if (auto* option = qobject_cast<QRadioButton*>(c)) {
                out.push_back({key, static_cast<QAbstractButton*>(option), SettingBinding::Kind::Option});
            } else if (auto* check = qobject_cast<QCheckBox*>(c)) {
                out.push_back({key, static_cast<QAbstractButton*>(check), SettingBinding::Kind::Flag});
            }
        }
    }
    return out;
}

}  // namespace

SessionView* installSession(const SessionContext& context)
{
    auto* v = new SessionView(context);
    v->setObjectName(QStringLiteral("SessionView"));
    return v;
}

SessionView::SessionView(const SessionContext& context) : QObject(&context.view.owner), context_(context)
{
    portBox_ = new PortBox(context_, this);
    logMenus_ = new LogMenus(context_, this);
    sendHistory_ = new SendHistoryView(context_, this);
    context_.window.installEventFilter(this);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &SessionView::save);
    saveSoon_.setSingleShot(true);
    saveSoon_.setInterval(kSaveAfterInputMs);
    connect(&saveSoon_, &QTimer::timeout, this, &SessionView::save);
    if (context_.view.settings)
        qApp->installEventFilter(this);
}

SessionView::~SessionView() = default;

QMenu* SessionView::contextMenu(form::Name<QWidget> control)
{
    if (control == ui::Text24)
        return logMenus_->sendLogMenu();
    if (control == ui::Text25)
        return logMenus_->receiveLogMenu();
    if (control == ui::Text23)
        return sendHistory_->contextMenu();
    if (control == ui::Combo1)
        return portBox_->contextMenu();
    if (control == ui::Combo2)
        return portBox_->baudMenu();
    return nullptr;
}

bool SessionView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &context_.window && event->type() == QEvent::Close) {
        save();
        return false;
    }
    switch (event->type()) {
    case QEvent::KeyRelease:
    case QEvent::MouseButtonRelease:
    case QEvent::Wheel:
        if (!saveSoon_.isActive())
            saveSoon_.start();
        break;
    case QEvent::Move:
        if (watched == &context_.window && !saveSoon_.isActive())
            saveSoon_.start();
        break;
    default:
        break;
    }
    return false;
}

void SessionView::restore()
{
    QSettings* settings = context_.view.settings;
    if (!settings)
        return;
    const RememberedSettings r(*settings);
    portBox_->restore(r);
    restoreSettings(r, pageFields(context_.view.form));
    sendHistory_->restore(r);
    logMenus_->restore(r);
    // What this window holds now is its baseline: a later save writes only what differs from
    // it, so a second window closing later keeps what the first one's user changed.
    written_.clear();
    RememberedSettings record(*settings);
    record.setBaseline(&written_, true);
    writeAll(record);
}

void SessionView::writeAll(RememberedSettings& r)
{
    portBox_->save(r);
    logMenus_->save(r);
    saveSettings(r, pageFields(context_.view.form));
    sendHistory_->save(r);
}

void SessionView::restorePortChoice()
{
    if (QSettings* settings = context_.view.settings)
        portBox_->restorePortChoice(RememberedSettings(*settings));
}

void SessionView::save()
{
    QSettings* settings = context_.view.settings;
    if (!settings)
        return;
    RememberedSettings r(*settings);
    r.setBaseline(&written_);
    writeAll(r);
    if (context_.window.isVisible()) {
        // As the placement reads it, and moved into the available area: a place half off the
        // screen (a frame that grew with the scale, a window tucked away at an edge) is never
        // kept for the next start.
        const QRect frame = realFrameGeometry(context_.window);
        // Always: the next start opens where the last window closed.
        RememberedSettings place(*settings);
        place.setPoint(windowPositionKey(),
                       docking::startPosition(frame.size(), frame.topLeft(), availableScreenRects(), frame.topLeft()));
    }
    saveSoon_.stop();
    // A file that cannot be written (read-only file or folder) would lose every change without
    // a word: said once per run in the status bar.
    if (!r.sync() && !toldUnwritable_) {
        toldUnwritable_ = true;
        if (auto* status = context_.view.form.get<QStatusBar>(ui::StatusBar1))
            status->showMessage(
                QStringLiteral("设置无法保存到 %1（文件或文件夹不可写），本次的更改在下次启动时不会保留。")
                    .arg(QDir::toNativeSeparators(settings->fileName())),
                kUnwritableNoticeMs);
    }
}

}  // namespace wn
