#pragma once
// Where the program's folder is and where the files it ships with (help, report
// templates) are found; the opening of the manual.

#include <QString>
#include <QStringList>

namespace qor {

class Messages;
class Shell;

namespace texts {
inline const QString kHelpMissing = QStringLiteral(
    "Nápovědu nelze otevřít: soubor \"%1\" nebyl nalezen ve složce programu ani v instalaci programu.");
inline const QString kHelpNotOpened = QStringLiteral(
    "Nápovědu \"%1\" se nepodařilo otevřít: pro soubory html není nastaven žádný program.");
} // namespace texts

// The program folder: the one named on the command line; else the current folder when it
// is set up (server.dat); else ~/Qorvena when that one is, as the desktop menu starts the
// program in the home folder; else the current folder, which then reports what is missing.
QString programFolder(const QStringList &arguments, const QString &current, const QString &home);

// A shipped file, by its path below the program folder ("Help/index.html"): the program
// folder's own copy first, then the installed one (<prefix>/share/qorvena beside bin/).
// Empty when neither exists.
QString shippedFile(const QString &relativePath, const QString &programDir, const QString &applicationDir);

// Opens the manual, Help/index.html found as shippedFile finds it, in the desktop's
// program for HTML. A manual that is missing or that nothing opens is told; false then.
bool openHelp(const QString &programDir, const QString &applicationDir, Shell &shell, Messages &messages);

// The program's temporary folder: one named after the program in the user's temporary
// folder (/tmp/qor for qor); the start makes it.
QString programTempFolder();

} // namespace qor
