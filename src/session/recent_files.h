#pragma once
// The files a tool window opened or saved last, newest first, kept in the remembered settings.
#include <QSettings>
#include <QString>
#include <QStringList>

namespace wn {

class RecentFiles {
public:
    static constexpr qsizetype kMaxEntries = 8;

    // `key` names the list in the settings; no settings: nothing is remembered.
    RecentFiles(QSettings* settings, QString key);

    QStringList files() const { return files_; }
    QString last() const { return files_.value(0); }
    // Puts the file first (once), drops the oldest beyond kMaxEntries, and remembers the list.
    void add(const QString& path);
    void remove(const QString& path);

private:
    void store();

    QSettings* settings_;
    QString key_;
    QStringList files_;
};

}  // namespace wn
