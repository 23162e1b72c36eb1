#pragma once
// Remembered settings as one table per owner: each row names the key, the control (or action,
// or list) that shows the value, and how the value is kept. Restore and save both read the
// same table, so a control cannot be restored without being saved or the other way round.
#include <QString>
#include <variant>
#include <vector>

class QAbstractButton;
class QAction;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace wn {

class RememberedSettings;
class SendHistory;

struct SettingBinding {
    enum class Kind {
        Text,  // a line's text, a combo box's shown text (its item when one matches), a box's text
        Flag,  // a check box or a checkable action
        Option,  // an option button: only the chosen one of a group is applied, the others follow
        List,  // the send history, oldest first
    };
    using Control = std::variant<QLineEdit*, QComboBox*, QPlainTextEdit*, QAbstractButton*, QAction*, SendHistory*>;

    QString key;
    Control control;
    Kind kind;
};
using SettingBindings = std::vector<SettingBinding>;

// A value missing from the file (or unreadable) leaves its control as it is.
void restoreSettings(const RememberedSettings& settings, const SettingBindings& bindings);
void saveSettings(RememberedSettings& settings, const SettingBindings& bindings);

// Shows `text` in the combo box: selects the item that says it, or sets it as the edit text.
void setComboText(QComboBox* combo, const QString& text);

}  // namespace wn
