#include "views/remote_port_view.h"
#include "form/names.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "form/form.h"
#include "remote/remote_name.h"
#include "remote/remote_ports.h"
#include "serial/port_control.h"
#include "session/settings.h"
#include "views/port_box.h"
#include "views/session_context.h"

namespace wn {

namespace {

const QString kRemotePorts = QStringLiteral("port/remote");
// ser2net's examples number their ports from 2000; the simulator's guide uses 7331.
constexpr int kDefaultTcpPort = 2000;

}  // namespace

RemotePortView::RemotePortView(const SessionContext& context, PortBox& box, RemotePortList& ports, QObject* parent)
    : QObject(parent), context_(context), box_(box), ports_(ports)
{
    setObjectName(QStringLiteral("RemotePortView"));
    if (QSettings* s = context_.view.settings)
        if (auto names = RememberedSettings(*s).list(kRemotePorts, RemotePortList::kMaxPorts))
            ports_.setNames(*names);

    auto* entry = new QAction(QStringLiteral("远程串口…"), this);
    entry->setObjectName(QStringLiteral("RemotePort"));
    entry->setToolTip(QStringLiteral("打开另一台计算机上的串口（ser2net 等串口服务器：RFC 2217 或原始 TCP）"));
    connect(entry, &QAction::triggered, this, [this] { ask(); });
    box_.addMenuAction(entry);

    // A remote port that opened is kept in the list, however it was named; one that did not
    // open is not (a mistyped host would stay listed for ever).
    PortControl& control = context_.view.portControl;
    connect(&control, &IPortOwner::openChanged, this, [this, &control](bool open) {
        if (open && isRemotePortName(control.lastRequest().portListText))
            remember(control.lastRequest().portListText);
    });
    // While a connect runs the window still draws: the status bar says what it waits for, and
    // that the attempt ended once it did (before a failure's box, which waits for a click).
    const form::Form& f = context_.view.form;
    auto* button = f.get<QPushButton>(ui::Command1);
    auto* panel = f.get<QLabel>(ui::StatusBar1_2);
    if (!button || !panel)
        return;
    auto say = [this, panel](const QString& text) {
        if (panel->text() != shown_)
            statusBefore_ = panel->text();
        shown_ = text;
        panel->setText(text);
    };
    auto restore = [this, panel] {
        if (!shown_.isEmpty() && panel->text() == shown_)
            panel->setText(statusBefore_);
        shown_.clear();
    };
    connect(button, &QPushButton::pressed, this, [this, say, &control] {
        const QString name = box_.portTextForOpen().trimmed();
        if (control.isOpen() || !isRemotePortName(name))
            return;
        connecting_ = name;
        say(QStringLiteral("正在连接远程串口 %1…").arg(name));
    });
    connect(&control, &PortControl::openRefused, this, [this, say] {
        if (connecting_.isEmpty())
            return;
        say(QStringLiteral("远程串口 %1 没有打开。").arg(connecting_));
        connecting_.clear();
    });
    // After the open's own handler (connected first): the connect is over either way; a port
    // that opened leaves the status as it was.
    connect(button, &QPushButton::clicked, this, [this, restore, &control] {
        connecting_.clear();
        if (control.isOpen())
            restore();
    });
}

void RemotePortView::remember(const QString& name)
{
    if (!ports_.add(name))
        return;
    box_.refreshPortList();
    // The name the box holds as typed is now a listed port: shown as listed.
    const PortListState now = box_.portListState();
    const auto typed = parseRemotePortName(now.shownText.trimmed());
    const qsizetype at = typed ? now.portNames.indexOf(remotePortName(*typed)) : -1;
    if (now.typed && at >= 0) {
        auto* combo1 = context_.view.form.get<QComboBox>(ui::Combo1);
        combo1->setCurrentIndex(int(at));
        emit combo1->activated(int(at));
    }
    if (QSettings* s = context_.view.settings) {
        RememberedSettings r(*s);
        r.setList(kRemotePorts, ports_.names());
        r.sync();
    }
}

void RemotePortView::choose(const QString& name)
{
    const auto address = parseRemotePortName(name);
    if (!address)
        return;
    const QString n = remotePortName(*address);
    const form::Form& f = context_.view.form;
    auto* combo1 = f.get<QComboBox>(ui::Combo1);
    auto* combo7 = f.get<QComboBox>(ui::Combo7);
    if (const int at = combo7->findText(n, Qt::MatchExactly | Qt::MatchCaseSensitive); at >= 0) {
        combo1->setCurrentIndex(at);
        // As if chosen from the list: the hidden list follows, a typed text is no longer the choice.
        emit combo1->activated(at);
    } else {
        // Not listed yet: in the box as if typed; the list takes it once it opened.
        box_.setTypedPort(n);
    }
    if (!context_.view.portControl.isOpen())
        f.get<QPushButton>(ui::Command1)->click();
}

QDialog* RemotePortView::ask()
{
    auto* window = context_.view.form.widget(ui::Combo1);
    auto* dialog = new QDialog(window ? window->window() : nullptr);
    dialog->setObjectName(QStringLiteral("RemotePortDialog"));
    dialog->setWindowTitle(QStringLiteral("远程串口"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QFormLayout(dialog);
    auto* host = new QLineEdit(dialog);
    host->setObjectName(QStringLiteral("RemoteHost"));
    host->setPlaceholderText(QStringLiteral("主机名、IPv4 或 IPv6 地址"));
    auto* port = new QSpinBox(dialog);
    port->setObjectName(QStringLiteral("RemoteTcpPort"));
    port->setRange(1, 65535);
    port->setValue(kDefaultTcpPort);
    auto* kind = new QComboBox(dialog);
    kind->setObjectName(QStringLiteral("RemoteKind"));
    kind->addItem(QStringLiteral("RFC 2217（可设波特率、DTR/RTS）"));
    kind->addItem(QStringLiteral("原始 TCP（只传数据）"));
    auto* problem = new QLabel(dialog);
    problem->setObjectName(QStringLiteral("RemoteProblem"));
    problem->setStyleSheet(QStringLiteral("color: #b00000"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("打开"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    layout->addRow(QStringLiteral("主机："), host);
    layout->addRow(QStringLiteral("端口："), port);
    layout->addRow(QStringLiteral("类型："), kind);
    layout->addRow(problem);
    layout->addRow(buttons);

    // The port box's text, when it names a remote port, is where the user starts from.
    if (const auto now = parseRemotePortName(box_.portTextForOpen())) {
        host->setText(now->host);
        port->setValue(now->port);
        kind->setCurrentIndex(now->kind == RemoteAddress::Kind::Rfc2217 ? 0 : 1);
    }
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, dialog, [=, this] {
        RemoteAddress a;
        a.kind = kind->currentIndex() == 0 ? RemoteAddress::Kind::Rfc2217 : RemoteAddress::Kind::Socket;
        QString h = host->text().trimmed();
        if (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']')))
            h = h.mid(1, h.size() - 2);
        a.host = h;
        a.port = quint16(port->value());
        QString why;
        const QString name = remotePortName(a);
        if (!parseRemotePortName(name, &why)) {
            problem->setText(why);
            return;
        }
        dialog->accept();
        choose(name);
    });
    dialog->open();
    return dialog;
}

}  // namespace wn
