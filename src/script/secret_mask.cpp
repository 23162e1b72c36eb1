/*
 * Keeps the secret values and replaces them in text with kMark. add keeps the list unique and
 * sorted longest first. apply replaces whole occurrences, then masks a piece of a secret left at
 * either edge of the text.
 */
#include "script/secret_mask.h"

#include <algorithm>

namespace wn {

SecretMask::SecretMask(const ScriptValues& given)
{
    for (auto it = given.cbegin(); it != given.cend(); ++it)
        add(it.value());
}

void SecretMask::add(const QString& value)
{
    // Values shorter than kMinChars, and repeats, are ignored.
    if (value.size() < kMinChars || secrets_.contains(value))
        return;
    secrets_.append(value);
    // Longest first: "password123" is replaced before "word", which then no longer matches. The
    // sort is stable, so equal lengths keep the order they were added in.
    std::stable_sort(secrets_.begin(), secrets_.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });
}

QString SecretMask::apply(const QString& text) const
{
    if (secrets_.isEmpty() || text.isEmpty())
        return text;
    QString s = text;
    for (const QString& secret : secrets_)
        s.replace(secret, kMark);
    for (const QString& secret : secrets_) {
        // For example, with the secret "hunter22" and the text "er22 OK", the suffixes are tried
        // from length 7 down to 4; "er22" matches at 4, giving "*** OK".
        for (qsizetype k = secret.size() - 1; k >= kMinChars; --k) {
            if (s.startsWith(QStringView(secret).right(k))) {
                s.replace(0, k, kMark);
                break;
            }
        }
        for (qsizetype k = secret.size() - 1; k >= kMinChars; --k) {
            if (s.endsWith(QStringView(secret).left(k))) {
                s.replace(s.size() - k, k, kMark);
                break;
            }
        }
    }
    return s;
}

}  // namespace wn
