#pragma once
#include <QString>

namespace wn {

// CR LF and a lone CR become LF: what a log shows as one line break, whichever way the text
// goes (received, or sent and echoed into a log).
QString normalizeLineEnds(const QString& text);

// A send box's text as it goes on the wire, from either page: every line break (LF, CR, CR LF,
// or the text box's own separators) becomes CR LF, as the module expects.
QString wireLineEnds(const QString& text);

}  // namespace wn
