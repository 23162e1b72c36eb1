/*
 * Tracks the driver's line-error counts relative to what it reported when the port opened. Each
 * open takes a new base, resets the counts and the once-per-open flag. Each arrival polls,
 * emitting countsChanged when the difference moves and firstError the first time it is above zero.
 */
#include "serial/line_errors.h"

namespace wn {

LineErrorWatch::LineErrorWatch(ISerialPort& port, IPortOwner& owner, QObject* parent) : QObject(parent), port_(port)
{
    connect(&owner, &IPortOwner::openChanged, this, [this](bool open) {
        if (open)
            opened();
    });
    connect(&port_, &ISerialPort::readyRead, this, &LineErrorWatch::poll);
    // A port already open at construction takes its base at once.
    if (port_.isOpen())
        opened();
}

void LineErrorWatch::opened()
{
    base_ = port_.lineErrors();
    told_ = false;
    // Starts at zero and copies only whether the port reports at all.
    counts_ = LineErrors{base_.known};
    emit countsChanged(counts_);
}

void LineErrorWatch::poll()
{
    // Nothing is read for a port that cannot report or has closed, so counts_ keeps its last
    // value.
    if (!base_.known || !port_.isOpen())
        return;
    const LineErrors now = port_.lineErrors().since(base_);
    if (!now.known || now == counts_)
        return;
    counts_ = now;
    emit countsChanged(counts_);
    if (!told_ && counts_.total() > 0) {
        told_ = true;
        emit firstError(counts_);
    }
}

QString LineErrorWatch::describe(const LineErrors& e)
{
    if (!e.known)
        return QStringLiteral("丢失/错误：此串口不报告");
    return QStringLiteral("丢失/错误：溢出 %1，缓冲区溢出 %2，帧错误 %3，校验错误 %4，中断 %5")
        .arg(e.overrun)
        .arg(e.bufferOverrun)
        .arg(e.framing)
        .arg(e.parity)
        .arg(e.breaks);
}

}  // namespace wn
