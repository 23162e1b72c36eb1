/*
 * Builds the scan window: a sortable table of the last scan, a channel chart, and a plot of one
 * network's signal over time that can be exported as PNG or CSV. Bytes arrive in take and go to
 * answers_. Its scanned signal updates the history, model, chart, status and plot. joinedChanged
 * marks the joined network, and joinedSignal adds a single reading to the history. ScanModel gives
 * text for display and numbers under SortRole, which the proxy sorts by. The plot follows the
 * network chosen in the combo box; by default it shows the joined network's strongest access
 * point.
 */
#include "answers_view/scan_window.h"
#include "form/names.h"

#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "answers_view/signal_charts.h"
#include "console/console.h"
#include "form/form.h"
#include "platform/code_page.h"
#include "platform/file_dialogs.h"

namespace wn {

void ScanModel::setNetworks(const QList<ScanEntry>& networks, const QByteArray& joined)
{
    // A reset rather than row signals, since a new scan replaces every row at once.
    beginResetModel();
    networks_ = networks;
    joined_ = joined;
    endResetModel();
}

void ScanModel::setJoined(const QByteArray& joined)
{
    // An unchanged joined name needs no repaint.
    if (joined == joined_)
        return;
    joined_ = joined;
    // Any row may gain or lose bold and the tick, so the whole table is reported changed.
    if (!networks_.isEmpty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

QVariant ScanModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= networks_.size())
        return {};
    const ScanEntry& e = networks_[index.row()];
    // The comparison uses the bytes the module sent, not the decoded text.
    const bool joined = !joined_.isEmpty() && e.rawName == joined_;
    if (role == Qt::FontRole && joined) {
        QFont f;
        f.setBold(true);
        return f;
    }
    // Name and encryption keep the default alignment; every other column is centred.
    if (role == Qt::TextAlignmentRole && index.column() != Name && index.column() != Encryption)
        return int(Qt::AlignCenter);
    if (role == Qt::ToolTipRole && index.column() == Name)
        return e.name;
    // Under SortRole, numbers are returned so the proxy compares values. Channels 2 and 11 then
    // sort as 2 before 11, while the text "11" would come first.
    if (role != Qt::DisplayRole && role != SortRole)
        return {};
    const bool sort = role == SortRole;
    switch (index.column()) {
    case Joined:
        return sort ? QVariant(joined ? 1 : 0) : QVariant(joined ? QStringLiteral("✔") : QString());
    case Name:
        return e.name;
    case Encryption:
        return sort ? QVariant(e.encryption) : QVariant(encryptionName(e.encryption));
    case Signal:
        return sort ? QVariant(e.rssi) : QVariant(QString::number(e.rssi));
    case Bars:
        // Bars sort by the dBm value, so rows with the same bars still order by signal.
        return sort ? QVariant(e.rssi) : QVariant(signalBarsText(e.rssi));
    case Mac:
        return e.mac;
    case Channel:
        return sort ? QVariant(e.channel) : QVariant(QString::number(e.channel));
    default:
        return {};
    }
}

QVariant ScanModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const kTitles[] = {"已加入", "名称", "加密方式", "信号 (dBm)", "信号格", "MAC", "信道"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(kTitles[section]) : QVariant();
}

namespace {

QPushButton* button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

}  // namespace

ScanWindow::ScanWindow(form::Form& form, Console& console, IFileDialogs& files, std::function<qint64()> clock,
                       QWidget* parent)
    : QWidget(parent, Qt::Window), form_(form), console_(console), files_(files), clock_(std::move(clock))
{
    setObjectName(QStringLiteral("ScanWindow"));
    setWindowTitle(QStringLiteral("网络扫描"));
    resize(960, 640);

    auto* scan = button(this, "scanButton", QStringLiteral("扫描"));
    scan->setToolTip(QStringLiteral("发送 AT+CWLAP；重复扫描（重复发送或脚本）时，信号变化图逐次更新"));
    auto* query = button(this, "joinedQuery", QStringLiteral("查询已加入"));
    query->setToolTip(QStringLiteral("发送 AT+CWJAP?，标出模块已加入的网络"));
    auto* joinButton = button(this, "joinButton", QStringLiteral("加入"));
    joinButton->setToolTip(QStringLiteral("把选中网络的名称填入“WIFI设置”页的 WIFI名称（不发送，也不填密码）"));
    status_ = new QLabel(QStringLiteral("还没有扫描结果：点“扫描”。"), this);
    status_->setObjectName(QStringLiteral("scanStatus"));

    proxy_ = new QSortFilterProxyModel(this);
    proxy_->setSourceModel(&model_);
    proxy_->setSortRole(ScanModel::SortRole);
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("scanTable"));
    table_->setModel(proxy_);
    table_->setSortingEnabled(true);
    // Strongest first on opening, until the user sorts by another column.
    table_->sortByColumn(ScanModel::Signal, Qt::DescendingOrder);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    // Each row is set a little taller than one line of text.
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    // Fixed widths: measuring a thousand rows for each scan would cost more than the scan.
    const int widths[] = {56, 220, 130, 90, 70, 150, 50};
    for (int c = 0; c < ScanModel::ColumnCount; ++c)
        table_->setColumnWidth(c, widths[c]);
    table_->horizontalHeader()->setStretchLastSection(true);

