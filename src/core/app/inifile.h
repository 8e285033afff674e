#pragma once
// INI files with the Windows rules: section and key names match without regard
// to case, values are trimmed, section names may hold a backslash. Order and
// spelling of what was read are kept when the file is written again.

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
    bool save(const QString &path) const;   // UTF-8, CRLF-free
    void parse(const QString &text);
    QString toText() const;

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
    struct Entry { QString key, value; };
    struct Section { QString name; std::vector<Entry> entries; };
    std::vector<Section> sections_;
    const Section *find(const QString &name) const;
    Section *find(const QString &name);
};

} // namespace qor
