#pragma once
// INI files with the Windows rules: section and key names match without regard
// to case, values are trimmed, section names may hold a backslash. Order and
// spelling of what was read are kept when the file is written again. A file
// beginning with a byte-order mark is read in that encoding (UTF-8, UTF-16 LE
// or BE, as Notepad saves them) and written back in the same one.

#include <QString>
#include <QStringList>
#include <vector>

namespace qor {

class IniFile {
public:
    IniFile() = default;
    explicit IniFile(const QString &path) { load(path); }

    // A missing file is an empty one; returns false only when it exists but cannot be read.
    bool load(const QString &path);
    bool save(const QString &path) const;   // in the encoding read (UTF-8 without a mark for a new file)
    void parse(const QString &text);
    // The bytes of a file: its byte-order mark decides the encoding; without one, UTF-8.
    void parseBytes(const QByteArray &bytes);
    QString toText() const;
    QByteArray toBytes() const;

    bool hasSection(const QString &section) const;
    QStringList keys(const QString &section) const;
    bool contains(const QString &section, const QString &key) const;
    QString value(const QString &section, const QString &key, const QString &def = {}) const;
    bool boolValue(const QString &section, const QString &key, bool def) const;   // "True"/"False"
    int intValue(const QString &section, const QString &key, int def) const;
    void setValue(const QString &section, const QString &key, const QString &value);
    void setBool(const QString &section, const QString &key, bool value);
    void removeSection(const QString &section);

private:
    enum class Encoding { Utf8, Utf8Bom, Utf16Le, Utf16Be };
    Encoding encoding_ = Encoding::Utf8;
    struct Entry { QString key, value; };
    struct Section { QString name; std::vector<Entry> entries; };
    std::vector<Section> sections_;
    const Section *find(const QString &name) const;
    Section *find(const QString &name);
};

} // namespace qor
