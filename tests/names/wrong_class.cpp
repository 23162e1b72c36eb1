// Must not compile: Command10 is a button, not a text box. The test that builds this file
// passes only on that error.
#include "form/names.h"

QLineEdit* wrongClass(const wn::form::Form& form)
{
    return form.get<QLineEdit>(wn::ui::Command10);
}