    chart_ = new ChannelChart(this);
    plot_ = new SignalPlot(this);
    plotChoice_ = new QComboBox(this);
    plotChoice_->setObjectName(QStringLiteral("plotNetwork"));
    // Empty data stands for the joined network, which plottedMac resolves.
    plotChoice_->addItem(QStringLiteral("已加入的网络"), QString());
    auto* png = button(this, "exportPng", QStringLiteral("导出图片…"));
    auto* csv = button(this, "exportCsv", QStringLiteral("导出 CSV…"));

    auto* top = new QHBoxLayout;
    top->addWidget(scan);
    top->addWidget(query);
    top->addWidget(joinButton);
    top->addWidget(status_, 1);

    auto* plotBox = new QWidget(this);
    auto* plotLayout = new QVBoxLayout(plotBox);
    plotLayout->setContentsMargins(0, 0, 0, 0);
    auto* plotBar = new QHBoxLayout;
    plotBar->addWidget(new QLabel(QStringLiteral("信号变化："), plotBox));
    plotBar->addWidget(plotChoice_, 1);
    plotBar->addWidget(png);
    plotBar->addWidget(csv);
    plotLayout->addLayout(plotBar);
    plotLayout->addWidget(plot_, 1);

    auto* pictures = new QSplitter(Qt::Horizontal, this);
    pictures->addWidget(chart_);
    pictures->addWidget(plotBox);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("scanSplitter"));
    split->addWidget(table_);
    split->addWidget(pictures);
    split->setSizes({300, 320});

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(split, 1);

    connect(scan, &QPushButton::clicked, this, [this] { console_.SendCommandLine(QStringLiteral("AT+CWLAP")); });
    connect(query, &QPushButton::clicked, this, [this] { console_.SendCommandLine(QStringLiteral("AT+CWJAP?")); });
    connect(joinButton, &QPushButton::clicked, this, &ScanWindow::join);
    connect(table_, &QTableView::doubleClicked, this, &ScanWindow::join);
    connect(png, &QPushButton::clicked, this, &ScanWindow::exportPng);
    connect(csv, &QPushButton::clicked, this, &ScanWindow::exportCsv);
    // Changing the choice redraws the plot; refreshNetworkChoice blocks this signal while it swaps
    // the list.
    connect(plotChoice_, &QComboBox::currentIndexChanged, this, &ScanWindow::refreshPlot);
    connect(&answers_, &ModuleAnswers::scanned, this, &ScanWindow::scanned);
    connect(&answers_, &ModuleAnswers::joinedChanged, this, &ScanWindow::joinedChanged);
    connect(&answers_, &ModuleAnswers::joinedSignal, this,
            [this](const QByteArray& rawName, const QString& mac, int rssi, qint64 at) {
                // A join query's reading goes into the history under its MAC, so that network can
                // be plotted without a scan.
                history_.add(mac, decodeText(rawName), rssi, at);
                refreshNetworkChoice();
                refreshPlot();
            });
    connect(&console_, &Console::portClosed, this, [this] { answers_.reset(); });
}

ScanWindow::~ScanWindow() = default;

void ScanWindow::take(const QByteArray& bytes)
{
    answers_.take(bytes, clock_());
}

void ScanWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    emit shownChanged(true);
}

void ScanWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A half-read answer is not continued by whatever arrives when the window opens again.
    answers_.reset();
    emit shownChanged(false);
}

void ScanWindow::scanned()
{
    const QList<ScanEntry>& networks = answers_.networks();
    // History goes first, so refreshNetworkChoice and refreshPlot below see this scan's points.
    history_.addScan(networks, answers_.scannedAtMs());
    model_.setNetworks(networks, answers_.joined());
    chart_->setNetworks(networks, answers_.joined());
    QString text =
        QStringLiteral("%1 个网络（%2）")
            .arg(networks.size())
            .arg(QDateTime::fromMSecsSinceEpoch(answers_.scannedAtMs()).toString(QStringLiteral("HH:mm:ss")));
    if (answers_.skippedLines() > 0)
        text += QStringLiteral("，%1 行无法识别，已跳过").arg(answers_.skippedLines());
    status_->setText(text);
    refreshNetworkChoice();
    refreshPlot();
}

void ScanWindow::joinedChanged()
{
    model_.setJoined(answers_.joined());
    // The chart gets the whole scan again, together with the new joined name.
    chart_->setNetworks(answers_.networks(), answers_.joined());
    refreshPlot();
}

