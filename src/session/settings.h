#pragma once
// What the console remembers between runs, on a QSettings the caller owns (the user's
// configuration file in the product, a temporary file in tests).
//
// Every read is checked: a missing key, a value of another type, an over-long text or a file
// that could not be parsed gives nothing, and the caller keeps its design value. Keys this
// unit does not own are never read, written or removed, so other parts of the program can
// keep their own settings in the same file.
#include <QHash>
#include <QPoint>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace wn {

class RememberedSettings {
public:
    // The groups this unit owns.
    static QStringList ownGroups();
    // Texts longer than this are not taken back (a foreign or damaged file).
    static constexpr qsizetype kMaxText = 1 << 20;

    explicit RememberedSettings(QSettings& settings);

    // False when the file exists but could not be read as a settings file: nothing is then
    // taken from it, and the next save writes a sound one.
    bool readable() const { return readable_; }

    std::optional<QString> text(const QString& key) const;
    std::optional<bool> flag(const QString& key) const;
    std::optional<QPoint> point(const QString& key) const;
    // A list kept as an array of texts; entries of another type are skipped.
    std::optional<QStringList> list(const QString& key, qsizetype maxEntries) const;

    // Secret fields (the Wi-Fi passwords) are never written, whatever the caller asks.
    void setText(const QString& key, const QString& value);
    void setFlag(const QString& key, bool value);
    void setPoint(const QString& key, const QPoint& value);
    void setList(const QString& key, const QStringList& values);
    void remove(const QString& key);

    // What one window last read or wrote, key by key. With a baseline, a value equal to it is
    // not written: the window writes only what its user changed, and another window's changes to
    // the same file (kept by the file's merge on sync) stay. Recording only fills the baseline
    // (right after the window took its settings; damaged values are left out, so the first save
    // mends them) and writes nothing.
    using Baseline = QHash<QString, QVariant>;
    void setBaseline(Baseline* baseline, bool recordOnly = false)
    {
        baseline_ = baseline;
        recordOnly_ = recordOnly;
    }

    // Forgets everything this unit owns (start from the design values); other keys stay.
    void clearOwn();
    // Writes to disk now. False when the file could not be written.
    bool sync();

    // Keys that must never reach the file.
    static bool isSecret(const QString& key);

private:
    QVariant raw(const QString& key) const;
    // Whether `value` is to be written under `key`; notes it in the baseline.
    bool toWrite(const QString& key, const QVariant& value);
    // Whether the file holds `value` under `key`, read as the window reads it.
    bool holds(const QString& key, const QVariant& value) const;
    // Whether the file holds anything under `key` (a value, or a list).
    bool present(const QString& key) const;

    QSettings& s_;
    bool readable_ = true;
    Baseline* baseline_ = nullptr;
    bool recordOnly_ = false;
};

// Where the window's frame was when the console last closed (the window starts there when it
// is on a screen).
QString windowPositionKey();
std::optional<QPoint> rememberedWindowPosition(QSettings& settings);

}  // namespace wn
