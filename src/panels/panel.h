#pragma once
// What the command pages share: a button whose line is built from its frame's fields at the
// moment of the click, and the reading of those fields.
#include <QAbstractButton>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "console/console.h"
#include "form/form.h"

namespace wn::panels {

// A command button of a page. `line` reads the fields and returns the AT command text without
// its line end; no value means the fields select no command and the click sends nothing.
struct PanelButton {
    form::Name<QAbstractButton> name;
    std::function<std::optional<QString>(const form::Form&)> line;
    // The option the line depends on is read before the port is looked at.
    bool readFirst = false;
};

// The current text of a text box or of an editable combo box, whole and unchanged.
QString fieldText(const form::Form& form, form::Name<QWidget> name);
bool isChecked(const form::Form& form, form::Name<QAbstractButton> name);

// What the user calls a field: the caption of the label beside it, with its designer name.
QString fieldCaption(const QWidget* field);

// The line cut into the pieces it was built from: each field's text (found whole in the line)
// named by its field, the rest the command's own; joined, the pieces are the line.
QList<Console::SendPart> lineParts(const QString& line, const QList<Console::SendPart>& fields);

// Each click: port check (the port-closed box when it is not open), then the line, sent through
// the console, which writes it with CR LF, logs it and counts the bytes written.
void wireButtons(form::Form& form, Console& console, const std::vector<PanelButton>& buttons);

}  // namespace wn::panels
