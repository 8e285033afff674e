/*
 * Builds the real main window and session over scripted platform objects in a program folder, with
 * helpers that write and read that folder's files; tests then drive widgets found by object name.
 */
#include "appharness.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>

namespace qor::test {

void writeFile(const QString &dir, const QString &name, const QString &text)
{
    QFile f(QDir(dir).filePath(name));
    // A fixture file that cannot be written stops the whole test run.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(f.fileName()));
    f.write(text.toUtf8());
}

QString readFile(const QString &dir, const QString &name)
{
    QFile f(QDir(dir).filePath(name));
    // Returns an empty string when the file is missing or cannot be opened.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void writeSqliteServerDat(const QString &dir)
{
    writeFile(dir, QStringLiteral("server.dat"),
              QStringLiteral("[MSSQL]\nQOR_hostname_Text=localhost\nQOR_DataBase_Text=qor.db\nQOR_Driver_Text=SQLite\n"));
}

AppHarness::AppHarness(const QString &dir, const QDateTime &now)
{
    clock.current = now;
    QDir::setCurrent(dir);
    session = std::make_unique<Session>(messages, clock);
    window = std::make_unique<MainWindow>(*session, Platform{messages, clock, shell, cursor, files});
    // Ending the program only sets the flag, so the test keeps running and can check it.
    window->endProgram = [this] { ended = true; };
    window->setTray(&tray);
}

void AppHarness::login(const QString &name, const QString &password)
{
    w<QLineEdit>("EditLogin")->setText(name);
    w<QLineEdit>("EditPass")->setText(password);
    w<QPushButton>("btnLogin")->click();
}

} // namespace qor::test
