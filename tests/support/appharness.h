#pragma once
// The real main window on a program folder, with the scripted platform, for
// the offscreen window tests.

#include "gui/mainwindow.h"
#include "platform/scripted.h"

#include <QLineEdit>
#include <memory>

namespace qor::test {

// Files of a program folder.
void writeFile(const QString &dir, const QString &name, const QString &text);
QString readFile(const QString &dir, const QString &name);
// server.dat naming the SQLite database qor.db of the folder.
void writeSqliteServerDat(const QString &dir);

struct AppHarness {
    ScriptedMessages messages;
    ScriptedClock clock;
    ScriptedShell shell;
    ScriptedCursor cursor;
    ScriptedFileDialogs files;
    ScriptedTray tray;
    std::unique_ptr<Session> session;
    std::unique_ptr<MainWindow> window;
    bool ended = false;

    // Starts the program in dir (the program folder is the current directory).
    explicit AppHarness(const QString &dir, const QDateTime &now = QDateTime(QDate(2026, 12, 13), QTime(9, 5)));
    virtual ~AppHarness() = default;
    template <typename T> T *w(const char *name) { return window->findChild<T *>(QLatin1String(name)); }
    // Types the name and password into the login panel and presses OK.
    void login(const QString &name, const QString &password);
};

} // namespace qor::test
