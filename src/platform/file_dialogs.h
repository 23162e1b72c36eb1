#pragma once
#include <QString>
#include <QtGlobal>

class QDateTime;
class QFileDialog;
class QWidget;

namespace wn {

// Picking a file to write. The product asks with the desktop's file dialog (which asks before
// replacing an existing file); tests answer with a path.
class IFileDialogs {
public:
    virtual ~IFileDialogs() = default;
    // Empty when the user cancelled.
    virtual QString saveFileName(const QString& title, const QString& suggestedName, const QString& filter) = 0;
};

class QtFileDialogs : public IFileDialogs {
public:
    explicit QtFileDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    QString saveFileName(const QString& title, const QString& suggestedName, const QString& filter) override;

private:
    QWidget* parent_;
    QString lastDir_;
};

// Every file dialog of the window is asked through these: Qt's own dialog formats its size and
// date columns with the system's locale ("6.85 KiB", "12/14/26 3:40 PM" under en_US or C), so
// the dialog gets Chinese ones whatever the system's locale. Empty when the user cancelled.
// `path` is the folder to start in, or a file in it to suggest.
QString askOpenFileName(QWidget* parent, const QString& title, const QString& path, const QString& filter);
QString askSaveFileName(QWidget* parent, const QString& title, const QString& path, const QString& filter);

// What the two do to a dialog: its views show the size and date columns in Chinese.
void useChineseFormats(QFileDialog& dialog);
// "512 字节", "6.85 千字节" (units of 1024, as Qt's own dialog counts), "2026/12/14 15:40".
QString chineseFileSize(qint64 bytes);
QString chineseFileTime(const QDateTime& time);

}  // namespace wn
