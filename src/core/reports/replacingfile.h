#pragma once
// A file written beside its target and put in the target's place only when it
// is whole: a failed, cancelled or killed write leaves the earlier file as it
// was and nothing beside it. On Linux the part has no name until it is linked
// in; where the folder's file system cannot make such a file, the part is a
// hidden ".NAME.qorpart-XXXXXX", locked while it is written, and the next write
// into the folder removes those whose writer is gone.

#include <QFile>
#include <QString>

namespace qor::report {

class ReplacingFile {
public:
    enum class Fault {
        None,
        NotAFile,   // the target exists and is a folder, a device or the like
        NoFolder,   // the part cannot be made: no such folder, or no right to write there
        Write,      // a write, the flush to disk or the rename failed
    };

    // How the part is made: without a name where the folder allows it, or named.
    enum class Naming { Unnamed, Named };
    explicit ReplacingFile(const QString &target, Naming naming = Naming::Unnamed);
    ~ReplacingFile();   // a part not committed is removed
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    // Makes the part; false with fault() set.
    bool open();
    // The part to write to; a failed write is remembered and fails commit().
    QIODevice &device();
    // A name under which a writer that wants a name opens the part.
    QString path() const;
    // Flushes the part to disk and renames it over the target; false with fault() set.
    bool commit();
    Fault fault() const { return fault_; }

private:
    // Our device: every write that does not go through whole is remembered.
    class Part : public QFile {
    public:
        bool failed = false;

    protected:
        qint64 writeData(const char *data, qint64 len) override;
    };

    bool makeNamedPart();
    bool fail(Fault f);

    QString target_;
    Naming naming_;
    QString folder_;
    QString named_;   // the part's name; empty while it has none
    int fd_ = -1;
    Part part_;
    bool committed_ = false;
    Fault fault_ = Fault::None;
};

} // namespace qor::report
