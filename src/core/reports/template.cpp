/*
 * Reads a report template and turns it into a ReportTemplate of named bands. load reads the file
 * as UTF-8 and blanks out HTML comments, keeping their newlines so that offsets still give the
 * file's lines. It compiles the whole source once as Mustache, then takes page settings from the
 * <style> block. It then walks the <section data-band> blocks, passing each to the cell, rich-text
 * or chart parser. Every helper reports a problem as a Failure with a file line and a Czech text,
 * which load turns into Error::Syntax and a message from brokenTemplateText. Attributes and CSS
 * declarations are read with regular expressions, not a full HTML or CSS parser.
 */
#include "reports/template.h"

#include <kainjow/mustache.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace qor::report {

// Paths go through toNativeSeparators, so the user sees them with the platform's own separators.
QString missingTemplateText(const QString &path)
{
    return QStringLiteral("Soubor tiskové sestavy \"%1\" nebyl nalezen. Sestavu nelze připravit.")
        .arg(QDir::toNativeSeparators(path));
}

QString unreadableTemplateText(const QString &path)
{
    return QStringLiteral("Soubor tiskové sestavy \"%1\" nelze otevřít pro čtení. Sestavu nelze připravit.")
        .arg(QDir::toNativeSeparators(path));
}

QString brokenTemplateText(const QString &path, int line, const QString &what)
{
    return QStringLiteral("Soubor tiskové sestavy \"%1\" obsahuje chybu na řádku %2: %3")
        .arg(QDir::toNativeSeparators(path))
        .arg(line)
        .arg(what);
}

