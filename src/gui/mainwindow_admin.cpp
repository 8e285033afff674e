// The user administration and the program settings, opened from the group "Program".

#include "mainwindow.h"

#include "gui/setupform.h"
#include "gui/usersform.h"

namespace qor {

// Both are hidden from whoever may not administer; a way in that bypasses the side bar
// (a shortcut, a script) is refused here too.
void MainWindow::grpProgItems0Click()
{
    if (!session_.mayAdminister() || blocked_)
        return;
    // Created anew each time; the logged-in user stays the session's whatever row the form leaves current.
    UsersForm form(session_, platform_.messages, this);
    form.exec();
}

void MainWindow::grpProgItems1Click()
{
    if (!session_.mayAdminister() || blocked_)
        return;
    SetupForm form(session_, platform_.messages, this);
    form.exec();
}

} // namespace qor
