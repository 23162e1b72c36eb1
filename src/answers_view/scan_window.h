#pragma once
// "网络扫描": the networks of the last scan as a sortable table, the channel chart and the signal
// plot of one network over repeated scans. The window only shows what ModuleAnswers read and
// sends through the console like any button; it is made on first use and reads nothing while it
// is closed.
#include <QAbstractTableModel>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "answers/module_answers.h"
#include "answers/signal_history.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;

namespace wn {

class ChannelChart;
class Console;
class IFileDialogs;
class SignalPlot;

namespace form {
class Form;
}

class ScanModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Joined, Name, Encryption, Signal, Bars, Mac, Channel, ColumnCount };
    static constexpr int SortRole = Qt::UserRole;

    using QAbstractTableModel::QAbstractTableModel;
    void setNetworks(const QList<ScanEntry>& networks, const QByteArray& joined);
    void setJoined(const QByteArray& joined);
    const QList<ScanEntry>& networks() const { return networks_; }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(networks_.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : ColumnCount; }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<ScanEntry> networks_;
    QByteArray joined_;
};

class ScanWindow : public QWidget {
    Q_OBJECT
public:
    // `clock` gives the time of each reading (ms since the epoch).
    ScanWindow(form::Form& form, Console& console, IFileDialogs& files, std::function<qint64()> clock,
               QWidget* parent = nullptr);
    ~ScanWindow() override;

    // The answers the window shows; it reads the port only while shown.
    ModuleAnswers& answers() { return answers_; }
    void take(const QByteArray& bytes);
    ScanModel& model() { return model_; }
    QTableView* table() const { return table_; }
    ChannelChart* chart() const { return chart_; }
    SignalPlot* plot() const { return plot_; }
    const SignalHistory& history() const { return history_; }
    // The network the plot follows: a MAC, or empty for the joined one.
    void followNetwork(const QString& mac);

signals:
    void shownChanged(bool shown);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void scanned();
    void joinedChanged();
    void refreshPlot();
    void refreshNetworkChoice();
    void join();
    void exportPng();
    void exportCsv();
    QString plottedMac() const;

    form::Form& form_;
    Console& console_;
    IFileDialogs& files_;
    std::function<qint64()> clock_;
    ModuleAnswers answers_;
    SignalHistory history_;
    ScanModel model_;
    QSortFilterProxyModel* proxy_ = nullptr;
    QTableView* table_ = nullptr;
    ChannelChart* chart_ = nullptr;
    SignalPlot* plot_ = nullptr;
    QComboBox* plotChoice_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace wn
