#pragma once
// The check for a newer program in the update folder and the start of its installer.

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace qor {

class Shell;

namespace update {

// Marks the version text inside a program file, so that it can be read without starting it.
inline constexpr char kVersionMarker[] = "QOR-FILEVERSION=";
// The version text of a program file that carries none.
inline const QString kNoVersion = QStringLiteral("<není dostupné ...>");
inline const QString kNewVersionMessage = QStringLiteral(
    "K dispozici je nová verze programu \"Qorvena\". Program bude nyní ukončen a spustí se automatická "
    "instalace. Počkejte prosím, než se dokončí instalace a poté spuťte program \"Qorvena\" znovu.");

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
    bool install = false;
    QString runningVersion, folderVersion;
};
// Compares the running program with the update folder's; an unreachable folder or one
// without the program file decides nothing.
Decision check(const QString &runningProgram, const QString &updateFolder);
// Starts the folder's installer: on Windows the package with "/passive /norestart" in
// that folder, elsewhere opened by the desktop's package installer. Its result is not
// checked: the program ends anyway.
void startInstaller(Shell &shell, const QString &updateFolder);

} // namespace update
} // namespace qor
