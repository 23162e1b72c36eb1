#pragma once
// The reasons the program shows in its boxes, in Chinese: the system's own words (often English,
// whatever the locale) follow in brackets where they add detail.
#include <QFileDevice>
#include <QSerialPort>
#include <QString>

namespace wn {

// "<chinese>（系统报告：<system>）", or the Chinese alone when the system said nothing useful.
QString withSystemWords(const QString& chinese, const QString& system);

QString fileErrorText(QFileDevice::FileError error, const QString& system);
QString serialErrorText(QSerialPort::SerialPortError error, const QString& system);

}  // namespace wn
