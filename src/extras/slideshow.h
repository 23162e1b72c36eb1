#pragma once
// The picture panel's slideshow: the files of a folder, listed once, shown one after another.
#include <QString>
#include <QStringList>
#include <functional>

namespace wn {

class Slideshow {
public:
    // Shows the picture at a path. A file that cannot be shown (not a picture, vanished) is the
    // view's business: it keeps the picture it had.
    using ShowPicture = std::function<void(const QString& path)>;

    explicit Slideshow(ShowPicture show);

    // The folder's files as the panel lists them: sorted by name, hidden files, system
    // entries and folders left out. A missing folder lists nothing.
    static QStringList listFolder(const QString& folder);

    // Start-up: lists the folder (once; files added later wait for the next start), sets the
    // index to 0 and shows entry 0. The index stays 0, so the first tick shows entry 0 again.
    void start(const QString& folder);

    // One tick: wraps the index past the last entry to 0, shows that entry, advances.
    // An empty list shows nothing.
    void tick();

    QString folder() const { return folder_; }
    const QStringList& files() const { return files_; }
    // Index of the picture the next tick shows, as the panel keeps it: decimal text.
    QString tpxh() const { return QString::number(next_); }
    int nextIndex() const { return next_; }
    // The show goes on from `index` (turns made elsewhere meanwhile): the next tick shows it.
    void resumeAt(int index) { next_ = index < 0 ? 0 : index; }
    // Entry last selected; -1 before the first one.
    int selected() const { return selected_; }
    QString pathOf(int index) const;

private:
    void showEntry(int index);

    ShowPicture show_;
    QString folder_;
    QStringList files_;
    int next_ = 0;
    int selected_ = -1;
};

}  // namespace wn
