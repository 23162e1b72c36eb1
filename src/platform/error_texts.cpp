/*
 * Turns file and serial port error codes into Chinese reasons. Each of the two mappers picks a
 * Chinese phrase and then passes it through withSystemWords, which appends the system's own
 * message only when that message says something the Chinese does not.
 */
#include "platform/error_texts.h"

namespace wn {

QString withSystemWords(const QString& chinese, const QString& system)
{
    const QString s = system.trimmed();
    // A blank text, the generic "Unknown error" (in any case, after trimming) or a repeat of the
    // Chinese adds nothing, so the Chinese stands alone.
    if (s.isEmpty() || s.compare(QLatin1String("Unknown error"), Qt::CaseInsensitive) == 0 || s == chinese)
        return chinese;
    return chinese + QStringLiteral("（系统报告：") + s + QStringLiteral("）");
}

QString fileErrorText(QFileDevice::FileError error, const QString& system)
{
    QString chinese;
    // The system's wording is checked before the error code, because one code covers several
    // causes: a WriteError whose text says "No space left on device" becomes 磁盘空间已满, not 写入文件失败.
    const bool noSpace = system.contains(QLatin1String("No space"), Qt::CaseInsensitive);
    const bool denied = system.contains(QLatin1String("denied"), Qt::CaseInsensitive)
        || system.contains(QLatin1String("Read-only"), Qt::CaseInsensitive);
    const bool missing = system.contains(QLatin1String("No such file"), Qt::CaseInsensitive);
    if (noSpace)
        chinese = QStringLiteral("磁盘空间已满");
    else if (denied || error == QFileDevice::PermissionsError)
        chinese = QStringLiteral("没有写入权限，或文件为只读");
    else if (missing)
        chinese = QStringLiteral("文件夹不存在");
    else if (error == QFileDevice::OpenError)
        chinese = QStringLiteral("无法打开文件");
    else if (error == QFileDevice::WriteError || error == QFileDevice::ResourceError)
        chinese = QStringLiteral("写入文件失败");
    else if (error == QFileDevice::ReadError)
        chinese = QStringLiteral("读取文件失败");
    else
        chinese = QStringLiteral("文件操作失败");
    return withSystemWords(chinese, system);
}

QString serialErrorText(QSerialPort::SerialPortError error, const QString& system)
{
    QString chinese;
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        chinese = QStringLiteral("设备不存在");
        break;
    case QSerialPort::PermissionError:
        chinese = QStringLiteral("没有权限打开该设备，或它已被其他程序占用");
        break;
    case QSerialPort::OpenError:
        chinese = QStringLiteral("设备已经打开");
        break;
    case QSerialPort::WriteError:
        chinese = QStringLiteral("写入串口失败");
        break;
    case QSerialPort::ReadError:
        chinese = QStringLiteral("读取串口失败");
        break;
    case QSerialPort::ResourceError:
        chinese = QStringLiteral("设备已不可用（被拔出？）");
        break;
    case QSerialPort::UnsupportedOperationError:
        chinese = QStringLiteral("设备不支持此操作或这些设置");
        break;
    case QSerialPort::TimeoutError:
        chinese = QStringLiteral("操作超时");
        break;
    // Every code not listed above, NoError among them, gets the general 串口出错.
    default:
        chinese = QStringLiteral("串口出错");
        break;
    }
    return withSystemWords(chinese, system);
}

}  // namespace wn
