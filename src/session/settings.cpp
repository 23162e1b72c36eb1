#include "session/settings.h"
#include "session/setting_keys.h"

#include <limits>

namespace wn {

namespace {
// The Wi-Fi password boxes of the join and access-point frames.
const char* const kSecretNames[] = {"Text11", "Text6"};
}  // namespace

QStringList RememberedSettings::ownGroups()
{
    return keys::ownGroups();
}

RememberedSettings::RememberedSettings(QSettings& settings) : s_(settings)
{
    readable_ = s_.status() == QSettings::NoError;
}

bool RememberedSettings::isSecret(const QString& key)
{
    const QString last = key.section(QLatin1Char('/'), -1);
    for (const char* name : kSecretNames) {
        if (last.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QVariant RememberedSettings::raw(const QString& key) const
{
    if (!readable_ || isSecret(key))
        return {};
    return s_.value(key);
}

std::optional<QString> RememberedSettings::text(const QString& key) const
{
    const QVariant v = raw(key);
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    QString t = v.toString();
    if (t.size() > kMaxText)
        return std::nullopt;
    return t;
}

std::optional<bool> RememberedSettings::flag(const QString& key) const
{
    const QVariant v = raw(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (v.typeId() == QMetaType::QString) {
        // Text formats keep booleans as words.
        if (v.toString() == QLatin1String("true"))
            return true;
        if (v.toString() == QLatin1String("false"))
            return false;
    }
    return std::nullopt;
}

std::optional<QPoint> RememberedSettings::point(const QString& key) const
{
    const QVariant v = raw(key);
    if (v.typeId() != QMetaType::QPoint)
        return std::nullopt;
    return v.toPoint();
}

std::optional<QStringList> RememberedSettings::list(const QString& key, qsizetype maxEntries) const
{
    if (!readable_)
        return std::nullopt;
    const QVariant size = s_.value(key + QStringLiteral("/size"));
    bool ok = false;
    const int n = size.toInt(&ok);
    if (!size.isValid() || !ok || n < 0)
        return std::nullopt;
    QStringList out;
    // Read no more than the caller keeps, however many the file claims.
    const int take = int(std::min<qsizetype>(n, maxEntries));
    for (int i = 1; i <= take; ++i) {
        if (auto t = text(key + QLatin1Char('/') + QString::number(i) + QStringLiteral("/text")))
            out.append(*t);
    }
    return out;
}

bool RememberedSettings::holds(const QString& key, const QVariant& value) const
{
    // Read back as the window reads it: a value of the wrong kind or a damaged one is not held,
    // and the next save writes a sound one.
    switch (value.typeId()) {
    case QMetaType::QStringList:
        return list(key, std::numeric_limits<int>::max()) == value.toStringList();
    case QMetaType::QPoint:
        return point(key) == value.toPoint();
    case QMetaType::Bool:
        return flag(key) == value.toBool();
    default:
        return text(key) == value.toString();
    }
}

bool RememberedSettings::present(const QString& key) const
{
    return s_.contains(key) || s_.contains(key + QStringLiteral("/size"));
}

bool RememberedSettings::toWrite(const QString& key, const QVariant& value)
{
    if (!baseline_)
        return true;
    if (recordOnly_) {
        // A key the file holds soundly, or does not hold at all (the design value shows), is
        // this window's baseline: written only when its user changes it, so two windows started
        // on a new file do not write each other's changes back to the design values. A damaged
        // value, or any in a file that could not be read, has none: the first save mends it.
        if (holds(key, value) || (readable_ && !present(key)))
            baseline_->insert(key, value);
        return false;
    }
    const auto it = baseline_->constFind(key);
    const bool changed = it == baseline_->constEnd() || *it != value;
    baseline_->insert(key, value);
    return changed && !recordOnly_;
}

void RememberedSettings::setText(const QString& key, const QString& value)
{
    if (isSecret(key) || !toWrite(key, value))
        return;
    s_.setValue(key, value);
}

void RememberedSettings::setFlag(const QString& key, bool value)
{
    if (isSecret(key) || !toWrite(key, value))
        return;
    s_.setValue(key, value);
}

void RememberedSettings::setPoint(const QString& key, const QPoint& value)
{
    if (!toWrite(key, value))
        return;
    s_.setValue(key, value);
}

void RememberedSettings::setList(const QString& key, const QStringList& values)
{
    if (!toWrite(key, values))
        return;
    s_.remove(key);
    s_.beginWriteArray(key, int(values.size()));
    for (int i = 0; i < values.size(); ++i) {
        s_.setArrayIndex(i);
        s_.setValue(QStringLiteral("text"), values[i]);
    }
    s_.endArray();
}

void RememberedSettings::remove(const QString& key)
{
    s_.remove(key);
}

void RememberedSettings::clearOwn()
{
    for (const QString& g : ownGroups())
        s_.remove(g);
}

bool RememberedSettings::sync()
{
    // A file that could not be parsed is written over with what this run keeps.
    s_.sync();
    return s_.status() != QSettings::AccessError;
}

QString windowPositionKey()
{
    return keys::kWindowPosition;
}

std::optional<QPoint> rememberedWindowPosition(QSettings& settings)
{
    return RememberedSettings(settings).point(windowPositionKey());
}

}  // namespace wn
