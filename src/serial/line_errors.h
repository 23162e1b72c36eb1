#pragma once
// Bytes the serial driver lost or received damaged, made visible: a driver drops bytes quietly
// when its buffer or the adapter's receiver overruns, and the user never learns of it. The
// driver's counts are read when the port opens (the starting point) and after every arrival
// (loss and damage only happen while data comes), so an idle port costs nothing.
#include <QObject>
#include <QString>

#include "platform/port_owner.h"
#include "platform/serial_port.h"

namespace wn {

class LineErrorWatch : public QObject {
    Q_OBJECT
public:
    LineErrorWatch(ISerialPort& port, IPortOwner& owner, QObject* parent = nullptr);

    // Counted since the port last opened (kept after it closed, until the next open); unknown
    // when the port cannot tell.
    LineErrors counts() const { return counts_; }
    // Reads the driver's counts now (arrivals do this on their own).
    void poll();

    // "丢失/错误：溢出 1，缓冲区溢出 0，帧错误 0，校验错误 0，中断 0"; for a port that cannot tell,
    // that it cannot.
    static QString describe(const LineErrors& e);

signals:
    void countsChanged(const LineErrors& counts);
    // The first loss or damage since the port opened: said once per open.
    void firstError(const LineErrors& counts);

private:
    void opened();

    ISerialPort& port_;
    LineErrors base_;
    LineErrors counts_;
    bool told_ = false;
};

}  // namespace wn
