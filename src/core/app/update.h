#pragma once
// The check for a newer program in the update folder and the start of its installer.

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace qor {

class Messages;
class Shell;

namespace update {

// Marks the version text inside a program file, so that it can be read without starting it.
inline constexpr char kVersionMarker[] = "QOR-FILEVERSION=";
// The version text of a program file that carries none.
inline const QString kNoVersion = QStringLiteral("<není dostupné ...>");
inline const QString kNewVersionMessage = QStringLiteral(
    "K dispozici je nová verze programu \"Qorvena\". Program bude nyní ukončen a spustí se automatická "
    "instalace. Počkejte prosím, než se dokončí instalace a poté spuťte program \"Qorvena\" znovu.");
// %1 the package, %2 the folder's version, %3 the running version.
inline const QString kUnusablePackageMessage = QStringLiteral(
    "Ve složce aktualizací je nová verze programu \"Qorvena\" (%2), ale její instalační balíček \"%1\" chybí "
    "nebo jej nelze otevřít. Program pokračuje ve verzi %3. Oznamte to prosím správci programu.");
inline const QString kInstallerNotStartedMessage = QStringLiteral(
    "Instalaci nové verze %2 nelze spustit: instalační balíček \"%1\" nemá v tomto počítači žádný program, "
    "který by jej otevřel. Program pokračuje ve verzi %3. Oznamte to prosím správci programu.");

// The program file's name in the update folder and its installer package.
QString programFileName();
QString installerFileName();

// The version text of a program file: the four numbers after the marker, or kNoVersion.
QString versionText(const QString &programFile);
// "10.3.0.0" as its four numbers; nothing when the text is not four numbers.
std::optional<std::array<quint32, 4>> parseVersion(const QString &text);
// True only when both texts are versions and the candidate's numbers are greater;
// a file without a version never counts as newer.
bool isNewer(const QString &running, const QString &candidate);

// What the first showing decides.
struct Decision {
    bool newer = false;         // the folder's program is newer than the running one
    bool install = false;       // newer, and its installer package can be read
    QString runningVersion, folderVersion;
    QString package;            // the installer package of the folder
};
// Compares the running program with the update folder's; an unreachable folder or one
// without the program file decides nothing. A package that is missing, empty or
// unreadable (a folder still being copied) installs nothing.
Decision check(const QString &runningProgram, const QString &updateFolder);
// Starts the folder's installer: on Windows the package with "/passive /norestart" in
// that folder, elsewhere opened by the desktop's package installer. False when it
// could not be started.
bool startInstaller(Shell &shell, const QString &updateFolder);

// QOR_Update after the check: the new version's message and the installer's start. True
// when the program must end for the installation. A newer program whose package cannot
// be used, or an installer that does not start, is told once and the program goes on.
bool offer(const Decision &d, const QString &updateFolder, Messages &messages, Shell &shell);

} // namespace update
} // namespace qor
