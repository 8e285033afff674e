/*
 * Keeps an INI file as an ordered list of sections, each an ordered list of key/value entries, and
 * finds names by a linear, case-insensitive scan through find. Reading goes load, then parseBytes,
 * which picks the encoding from a byte-order mark, then parse on the decoded text. Writing goes
 * toText, then toBytes in the remembered encoding, then save through QSaveFile, which replaces the
 * old file only on commit. setValue appends missing sections and keys at the end, so new entries
 * follow those that were read.
 */
#include "app/inifile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace qor {

bool IniFile::load(const QString &path)
{
    sections_.clear();
    QFile f(path);
    // The sections were already cleared above, so a missing file leaves an empty object and counts
    // as success.
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly))
        return false;
    parseBytes(f.readAll());
    return true;
}

void IniFile::parseBytes(const QByteArray &bytes)
{
    qsizetype skip = 0;
    QStringConverter::Encoding enc = QStringConverter::Utf8;
    encoding_ = Encoding::Utf8;
    // The UTF-8 mark is tested before the UTF-16 ones. For example, bytes beginning FF FE 5B
    // select Utf16Le and skip 2, so the decoder starts at the "[".
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        encoding_ = Encoding::Utf8Bom;
        skip = 3;
    } else if (bytes.startsWith("\xFF\xFE")) {
        encoding_ = Encoding::Utf16Le;
        enc = QStringConverter::Utf16LE;
        skip = 2;
    } else if (bytes.startsWith("\xFE\xFF")) {
        encoding_ = Encoding::Utf16Be;
        enc = QStringConverter::Utf16BE;
        skip = 2;
    }
    QStringDecoder decode(enc, QStringConverter::Flag::Stateless);
    // parse resets encoding_ to Utf8 for callers that hand it plain text, so the encoding detected
    // here is saved and put back after it.
    const Encoding keep = encoding_;
    parse(decode(QByteArrayView(bytes).sliced(skip)));
    encoding_ = keep;
}

void IniFile::parse(const QString &text)
{
    sections_.clear();
    encoding_ = Encoding::Utf8;
    Section *current = nullptr;
    // Lines are split at '\n' only; trimmed() then removes the '\r' of Windows line ends together
    // with the other blanks.
    const auto lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        // A header needs both brackets and its name is trimmed, so "[ MSSQL ]" gives "MSSQL". A
        // repeated header, in any letter case, continues the earlier section instead of adding a
        // second one.
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = line.mid(1, line.size() - 2).trimmed();
            current = find(name);
            if (!current) {
                sections_.push_back({name, {}});
                current = &sections_.back();
            }
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Lines before the first header, lines with no '=' and lines starting with '=' (an empty
        // key) are skipped, and so are not written back by save.
        if (!current || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        bool replaced = false;
        for (Entry &e : current->entries)
            if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
                // The first occurrence wins, as with the Windows profile functions.
                replaced = true;
                break;
            }
        if (!replaced)
            current->entries.push_back({key, value});
    }
}

QString IniFile::toText() const
{
    QString out;
    for (const Section &s : sections_) {
        // Only names, keys and values are written back, each section followed by one blank line;
        // comment lines and the original spacing are not reproduced.
        out += QLatin1Char('[') + s.name + QLatin1String("]\n");
        for (const Entry &e : s.entries)
            out += e.key + QLatin1Char('=') + e.value + QLatin1Char('\n');
        out += QLatin1Char('\n');
    }
    return out;
}

QByteArray IniFile::toBytes() const
{
    switch (encoding_) {
    case Encoding::Utf8: break;
    case Encoding::Utf8Bom: return QByteArray("\xEF\xBB\xBF") + toText().toUtf8();
    case Encoding::Utf16Le:
    case Encoding::Utf16Be: {
        const bool le = encoding_ == Encoding::Utf16Le;
        QStringEncoder encode(le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        // The mark is written by hand because a QStringEncoder built without the WriteBom flag
        // does not add one.
        return QByteArray(le ? "\xFF\xFE" : "\xFE\xFF", 2) + QByteArray(encode(toText()));
    }
    }
    // The plain Utf8 case breaks out of the switch to here: UTF-8 with no mark.
    return toText().toUtf8();
}

bool IniFile::save(const QString &path) const
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(toBytes());
    // commit() reports a failed write as well; on failure the existing file at path stays
    // untouched.
    return f.commit();
}

const IniFile::Section *IniFile::find(const QString &name) const
{
    for (const Section &s : sections_)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

IniFile::Section *IniFile::find(const QString &name)
{
    // The non-const overload reuses the const search; the cast only removes the constness that
    // std::as_const added.
    return const_cast<Section *>(std::as_const(*this).find(name));
}

bool IniFile::hasSection(const QString &section) const { return find(section) != nullptr; }

QStringList IniFile::keys(const QString &section) const
{
    QStringList out;
    if (const Section *s = find(section))
        for (const Entry &e : s->entries)
            out << e.key;
    return out;
}

bool IniFile::contains(const QString &section, const QString &key) const
{
    if (const Section *s = find(section))
        for (const Entry &e : s->entries)
            if (e.key.compare(key, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

QString IniFile::value(const QString &section, const QString &key, const QString &def) const
{
    if (const Section *s = find(section))
        for (const Entry &e : s->entries)
            if (e.key.compare(key, Qt::CaseInsensitive) == 0)
                return e.value;
    return def;
}

bool IniFile::boolValue(const QString &section, const QString &key, bool def) const
{
    const QString v = value(section, key);
    // "true", "TRUE" and "1" give true and "false"/"0" give false; anything else, including a
    // missing key (empty text) or "yes", gives def.
    if (v.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || v == QLatin1String("1"))
        return true;
    if (v.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || v == QLatin1String("0"))
        return false;
    return def;
}

int IniFile::intValue(const QString &section, const QString &key, int def) const
{
    bool ok = false;
    // A missing key reads as an empty text, which does not convert, so it gives def just as a
    // non-number does.
    const int v = value(section, key).toInt(&ok);
    return ok ? v : def;
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    Section *s = find(section);
    if (!s) {
        sections_.push_back({section, {}});
        s = &sections_.back();
    }
    for (Entry &e : s->entries)
        if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
            // An existing key keeps its original spelling; only its value is replaced, trimmed as
            // parsed values are.
            e.value = value.trimmed();
            return;
        }
    s->entries.push_back({key, value.trimmed()});
}

void IniFile::setBool(const QString &section, const QString &key, bool value)
{
    setValue(section, key, value ? QStringLiteral("True") : QStringLiteral("False"));
}

void IniFile::removeSection(const QString &section)
{
    // Removes every section whose name matches in any case, not just the first.
    std::erase_if(sections_, [&](const Section &s) {
        return s.name.compare(section, Qt::CaseInsensitive) == 0;
    });
}

} // namespace qor
