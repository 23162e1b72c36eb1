/*
 * Works out the two link addresses. The defaults point at the guide's start page and its module
 * page, and load overlays lines from the links file through parse, which keeps an address only
 * when acceptable approves it. A failure at any stage leaves the addresses from the earlier stage
 * in place.
 */
#include "extras/links.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace wn::links {

namespace {
// A links file is a few lines; anything larger is not one.
constexpr qint64 kMaxFileSize = 64 * 1024;
constexpr qsizetype kMaxAddressLength = 2048;
}  // namespace

bool acceptable(const QUrl& url)
{
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty() && url.userInfo().isEmpty();
    if (scheme == QLatin1String("file"))
        return url.isLocalFile() && QDir::isAbsolutePath(url.toLocalFile());
    return false;
}

QString guidePath(const QString& programDir, const QStringList& docDirsFromProgram)
{
    const QDir dir(programDir);
    QStringList candidates{dir.filePath(QString::fromLatin1(kGuideFile))};
    for (const QString& rel : docDirsFromProgram)
        candidates << QDir::cleanPath(dir.filePath(rel + QLatin1Char('/') + QString::fromLatin1(kGuideFile)));
    for (const QString& c : candidates)
        if (QFileInfo(c).isFile())
            return c;
    // When no candidate exists, the last one is returned; that is the program-folder path only if
    // no documentation folders are given.
    return candidates.last();
}

Links defaults(const QString& guideFile)
{
    Links l;
    l.forum = QUrl::fromLocalFile(guideFile);
    // The module page is looked for in the same folder as the start page.
    l.shop = QUrl::fromLocalFile(QFileInfo(guideFile).dir().filePath(QString::fromLatin1(kModulePage)));
    return l;
}

Links parse(const QByteArray& text, Links base, QStringList* problems)
{
    auto decoder = QStringDecoder(QStringDecoder::Utf8);
    const QString all = decoder.decode(text);
    // A single invalid byte anywhere rejects the whole file, not just the line it is on.
    if (decoder.hasError()) {
        if (problems)
            *problems << QStringLiteral("not UTF-8 text");
        return base;
    }
    // Splitting on LF alone also handles CR LF files, because trimmed drops the CR.
    const QStringList lines = all.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const auto bad = [&](const QString& why) {
            if (problems)
                *problems << QStringLiteral("line %1: %2").arg(i + 1).arg(why);
        };
        // The first '=' splits the line, so a value may itself contain '='.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) {
            bad(QStringLiteral("no '='"));
            continue;
        }
        const QString name = line.left(eq).trimmed().toLower();
        const QString value = line.mid(eq + 1).trimmed();
        QUrl* target = name == QLatin1String("forum") ? &base.forum
            : name == QLatin1String("shop")           ? &base.shop
                                                      : nullptr;
        if (!target) {
            bad(QStringLiteral("unknown name"));
            continue;
        }
        if (value.size() > kMaxAddressLength) {
            bad(QStringLiteral("address too long"));
            continue;
        }
        // StrictMode leaves a malformed value invalid instead of corrected, so acceptable rejects
        // it. A later good line for the same name overrides an earlier one.
        const QUrl url(value, QUrl::StrictMode);
        if (!acceptable(url)) {
            bad(QStringLiteral("not an http, https or file address"));
            continue;
        }
        *target = url;
    }
    return base;
}

Links load(const QString& programDir, const QStringList& docDirsFromProgram)
{
    const Links base = defaults(guidePath(programDir, docDirsFromProgram));
    QFile f(QDir(programDir).filePath(QString::fromLatin1(kLinksFile)));
    // The size check before reading, together with reading one byte past the limit, refuses a file
    // that is too large, even one that grew after it was opened.
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxFileSize)
        return base;
    const QByteArray text = f.read(kMaxFileSize + 1);
    if (f.error() != QFileDevice::NoError || text.size() > kMaxFileSize)
        return base;
    return parse(text, base);
}

}  // namespace wn::links
