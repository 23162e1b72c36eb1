#pragma once
// "时间线": both ends of the module's links in one table, in the order of time. What the console
// wrote to the module (Console::sent) and what it read (the one receive tap), what each peer of
// the network page sent and received, each row marked by its side; the data matched across, with
// its transit time and a mark where it differs or never arrived (timeline/). Saved as text or CSV
// with the passwords masked.
//
// Opened from the command pages' menu and made on first use. It listens only while shown: closed,
// it costs nothing (no connection, no parsing, no timer).
#include <QAbstractTableModel>
#include <QColor>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "timeline/timeline.h"
#include "timeline/timeline_record.h"
#include "views/view_context.h"

class QLabel;
class QTableView;

namespace wn {

class ClockTimer;
class IFileDialogs;
class NetSession;

class TimelineModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TimelineModel(Timeline& timeline, const TimelineRecord& record, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Rows the timeline made since the last call join the table at once (one insertion).
    void catchUp();
    // What data() gives for the display, background and foreground, without the variants (for
    // the table's painting); an invalid colour: the palette's.
    QString cellText(int row, int column) const;
    QColor background(int row) const;
    QColor foreground(int row, int column) const;

    // The content cell shows this many characters at most (its tip more, the saved file all):
    // a packet may carry 64 KiB, and a cell is laid out whole each time it is painted.
    static constexpr int kCellChars = 256;
    static constexpr int kTipChars = 2048;

signals:
    void rowsArrived();

private:
    const TimelineRow* row(int row) const;
    void schedule();
    void drop(qsizetype count);

    Timeline& timeline_;
    const TimelineRecord& record_;
    int shown_ = 0;
    bool scheduled_ = false;
    QElapsedTimer sinceCatchUp_;
    int lastBatch_ = 0;  // rows the last catch-up added
};

class TimelineWindow : public QWidget {
    Q_OBJECT
public:
    TimelineWindow(const ViewContext& context, IFileDialogs& files, QWidget* parent = nullptr);
    ~TimelineWindow() override;

    // The network page's session, once there is one; its peers join the timeline while shown.
    void setNetSession(NetSession* session);
    Timeline& timeline() { return timeline_; }
    const TimelineRecord& record() const { return record_; }
    QTableView* table() const { return table_; }
    TimelineModel* model() const { return model_; }
    // Writes the timeline to `path`: CSV when it ends in .csv, text otherwise. False: not written
    // (said in the window).
    bool saveTo(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void listen(bool on);
    void listenToPeers();
    void afterEvent();
    void refreshStatus();
    void refreshStatusSoon();
    void save();

    const ViewContext& context_;
    IFileDialogs& files_;
    Timeline timeline_;
    TimelineRecord record_;
    TimelineModel* model_ = nullptr;
    QTableView* table_ = nullptr;
    QLabel* status_ = nullptr;
    std::unique_ptr<ClockTimer> tick_;
    QPointer<NetSession> session_;
    QList<QMetaObject::Connection> feeds_;
    QList<QMetaObject::Connection> peerFeeds_;
    bool listening_ = false;
    bool statusDue_ = false;
    qint64 tickDueMs_ = 0;  // what the timer was started for
};

// The menu entry and the window, made when first asked for.
class TimelineView : public QObject {
    Q_OBJECT
public:
    TimelineView(QWidget& window, const ViewContext& context, IFileDialogs* files);
    ~TimelineView() override;
    TimelineWindow* timelineWindow();  // made and shown
    void setNetSession(NetSession* session);

private:
    QWidget& window_;
    const ViewContext& context_;
    IFileDialogs* files_;
    std::unique_ptr<IFileDialogs> ownFiles_;
    QPointer<TimelineWindow> timeline_;
    QPointer<NetSession> session_;
};

}  // namespace wn
