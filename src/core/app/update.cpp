#include "app/update.h"
#include "platform/messages.h"
#include "platform/shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace qor::update {

QString programFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("qor.exe");
#else
    return QStringLiteral("qor");
#endif
}

QString installerFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("zuviv.msi");
#else
    return QStringLiteral("zuviv.deb");
#endif
}

QString versionText(const QString &programFile)
{
    QFile f(programFile);
    if (!f.open(QIODevice::ReadOnly))
        return kNoVersion;
    const QByteArray marker(kVersionMarker);
    constexpr qsizetype kChunk = 1 << 20, kLongest = 64;
    // Read in pieces and stop at the mark: it sits among the constants, well before the
    // debug information that makes up most of a program file read at every start.
    QByteArray window;
    while (true) {
        const QByteArray piece = f.read(kChunk);
        const bool last = piece.isEmpty();
        window += piece;
        // The reading code carries the marker too, followed by no version: take the first
        // occurrence that is followed by one.
        qsizetype next = 0;
        for (qsizetype at = window.indexOf(marker); at >= 0; at = window.indexOf(marker, at + 1)) {
            const qsizetype from = at + marker.size();
            const qsizetype end = window.indexOf('\0', from);
            if (end < 0 && !last && window.size() - from <= kLongest)
                break;   // cut by the piece's end: look again with the next piece
            next = at + 1;
            if (end < 0 || end - from > kLongest)
                continue;
            const QString text = QString::fromLatin1(window.mid(from, end - from));
            if (parseVersion(text))
                return text;
        }
        if (last)
            return kNoVersion;
        // Keep only what a mark cut by the piece's end may still need.
        const qsizetype keep = std::max(next, window.size() - marker.size() - kLongest);
        window.remove(0, std::max<qsizetype>(0, keep));
    }
}

std::optional<std::array<quint32, 4>> parseVersion(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    std::array<quint32, 4> v{};
    for (int i = 0; i < 4; ++i) {
        const QString &p = parts[i];
        bool ok = !p.isEmpty() && std::all_of(p.begin(), p.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; });
        v[i] = ok ? p.toUInt(&ok) : 0;
        if (!ok)
            return std::nullopt;
    }
    return v;
}

bool isNewer(const QString &running, const QString &candidate)
{
    const auto have = parseVersion(running), offered = parseVersion(candidate);
    // Numbers, not characters: "9.0.0.0" is older than "10.3.0.0". Without a version on
    // either side nothing is installed, else it would start at every start.
    return have && offered && *offered > *have;
}

Decision check(const QString &runningProgram, const QString &updateFolder)
{
    Decision d;
    if (updateFolder.isEmpty())
        return d;
    const QString candidate = QDir(updateFolder).filePath(programFileName());
    if (!QFileInfo(candidate).isFile())
        return d;
    d.runningVersion = versionText(runningProgram);
    d.folderVersion = versionText(candidate);
    d.newer = isNewer(d.runningVersion, d.folderVersion);
    d.package = QDir(updateFolder).filePath(installerFileName());
    // A folder copied by halves must not end every start: only a package there is to read counts.
    QFile package(d.package);
    d.install = d.newer && QFileInfo(d.package).isFile() && package.open(QIODevice::ReadOnly) && package.size() > 0;
    return d;
}

bool startInstaller(Shell &shell, const QString &updateFolder)
{
    const QString package = QDir(updateFolder).filePath(installerFileName());
#ifdef Q_OS_WIN
    return shell.start(package, {QStringLiteral("/passive"), QStringLiteral("/norestart")}, updateFolder);
#else
    return shell.open(package);
#endif
}

bool offer(const Decision &d, const QString &updateFolder, Messages &messages, Shell &shell)
{
    if (!d.newer)
        return false;
    auto told = [&](const QString &text) {
        messages.show(text.arg(QDir::toNativeSeparators(d.package), d.folderVersion, d.runningVersion), MsgKind::Warning);
        return false;
    };
    if (!d.install)
        return told(kUnusablePackageMessage);
    messages.show(kNewVersionMessage);
    if (!startInstaller(shell, updateFolder))
        return told(kInstallerNotStartedMessage);
    return true;
}

} // namespace qor::update
