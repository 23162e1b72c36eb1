#include "answers_view/links_window.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "console/console.h"

namespace wn {

LinksWindow::LinksWindow(Console& console, std::function<qint64()> clock, QWidget* parent)
    : QWidget(parent, Qt::Window), console_(console), clock_(std::move(clock))
{
    setObjectName(QStringLiteral("LinksWindow"));
    setWindowTitle(QStringLiteral("连接状态"));
    resize(880, 260);
    auto* query = new QPushButton(QStringLiteral("刷新"), this);
    query->setObjectName(QStringLiteral("linksQuery"));
    query->setAutoDefault(false);
    query->setToolTip(QStringLiteral("发送 AT+CIPSTATUS"));
    status_ = new QLabel(QStringLiteral("点“刷新”查询模块的连接；之后的 CONNECT、CLOSED 和收发数据随时更新。"), this);
    status_->setObjectName(QStringLiteral("linksStatus"));
    table_ = new QTableWidget(0, 7, this);
    table_->setObjectName(QStringLiteral("linksTable"));
    table_->setHorizontalHeaderLabels({QStringLiteral("连接号"), QStringLiteral("类型"), QStringLiteral("远端"),
                                       QStringLiteral("本地端口"), QStringLiteral("建立于"),
                                       QStringLiteral("接收 (字节)"), QStringLiteral("发送 (字节)")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    const int widths[] = {60, 170, 200, 80, 90, 100};
    for (int c = 0; c < 6; ++c)
        table_->setColumnWidth(c, widths[c]);
    auto* top = new QHBoxLayout;
    top->addWidget(query);
    top->addWidget(status_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(table_, 1);
    connect(query, &QPushButton::clicked, this, [this] { console_.SendCommandLine(QStringLiteral("AT+CIPSTATUS")); });
    connect(&answers_, &ModuleAnswers::linksChanged, this, &LinksWindow::refresh);
    connect(&console_, &Console::portClosed, this, [this] { answers_.reset(); });
}

void LinksWindow::take(const QByteArray& bytes)
{
    answers_.take(bytes, clock_());
}

void LinksWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    emit shownChanged(true);
}

void LinksWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    answers_.reset();
    emit shownChanged(false);
}

void LinksWindow::refresh()
{
    const auto& links = answers_.links();
    table_->setRowCount(int(links.size()));
    int row = 0;
    for (const auto& [id, l] : links) {
        QString remote = l.remote;
        if (l.remotePort > 0)
            remote += QLatin1Char(':') + QString::number(l.remotePort);
        const QString type = l.server ? l.type + QStringLiteral("（服务器的客户端）") : l.type;
        const QStringList cells = {QString::number(id),
                                   type,
                                   remote,
                                   l.localPort > 0 ? QString::number(l.localPort) : QString(),
                                   QDateTime::fromMSecsSinceEpoch(l.sinceMs).toString(QStringLiteral("HH:mm:ss")),
                                   QString::number(l.bytesIn),
                                   QString::number(l.bytesOut)};
        for (int c = 0; c < cells.size(); ++c)
            table_->setItem(row, c, new QTableWidgetItem(cells[c]));
        ++row;
    }
    status_->setText(links.empty() ? QStringLiteral("没有打开的连接。")
                                   : QStringLiteral("%1 个连接。").arg(links.size()));
}

}  // namespace wn