namespace {

// line counts from 1 in the template file; what is the text shown to the user after the line
// number.
struct Failure {
    int line;
    QString what;
};

int lineAt(const QString &text, qsizetype offset)
{
    return int(QStringView(text).left(offset).count(QLatin1Char('\n'))) + 1;
}

// The library's message in Czech, with the line of its position (a byte offset of the UTF-8 text).
Failure mustacheFailure(const std::string &utf8, const std::string &message, int firstLine)
{
    // A message ending in " at N" is split into its text and N; a message without that ending
    // keeps firstLine and its whole text.
    static const QRegularExpression at(QStringLiteral("^(.*) at (\\d+)$"));
    const QString msg = QString::fromStdString(message);
    const QRegularExpressionMatch m = at.match(msg);
    int line = firstLine;
    QString what = msg;
    if (m.hasMatch()) {
        // The offset is clamped to the text's size so the count cannot run past the buffer; with
        // firstLine 10 and two newlines before the offset, the line is 12.
        const size_t pos = std::min<size_t>(m.captured(2).toULongLong(), utf8.size());
        line = firstLine + int(std::count(utf8.begin(), utf8.begin() + qsizetype(pos), '\n'));
        what = m.captured(1);
    }
    static const QRegularExpression section(QStringLiteral("^(Unclosed|Unopened) section \"(.*)\"$"));
    const QRegularExpressionMatch s = section.match(what);
    // Only these messages are translated; any other text passes through in the library's own
    // words.
    if (what == QLatin1String("Unclosed tag"))
        what = QStringLiteral("značka {{ není uzavřena }}");
    else if (what == QLatin1String("Invalid set delimiter tag"))
        what = QStringLiteral("chybná změna oddělovačů");
    else if (s.hasMatch())
        what = s.captured(1) == QLatin1String("Unclosed")
                   ? QStringLiteral("oddíl \"%1\" není uzavřen").arg(s.captured(2))
                   : QStringLiteral("oddíl \"%1\" je uzavřen, ale nebyl otevřen").arg(s.captured(2));
    return {line, what};
}

// Compiles the text as UTF-8. On failure it fills *failure and returns null, so callers test the
// pointer and then return the failure. firstLine makes error lines count from where the text sits
// in the file.
std::shared_ptr<Mustache> compile(const QString &text, int firstLine, std::optional<Failure> *failure)
{
    const std::string utf8 = text.toStdString();
    auto m = std::make_shared<Mustache>(utf8);
    if (!m->is_valid()) {
        *failure = mustacheFailure(utf8, m->error_message(), firstLine);
        return nullptr;
    }
    return m;
}

// The value may be double-quoted, single-quoted or bare up to whitespace or '>'. The first
// occurrence wins, matching ignores case, and the name goes into the pattern unescaped.
QString attribute(const QString &attrs, const QString &name)
{
    const QRegularExpression re(QStringLiteral("\\b%1\\s*=\\s*(\"([^\"]*)\"|'([^']*)'|([^\\s>]+))").arg(name),
                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(attrs);
    if (!m.hasMatch())
        return {};
    // Whichever of groups 2 to 4 took part is returned, so name="" gives an empty string, just as
    // a missing attribute does.
    for (int k = 2; k <= 4; ++k)
        if (m.capturedStart(k) >= 0)
            return m.captured(k);
    return {};
}

// "name: value; ..." of a style attribute, names lower case.
QList<std::pair<QString, QString>> declarations(const QString &style)
{
    QList<std::pair<QString, QString>> out;
    // Pieces without a colon, or starting with one, are skipped; values keep their case. For
    // example, "Color: Red ; x" gives ("color", "Red").
    for (const QString &d : style.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype colon = d.indexOf(QLatin1Char(':'));
        if (colon > 0)
            out.append({d.left(colon).trimmed().toLower(), d.mid(colon + 1).trimmed()});
    }
    return out;
}

// A CSS length in points (pt, mm, cm, px at 96 per inch, a bare number as points); -1 when unreadable.
double lengthPt(QString v)
{
    v = v.trimmed().toLower();
    // Only an unsigned decimal number is accepted, so "-2pt", "auto" and "50%" give -1. For
    // example, 10mm is 10·72/25.4 ≈ 28.35 pt, 16px is 12 pt and a bare 8 is 8 pt.
    static const QRegularExpression re(QStringLiteral("^([0-9]*\\.?[0-9]+)\\s*(pt|mm|cm|px|in)?$"));
    const QRegularExpressionMatch m = re.match(v);
    if (!m.hasMatch())
        return -1;
    const double x = m.captured(1).toDouble();
    const QString unit = m.captured(2);
    if (unit == QLatin1String("mm"))
        return x * 72.0 / 25.4;
    if (unit == QLatin1String("cm"))
        return x * 72.0 / 2.54;
    if (unit == QLatin1String("px"))
        return x * 0.75;
    if (unit == QLatin1String("in"))
        return x * 72.0;
    return x;
}

// "0.5pt solid #000" as a width and a colour.
void border(const QString &v, double *width, QColor *color)
{
    // Each word is tried first as a length, then as a colour name. Words such as "solid" are
    // ignored and later words overwrite earlier ones, so "0.5pt solid #000" gives width 0.5 and
    // black. A value with no length leaves *width as it was.
    for (const QString &part : v.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const double w = lengthPt(part);
        if (w >= 0)
            *width = w;
        else if (QColor::isValidColorName(part))
            *color = QColor::fromString(part);
    }
    if (v.trimmed() == QLatin1String("none"))
        *width = 0;
}

int alignOf(const QString &v)
{
    // Anything but "right" or "center", including an empty value or "justify", gives left
    // alignment.
    const QString a = v.trimmed().toLower();
    if (a == QLatin1String("right"))
        return Qt::AlignRight;
    if (a == QLatin1String("center"))
        return Qt::AlignHCenter;
    return Qt::AlignLeft;
}

// Each <tr> of the band's text becomes a CellRow appended to band->rows, and each <td> or <th>
// becomes a Cell. The first failing row or cell stops the parse and returns its Failure.
std::optional<Failure> parseCells(const QString &text, int firstLine, Band *band)
{
    static const QRegularExpression trRe(QStringLiteral("<tr\\b([^>]*)>(.*?)</tr\\s*>"),
                                         QRegularExpression::CaseInsensitiveOption
                                             | QRegularExpression::DotMatchesEverythingOption);
    // The back-reference \1 makes a <td> close with </td> and a <th> with </th>.
    static const QRegularExpression tdRe(QStringLiteral("<t([dh])\\b([^>]*)>(.*?)</t\\1\\s*>"),
                                         QRegularExpression::CaseInsensitiveOption
                                             | QRegularExpression::DotMatchesEverythingOption);
    // A cell that is only a name of letters, digits, underscores and dots inside two or three
    // braces becomes a variable lookup instead of a compiled template.
    static const QRegularExpression single(QStringLiteral("^\\{\\{\\{?\\s*([A-Za-z0-9_.]+)\\s*\\}?\\}\\}$"));
    auto it = trRe.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch tr = it.next();
        // lineAt counts from 1 within the band's text, so one is taken off before adding the
        // band's first line.
        const int line = firstLine + lineAt(text, tr.capturedStart()) - 1;
        CellRow row;
        for (const auto &[name, value] : declarations(attribute(tr.captured(1), QStringLiteral("style")))) {
            // font-size and height clamp an unreadable length (-1) to 0, which the row style reads
            // as the base size or no minimum. font-weight counts as bold for "bold" or a number of
            // 600 or more; "bolder" gives a value of 0 and so not bold.
            if (name == QLatin1String("font-size"))
                row.style.fontPt = std::max(0.0, lengthPt(value));
            else if (name == QLatin1String("font-weight"))
                row.style.bold = value == QLatin1String("bold") || value.toInt() >= 600;
            else if (name == QLatin1String("font-style"))
                row.style.italic = value == QLatin1String("italic");
            else if (name == QLatin1String("color"))
                row.style.color = QColor::fromString(value);
            else if (name == QLatin1String("background") || name == QLatin1String("background-color"))
                row.style.fill = QColor::fromString(value);
            else if (name == QLatin1String("border-top"))
                border(value, &row.style.borderTop, &row.style.borderColor);
            else if (name == QLatin1String("border-bottom"))
                border(value, &row.style.borderBottom, &row.style.borderColor);
            else if (name == QLatin1String("height"))
                row.style.height = std::max(0.0, lengthPt(value));
        }
        // data-alternate is an attribute of the <tr>, not a CSS declaration.
        const QString alt = attribute(tr.captured(1), QStringLiteral("data-alternate"));
        if (!alt.isEmpty())
            row.style.alternate = QColor::fromString(alt);
        auto cells = tdRe.globalMatch(tr.captured(2));
        while (cells.hasNext()) {
            const QRegularExpressionMatch td = cells.next();
            Cell cell;
            const QString attrs = td.captured(2);
            // The width and align attributes are read first, and the style's declarations override
            // them. A <th> starts bold, but its font-weight may unset that.
            QString width = attribute(attrs, QStringLiteral("width")).trimmed();
            QString align = attribute(attrs, QStringLiteral("align"));
            cell.bold = td.captured(1).compare(QLatin1String("h"), Qt::CaseInsensitive) == 0;
            for (const auto &[name, value] : declarations(attribute(attrs, QStringLiteral("style")))) {
                if (name == QLatin1String("width"))
                    width = value;
                else if (name == QLatin1String("text-align"))
                    align = value;
                else if (name == QLatin1String("font-weight"))
                    cell.bold = value == QLatin1String("bold") || value.toInt() >= 600;
            }
            // The width must be a positive percentage: "25%" gives 25, while "25" or "0%" fail.
            // The failure is given at the row's line.
            if (!width.endsWith(QLatin1Char('%')) || width.chopped(1).toDouble() <= 0)
                return Failure{line, QStringLiteral("buňka pásu \"%1\" nemá šířku v procentech (width=\"10%\")").arg(band->name)};
            cell.width = width.chopped(1).toDouble();
            cell.align = alignOf(align);
            // The content is trimmed inner text. One variable is tried first, then any "{{" is
            // compiled as a template whose errors count from the row's line, and otherwise the
            // text is fixed.
            const QString content = td.captured(3).trimmed();
            const QRegularExpressionMatch one = single.match(content);
            if (one.hasMatch())
                cell.variable = one.captured(1);
            else if (content.contains(QLatin1String("{{"))) {
                std::optional<Failure> f;
                cell.tmpl = compile(content, line, &f);
                if (!cell.tmpl)
                    return f;
            } else
                cell.fixed = content;
            row.cells.push_back(std::move(cell));
        }
        band->rows.push_back(std::move(row));
    }
    // A cell band needs at least one <tr>; a row without cells is accepted.
    if (band->rows.empty())
        return Failure{firstLine, QStringLiteral("pás \"%1\" nemá žádný řádek <tr>").arg(band->name)};
    return std::nullopt;
}

// <section data-band="chart" data-chart="bars|hbars" data-height=".." data-category="FIELD"
// data-title=".." data-decimals="N"> with one <series field=".." name=".." color=".."> per drawn field.
std::optional<Failure> parseChart(const QString &attrs, const QString &text, int firstLine, int contentLine, Band *band)
{
    // firstLine is the line of the opening <section> tag, used for errors in its attributes.
    // contentLine is where the inner text starts, used for errors in <series> tags. A missing
    // data-chart means upright bars.
    ChartBand &c = band->chart;
    const QString kind = attribute(attrs, QStringLiteral("data-chart")).trimmed().toLower();
    if (kind == QLatin1String("hbars"))
        c.horizontal = true;
    else if (!kind.isEmpty() && kind != QLatin1String("bars"))
        return Failure{firstLine, QStringLiteral("neznámý druh grafu \"%1\" (známé: bars, hbars)").arg(kind)};
    const QString height = attribute(attrs, QStringLiteral("data-height"));
    // Without data-height the chart is 300 pt high. An unreadable height gives -1, which is caught
    // below together with "0".
    c.heightPt = height.isEmpty() ? 300 : lengthPt(height);
    if (c.heightPt <= 0)
        return Failure{firstLine, QStringLiteral("výška grafu \"%1\" není délka (data-height=\"300pt\")").arg(height)};
    c.category = attribute(attrs, QStringLiteral("data-category")).trimmed();
    if (c.category.isEmpty())
        return Failure{firstLine, QStringLiteral("graf nemá pole popisků (data-category=\"POLE\")")};
    // The decimals stay at the default of 2 when the attribute is absent; a given value must be an
    // integer from 0 to 6.
    const QString decimals = attribute(attrs, QStringLiteral("data-decimals")).trimmed();
    if (!decimals.isEmpty()) {
        bool ok = false;
        c.decimals = decimals.toInt(&ok);
        if (!ok || c.decimals < 0 || c.decimals > 6)
            return Failure{firstLine, QStringLiteral("počet desetinných míst grafu \"%1\" není 0 až 6").arg(decimals)};
    }
    const QString title = attribute(attrs, QStringLiteral("data-title"));
    if (!title.isEmpty()) {
        std::optional<Failure> f;
        c.title = compile(title, firstLine, &f);
        if (!c.title)
            return f;
    }
    // <series> tags are found anywhere in the band's content, in the order they appear. Each tag
    // needs a field; an absent colour leaves an invalid QColor.
    static const QRegularExpression seriesRe(QStringLiteral("<series\\b([^>]*)>"), QRegularExpression::CaseInsensitiveOption);
    for (auto it = seriesRe.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const int line = contentLine + lineAt(text, m.capturedStart()) - 1;
        ChartBand::Series s;
        s.field = attribute(m.captured(1), QStringLiteral("field")).trimmed();
        s.name = attribute(m.captured(1), QStringLiteral("name"));
        const QString color = attribute(m.captured(1), QStringLiteral("color")).trimmed();
        if (s.field.isEmpty())
            return Failure{line, QStringLiteral("řada grafu nemá pole (field=\"POLE\")")};
        if (!color.isEmpty() && !QColor::isValidColorName(color))
            return Failure{line, QStringLiteral("barva řady grafu \"%1\" není barva").arg(color)};
        s.color = color.isEmpty() ? QColor() : QColor::fromString(color);
        c.series.push_back(std::move(s));
    }
    if (c.series.empty())
        return Failure{firstLine, QStringLiteral("graf nemá žádnou řadu <series field=\"POLE\">")};
    return std::nullopt;
}

} // namespace

