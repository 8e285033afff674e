#include "reports/replacingfile.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qor::report {

namespace {

const QLatin1String kPartMark(".qorpart-");

QByteArray encoded(const QString &name) { return QFile::encodeName(name); }

// A hidden name of a part of the target, new with each call.
QString partName(const QString &folder, const QString &fileName)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString tail;
    for (int k = 0; k < 6; ++k)
        tail += QLatin1Char(letters[QRandomGenerator::global()->bounded(62)]);
    return folder + QStringLiteral("/.") + fileName + kPartMark + tail;
}

bool sameFile(int fd, const QByteArray &name)
{
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 && ::lstat(name.constData(), &named) == 0 && held.st_dev == named.st_dev
           && held.st_ino == named.st_ino;
}

// Removes the parts in the folder that no writer holds locked: their writer was killed.
void removeStaleParts(const QString &folder)
{
    const QDir dir(folder);
    const QStringList names = dir.entryList({QStringLiteral(".*") + kPartMark + QStringLiteral("??????")},
                                            QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString &name : names) {
        const QByteArray path = encoded(dir.filePath(name));
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && sameFile(fd, path))
            ::unlink(path.constData());
        ::close(fd);
    }
}

} // namespace

qint64 ReplacingFile::Part::writeData(const char *data, qint64 len)
{
    const qint64 written = QFile::writeData(data, len);
    if (written != len)
        failed = true;
    return written;
}

ReplacingFile::ReplacingFile(const QString &target, Naming naming)
    : target_(QFileInfo(target).absoluteFilePath()), naming_(naming)
{
}

ReplacingFile::~ReplacingFile()
{
    part_.close();
    // Removed while still locked, so that no cleaner takes it for another's.
    if (!committed_ && !named_.isEmpty())
        ::unlink(encoded(named_).constData());
    if (fd_ >= 0)
        ::close(fd_);
}

bool ReplacingFile::fail(Fault f)
{
    fault_ = f;
    return false;
}

bool ReplacingFile::open()
{
    struct stat st {};
    if (::stat(encoded(target_).constData(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return fail(Fault::NotAFile);
        // A link to a file: the file it names is replaced, as a write straight into it would change it.
        target_ = QFileInfo(target_).canonicalFilePath();
    }
    folder_ = QFileInfo(target_).absolutePath();
    removeStaleParts(folder_);
#ifdef O_TMPFILE
    // A file of the folder without a name: a killed run leaves nothing. It is linked
    // in through its name in /proc, which therefore must be there.
    if (naming_ == Naming::Unnamed)
        fd_ = ::open(encoded(folder_).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd_ >= 0 && ::access(encoded(path()).constData(), F_OK) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
    // Locked now, as a named part is: the name it gets at the end is then never taken for a leftover.
    if (fd_ >= 0)
        ::flock(fd_, LOCK_EX);
#endif
    if (fd_ < 0 && !makeNamedPart())
        return fail(Fault::NoFolder);
    if (!part_.open(fd_, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle))
        return fail(Fault::NoFolder);
    return true;
}

bool ReplacingFile::makeNamedPart()
{
    const QString fileName = QFileInfo(target_).fileName();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = partName(folder_, fileName);
        const QByteArray n = encoded(name);
        const int fd = ::open(n.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        // Locked before anything is written; a cleaner that removed it before the lock
        // was taken makes us take another name.
        if (::flock(fd, LOCK_EX) == 0 && !sameFile(fd, n)) {
            ::close(fd);
            continue;
        }
        fd_ = fd;
        named_ = name;
        return true;
    }
    return false;
}

QIODevice &ReplacingFile::device() { return part_; }

QString ReplacingFile::path() const
{
    return named_.isEmpty() ? QStringLiteral("/proc/self/fd/%1").arg(fd_) : named_;
}

bool ReplacingFile::commit()
{
    if (fd_ < 0 || part_.failed || ::fsync(fd_) != 0)
        return fail(Fault::Write);
    if (named_.isEmpty()) {
        // Linked under a name of its own first: a link cannot replace the target.
        const QByteArray proc = encoded(path());
        const QString fileName = QFileInfo(target_).fileName();
        for (int attempt = 0; named_.isEmpty() && attempt < 100; ++attempt) {
            const QString name = partName(folder_, fileName);
            if (::linkat(AT_FDCWD, proc.constData(), AT_FDCWD, encoded(name).constData(), AT_SYMLINK_FOLLOW) == 0)
                named_ = name;
            else if (errno != EEXIST)
                return fail(Fault::Write);
        }
        if (named_.isEmpty())
            return fail(Fault::Write);
    }
    if (std::rename(encoded(named_).constData(), encoded(target_).constData()) != 0)
        return fail(Fault::Write);
    named_.clear();
    committed_ = true;
    // The new name on disk too.
    if (const int dir = ::open(encoded(folder_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

} // namespace qor::report
