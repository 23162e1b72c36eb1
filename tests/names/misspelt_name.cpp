// Must not compile: Comand10 is not a control of the window (Command10 is). The test that
// builds this file passes only on that error.
#include "form/names.h"

QPushButton* misspelt(const wn::form::Form& form)
{
    return form.get(wn::ui::Comand10);
}
