#pragma once
// Values given from outside a script (--set, the window's values field) are often passwords:
// whatever a run writes down — a step's line, a report, the transcript, an error — carries them
// as "***", including where the module echoes them back. The receive log on screen is not a
// report and stays a true record.
#include <QString>
#include <QStringList>

#include "script/script.h"

namespace wn {

class SecretMask {
public:
    // Values shorter than this are not masked: "***" for every "1" or "on" would make a report
    // unreadable (line numbers, times and answers all have them), and a value that short is no
    // secret anyway — a Wi-Fi password has at least 8 characters.
    static constexpr int kMinChars = 4;
    static constexpr QLatin1StringView kMark{"***"};

    SecretMask() = default;
    explicit SecretMask(const ScriptValues& given);
    void add(const QString& value);
    bool isEmpty() const { return secrets_.isEmpty(); }
    const QStringList& secrets() const { return secrets_; }

    // The text with every secret replaced. A text cut out of a longer one (a reply kept only
    // in its last part, a run that stopped mid-echo) may begin with the end of a secret or end
    // with its beginning: those pieces, when at least kMinChars long, are masked too.
    QString apply(const QString& text) const;

private:
    QStringList secrets_;  // longest first: a secret inside another is masked as part of it
};

}  // namespace wn