void ScanWindow::refreshNetworkChoice()
{
    // Every network seen so far, those of the last scan first; the choice stays.
    const QString current = plotChoice_->currentData().toString();
    QStringList macs;
    for (const ScanEntry& e : answers_.networks())
        macs.append(e.mac);
    for (const QString& mac : history_.macs()) {
        if (!macs.contains(mac))
            macs.append(mac);
    }
    // A new list in one piece: item by item, a thousand networks cost the combo box a relayout each.
    auto* list = new QStandardItemModel(plotChoice_);
    auto* joined = new QStandardItem(QStringLiteral("已加入的网络"));
    joined->setData(QString(), Qt::UserRole);
    list->appendRow(joined);
    for (const QString& mac : macs) {
        auto* item = new QStandardItem(QStringLiteral("%1（%2）").arg(history_.name(mac), mac));
        item->setData(mac, Qt::UserRole);
        list->appendRow(item);
    }
    // Blocked so that swapping the model and restoring the choice does not redraw the plot midway;
    // the callers redraw it afterwards.
    const QSignalBlocker quiet(plotChoice_);
    plotChoice_->setModel(list);  // deletes the last list, which is the combo box's child
    const int at = plotChoice_->findData(current);
    // A choice that is no longer found falls back to the joined network at index 0.
    plotChoice_->setCurrentIndex(at < 0 ? 0 : at);
}

QString ScanWindow::plottedMac() const
{
    const QString chosen = plotChoice_->currentData().toString();
    if (!chosen.isEmpty())
        return chosen;
    // The joined network: its strongest access point of the last scan.
    if (answers_.joined().isEmpty())
        return {};
    // Example: two access points share the joined name at -70 and -55 dBm; the one at -55 is
    // plotted.
    const ScanEntry* best = nullptr;
    for (const ScanEntry& e : answers_.networks()) {
        if (e.rawName == answers_.joined() && (!best || e.rssi > best->rssi))
            best = &e;
    }
    if (best)
        return best->mac;
    // When the joined network is absent from the last scan, the first history MAC whose name
    // encodes back to the joined bytes is used. QHash key order decides among several.
    for (const QString& mac : history_.macs()) {
        if (encodeText(history_.name(mac)) == answers_.joined())
            return mac;
    }
    return {};
}

void ScanWindow::followNetwork(const QString& mac)
{
    // An unknown MAC selects the joined network. refreshPlot is called directly because
    // setCurrentIndex signals only when the index changes.
    const int at = plotChoice_->findData(mac);
    plotChoice_->setCurrentIndex(at < 0 ? 0 : at);
    refreshPlot();
}

void ScanWindow::refreshPlot()
{
    const QString mac = plottedMac();
    // An empty MAC plots an empty series.
    plot_->setSeries(history_.name(mac), mac, mac.isEmpty() ? QList<SignalPoint>() : history_.points(mac));
}

void ScanWindow::join()
{
    const QModelIndex current = table_->currentIndex();
    if (!current.isValid()) {
        status_->setText(QStringLiteral("先在表中选择一个网络。"));
        return;
    }
    // The view's row is mapped through the sort proxy to the model's row before indexing
    // networks().
    const ScanEntry& e = model_.networks().at(proxy_->mapToSource(current).row());
    // Only the name: the password is the user's to type, and nothing is sent from here.
    if (auto* name = form_.get<QLineEdit>(ui::Text10))
        name->setText(e.name);
    if (auto* tabs = form_.get<QTabWidget>(ui::SSTab1)) {
        // The tab is found by its title; with none matching, the current page stays.
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->tabText(i) == QStringLiteral("WIFI设置"))
                tabs->setCurrentIndex(i);
        }
    }
    // A name holding U+FFFD cannot be trusted to match the module's bytes, so the user is asked to
    // check it.
    status_->setText(e.name.contains(QChar::ReplacementCharacter)
                         ? QStringLiteral("名称中有无法识别的字节（显示为 �），请在“WIFI设置”页核对后再连接。")
                         : QStringLiteral("已填入“WIFI设置”页的 WIFI名称：%1。填好密码后点“连接WIFI”。").arg(e.name));
}

void ScanWindow::exportPng()
{
    const QString path = files_.saveFileName(QStringLiteral("导出信号变化图"), QStringLiteral("信号变化.png"),
                                             QStringLiteral("PNG 图片 (*.png)"));
    if (path.isEmpty())
        return;
    // grab renders the plot widget at its current size.
    if (!plot_->grab().save(path, "PNG"))
        status_->setText(QStringLiteral("无法写入 %1").arg(path));
    else
        status_->setText(QStringLiteral("已导出 %1").arg(path));
}

void ScanWindow::exportCsv()
{
    const QString path = files_.saveFileName(QStringLiteral("导出信号数据"), QStringLiteral("信号变化.csv"),
                                             QStringLiteral("CSV 文件 (*.csv)"));
    if (path.isEmpty())
        return;
    const QString mac = plottedMac();
    QFile f(path);
    // All networks when none is plotted: nothing the scans gave is lost.
    const QByteArray bytes = history_.csv(mac.isEmpty() ? QStringList() : QStringList{mac});
    // Open, full write and flush must all succeed; a short write counts as a failure.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush())
        status_->setText(QStringLiteral("无法写入 %1").arg(path));
    else
        status_->setText(QStringLiteral("已导出 %1").arg(path));
}

}  // namespace wn
