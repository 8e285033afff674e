// The user administration and the program settings, opened from the group "Program".

#include "mainwindow.h"

#include "gui/setupform.h"
#include "gui/usersform.h"

namespace qor {

void MainWindow::grpProgItems0Click()
{
    // Created anew each time; the logged-in user stays the session's whatever row the form leaves current.
    UsersForm form(session_, platform_.messages, this);
    form.exec();
}

void MainWindow::grpProgItems1Click()
{
    SetupForm form(session_, platform_.messages, this);
    form.exec();
}

} // namespace qor