// This is a linear search for the first exact, case-sensitive name. The pointer points into bands,
// so it is valid only until bands grows; load uses it while building to catch duplicates.
const Band *ReportTemplate::band(const QString &name) const
{
    for (const Band &b : bands)
        if (b.name == name)
            return &b;
    return nullptr;
}

// error and message must not be null. A file that cannot be opened is told apart as missing or
// unreadable by whether it exists.
std::optional<ReportTemplate> ReportTemplate::load(const QString &path, Error *error, QString *message)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = Error::Unreadable;
        *message = QFileInfo::exists(path) ? unreadableTemplateText(path) : missingTemplateText(path);
        return std::nullopt;
    }
    const QString source = QString::fromUtf8(file.readAll());
    // Comments are no part of the layout; their lines stay so that lines are counted as in the file.
    QString text = source;
    static const QRegularExpression commentRe(QStringLiteral("<!--.*?-->"), QRegularExpression::DotMatchesEverythingOption);
    for (auto it = commentRe.globalMatch(source); it.hasNext();) {
        const QRegularExpressionMatch c = it.next();
        for (qsizetype k = c.capturedStart(); k < c.capturedEnd(); ++k)
            if (text[k] != QLatin1Char('\n'))
                text[k] = QLatin1Char(' ');
    }
    // Returns std::nullopt so that a caller can write return fail(...) in a function returning
    // std::optional<ReportTemplate>.
    auto fail = [&](const Failure &f) {
        *error = Error::Syntax;
        *message = brokenTemplateText(path, f.line, f.what);
        return std::nullopt;
    };
    // The whole file first, so that the line of a Mustache error is the file's own.
    {
        std::optional<Failure> f;
        // The unblanked source is compiled, so a Mustache error even inside an HTML comment fails
        // the load.
        if (!compile(source, 1, &f))
            return fail(*f);
    }

    ReportTemplate t;
    t.path = path;
    static const QRegularExpression styleRe(QStringLiteral("<style\\b[^>]*>(.*?)</style\\s*>"),
                                            QRegularExpression::CaseInsensitiveOption
                                                | QRegularExpression::DotMatchesEverythingOption);
    // Only the first <style> block is read.
    const QRegularExpressionMatch style = styleRe.match(text);
    if (style.hasMatch())
        t.css = style.captured(1);
    // @page { size: A4 landscape; margin: 10mm } and body { font-family; font-size }.
    static const QRegularExpression pageRe(QStringLiteral("@page\\s*\\{([^}]*)\\}"));
    const QRegularExpressionMatch page = pageRe.match(t.css);
    if (page.hasMatch())
        for (const auto &[name, value] : declarations(page.captured(1))) {
            // The margin is taken only when it is a single readable length. "10mm 5mm" fails
            // lengthPt and keeps the default.
            if (name == QLatin1String("size"))
                t.landscape = value.contains(QLatin1String("landscape"), Qt::CaseInsensitive);
            else if (name == QLatin1String("margin") && lengthPt(value) >= 0)
                t.marginPt = lengthPt(value);
        }
    // body must start the CSS or follow whitespace or '}', so "tbody {" does not match.
    static const QRegularExpression bodyRe(QStringLiteral("(^|[\\s}])body\\s*\\{([^}]*)\\}"));
    const QRegularExpressionMatch body = bodyRe.match(t.css);
    if (body.hasMatch())
        for (const auto &[name, value] : declarations(body.captured(2))) {
            // Only the first family is kept, with its quotes removed: "'Foo Sans', serif" gives
            // Foo Sans. A font size is taken only when it is positive.
            if (name == QLatin1String("font-family"))
                t.fontFamily = value.section(QLatin1Char(','), 0, 0).remove(QLatin1Char('"')).remove(QLatin1Char('\'')).trimmed();
            else if (name == QLatin1String("font-size") && lengthPt(value) > 0)
                t.fontPt = lengthPt(value);
        }
    // The @page rule is ours; the rich text engine gets the rest.
    t.css.remove(pageRe);

    // The match is lazy, so a band's content runs to the first </section> after it.
    static const QRegularExpression bandRe(QStringLiteral("<section\\b([^>]*)>(.*?)</section\\s*>"),
                                           QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::DotMatchesEverythingOption);
    static const QStringList cellBands{QStringLiteral("pageheader"), QStringLiteral("columns"),
                                       QStringLiteral("detail"), QStringLiteral("pagefooter")};
    static const QStringList richBands{QStringLiteral("title"), QStringLiteral("record"), QStringLiteral("summary")};
    auto it = bandRe.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        Band b;
        // Band names are trimmed and lowercased, so data-band="Detail" is the detail band.
        b.name = attribute(m.captured(1), QStringLiteral("data-band")).trimmed().toLower();
        b.line = lineAt(text, m.capturedStart());
        const int contentLine = lineAt(text, m.capturedStart(2));
        if (b.name.isEmpty())
            continue;   // an ordinary section of the page
        // Duplicates are checked against the bands pushed so far, and the second occurrence is
        // reported at its own line.
        if (t.band(b.name))
            return fail({b.line, QStringLiteral("pás \"%1\" je uveden dvakrát").arg(b.name)});
        if (cellBands.contains(b.name)) {
            b.kind = Band::Cells;
            if (auto f = parseCells(m.captured(2), contentLine, &b))
                return fail(*f);
        } else if (richBands.contains(b.name)) {
            b.kind = Band::Rich;
            std::optional<Failure> f;
            b.html = compile(m.captured(2), contentLine, &f);
            if (!b.html)
                return fail(*f);
        } else if (b.name == QLatin1String("chart")) {
            b.kind = Band::Chart;
            if (auto f = parseChart(m.captured(1), m.captured(2), b.line, contentLine, &b))
                return fail(*f);
        } else
            return fail({b.line, QStringLiteral("neznámý pás \"%1\" (známé: %2, chart)")
                                     .arg(b.name, (cellBands + richBands).join(QStringLiteral(", ")))});
        t.bands.push_back(std::move(b));
    }
    // A report of one table (the gross profit overview) has no rows of its own: its title or summary is all of it.
    const bool rows = t.band(QStringLiteral("detail")) || t.band(QStringLiteral("record"));
    if (!rows && !t.band(QStringLiteral("title")) && !t.band(QStringLiteral("summary")))
        return fail({1, QStringLiteral("chybí pás \"detail\" nebo \"record\" pro záznamy")});
    return t;
}

} // namespace qor::report
