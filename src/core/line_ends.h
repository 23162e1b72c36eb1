#pragma once
#include <QString>

namespace wn {

// CR LF and a lone CR become LF: what a log shows as one line break, whichever way the text
// goes (received, or sent and echoed into a log).
QString normalizeLineEnds(const QString& text);

}  // namespace wn
