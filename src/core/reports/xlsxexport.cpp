/*
 * Writes rows from a data source into a one-sheet xlsx workbook through libxlsxwriter, and manages
 * the workbooks kept in a temp folder. The row sources DatasetRows and FunctionRows turn values
 * into XlsxCell entries that writeXlsx asks for one cell at a time. writeXlsx writes a formatted
 * header, the data, column widths, a frozen header and an autofilter into a ReplacingFile part. It
 * then checks that the sheet's XML in the finished ZIP inflates whole before committing over the
 * target. exportToTemp reserves a free dated name, calls a writer, opens the result through the
 * shell and offers a copy elsewhere when nothing opens it. removeOldWorkbooks deletes matching
 * workbooks older than a cutoff.
 */
#include "reports/xlsxexport.h"

#include "data/dataset.h"
#include "data/values.h"
#include "reports/replacingfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <xlsxwriter.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qor::report {

namespace {

// libxlsxwriter colours are 0xRRGGBB values: this one fills the header and the next one draws
// every border.
constexpr lxw_color_t kYellow = 0xFFFF00;
constexpr lxw_color_t kGreen = 0x008000;
// The spreadsheet's day number of 1.1.1970; days before 1.3.1900 it counts wrongly.
constexpr double kSerialOf1970 = 25569;
// This serial is the first day the sheet counts correctly; earlier dates are written as text.
constexpr double kFirstTrueSerial = 61;
// The largest cell text in bytes; the next constant is the largest column width.
constexpr size_t kMaxCellBytes = 32767;
constexpr double kMaxWidth = 255;

// Characters of a UTF-8 text.
size_t utf8Chars(const char *s, size_t n)
{
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "čas" is 4 bytes but 3
    // characters.
    size_t chars = 0;
    for (size_t k = 0; k < n; ++k)
        chars += (static_cast<unsigned char>(s[k]) & 0xC0) != 0x80;
    return chars;
}

// Characters of an amount shown as "-1 234 567,89".
size_t amountChars(double v)
{
    // Counts digits by powers of ten, capped at 20, then adds group separators, three for the
    // decimal comma and two decimals, and one for the sign. For -1234567.89 that is 7 + 2 + 3 + 1
    // = 13, the length of "-1 234 567,89".
    const double a = std::fabs(v);
    size_t digits = 1;
    for (double p = 10; p <= a && digits < 20; p *= 10)
        ++digits;
    return digits + (digits - 1) / 3 + 3 + (v < 0 ? 1 : 0);
}

size_t integerChars(double v)
{
    // Unlike amounts, these are written with the format "0", so there are no separators or
    // decimals, only digits and a sign.
    const double a = std::fabs(v);
    size_t digits = 1;
    for (double p = 10; p <= a && digits < 20; p *= 10)
        ++digits;
    return digits + (v < 0 ? 1 : 0);
}

// A column's width in the sheet's units (a digit of the default 11-point font)
// for its longest title and data text: data in 8 points, the title in bold 9
// points with the autofilter's button beside it.
double columnWidth(size_t titleChars, size_t dataChars)
{
    // Title characters are scaled to 9 points, widened by 1.1 for bold and given 3 units for the
    // filter button. Data characters are scaled to 8 points and given 1.5 units. A 10-character
    // title gives 10·9/11·1.1 + 3 = 12, and 13 data characters give about 10.95, so the column is
    // 12 wide. The result stays between 4 and 255.
    const double title = double(titleChars) * 9.0 / 11.0 * 1.1 + 3.0;
    const double data = double(dataChars) * 8.0 / 11.0 + 1.5;
    return std::min(kMaxWidth, std::max({title, data, 4.0}));
}

// A flag as the user reads it, not as the program stores it.
QString yesNo(bool v) { return v ? QStringLiteral("Ano") : QStringLiteral("Ne"); }

// The text of a value the cell keeps alive in scratch.
XlsxCell textCell(std::string *scratch, const QString &s)
{
    *scratch = s.toStdString();
    // The pointer points into *scratch, so the cell must be written before the next cell() call
    // overwrites it; writeXlsx writes each cell at once.
    return {XlsxCell::Text, 0, scratch->c_str(), scratch->size()};
}

// These read little-endian integers, as the ZIP format stores them.
uint32_t le32(const unsigned char *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t le16(const unsigned char *p) { return uint16_t(p[0] | (p[1] << 8)); }

// Whether an entry of a ZIP file inflates whole to the given size and ends with
// the given text (the central directory's word, then the data themselves).
bool zipEntryEndsWith(const QString &file, const QByteArray &entry, const QByteArray &tail)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = f.size();
    // The end record is 22 bytes plus a comment of at most 65535 bytes, so it lies in this tail.
    // It is searched backwards from the last position where it can start.
    const qint64 endLen = std::min<qint64>(size, 22 + 65535);
    f.seek(size - endLen);
    const QByteArray end = f.read(endLen);
    const auto *e = reinterpret_cast<const unsigned char *>(end.constData());
    qint64 at = -1;
    for (qint64 k = end.size() - 22; k >= 0 && at < 0; --k)
        if (le32(e + k) == 0x06054b50)
            at = k;
    if (at < 0)
        return false;
    // Per the ZIP format, the central directory's size and offset sit at bytes 12 and 16 of the
    // end record; a directory that would reach past the file fails.
    const uint32_t dirSize = le32(e + at + 12), dirOffset = le32(e + at + 16);
    if (qint64(dirOffset) + dirSize > size || !f.seek(dirOffset))
        return false;
    const QByteArray dir = f.read(dirSize);
    const auto *d = reinterpret_cast<const unsigned char *>(dir.constData());
    // Each directory entry is 46 fixed bytes followed by its name, extra field and comment. The
    // walk stops at the first bytes without an entry's signature, and names are compared byte for
    // byte.
    for (qint64 k = 0; k + 46 <= dir.size() && le32(d + k) == 0x02014b50;) {
        const uint16_t nameLen = le16(d + k + 28), extra = le16(d + k + 30), comment = le16(d + k + 32);
        if (k + 46 + nameLen > dir.size())
            return false;
        if (QByteArray::fromRawData(dir.constData() + k + 46, nameLen) != entry) {
            k += 46 + nameLen + extra + comment;
            continue;
        }
        const uint16_t method = le16(d + k + 10);
        const uint32_t packed = le32(d + k + 20), unpacked = le32(d + k + 24), local = le32(d + k + 42);
        unsigned char head[30];
        // The data start is computed from the local header's own name and extra lengths, which may
        // differ from those in the central directory.
        if (!f.seek(local) || f.read(reinterpret_cast<char *>(head), 30) != 30 || le32(head) != 0x04034b50
            || !f.seek(local + 30 + le16(head + 26) + le16(head + 28)))
            return false;
        QByteArray last;
        qint64 out = 0;
        // For a stored entry only the last tail.size() bytes are read, and the packed size is the
        // inflated size.
        if (method == 0) {
            out = packed;
            f.seek(f.pos() + std::max<qint64>(0, packed - tail.size()));
            last = f.read(std::min<qint64>(packed, tail.size()));
        } else if (method == Z_DEFLATED) {
            z_stream z{};
            // A negative window size reads raw deflate data without a zlib header, which is how
            // ZIP stores it.
            if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
                return false;
            std::vector<unsigned char> buf(1 << 18);
            qint64 left = packed;
            int rc = Z_OK;
            while (rc != Z_STREAM_END) {
                // Input is read in 64 KiB pieces and inflated into a 256 KiB buffer. Only the last
                // tail.size() bytes are kept, so memory stays bounded whatever the sheet's size.
                const QByteArray in = f.read(std::min<qint64>(left, 1 << 16));
                left -= in.size();
                if (in.isEmpty())
                    break;
                z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
                z.avail_in = uInt(in.size());
                while (z.avail_in > 0 && rc != Z_STREAM_END) {
                    z.next_out = buf.data();
                    z.avail_out = uInt(buf.size());
                    rc = inflate(&z, Z_NO_FLUSH);
                    if (rc != Z_OK && rc != Z_STREAM_END) {
                        inflateEnd(&z);
                        return false;
                    }
                    const qint64 got = qint64(buf.size() - z.avail_out);
                    out += got;
                    last.append(reinterpret_cast<const char *>(buf.data()), got);
                    if (last.size() > tail.size())
                        last.remove(0, last.size() - tail.size());
                }
            }
            inflateEnd(&z);
            // A truncated entry ends with an empty read before the stream's end, so rc is not
            // Z_STREAM_END and the check fails.
            if (rc != Z_STREAM_END)
                return false;
        } else {
            return false;
        }
        // The entry counts as whole only when the inflated byte count equals the size the
        // directory records and the text ends with the tail. Other compression methods, or an
        // entry not found, give false.
        return out == qint64(unpacked) && last == tail;
    }
    return false;
}

QString writeFailed(const QString &file)
{
    return QStringLiteral("Sešit \"%1\" se nepodařilo celý zapsat: na disku není dost místa nebo do složky nelze "
                          "zapisovat. Export byl zrušen.")
        .arg(QDir::toNativeSeparators(file));
}

} // namespace

// --- row sources ----------------------------------------------------------------

DatasetRows::DatasetRows(const ClientDataset &ds, const std::vector<XlsxColumn> &columns) : ds_(ds)
{
    // Each column's field is looked up once; a negative index makes every cell of that column
    // empty.
    for (const XlsxColumn &c : columns)
        fields_.push_back(ds.fieldIndex(c.field));
}

int DatasetRows::count() const { return ds_.isActive() ? ds_.recordCount() : 0; }

XlsxCell DatasetRows::cell(int row, int column)
{
    // row is a position in the dataset's view, mapped through viewRows to the stored row.
    const int f = fields_[size_t(column)];
    if (f < 0)
        return {};
    const Column &c = ds_.column(f);
    const uint32_t r = ds_.viewRows()[size_t(row)];
    if (c.isNull(r))
        return {};
    switch (c.type) {
    case FieldType::Float: return {XlsxCell::Number, c.floatAt(r)};
    case FieldType::Int16:
    case FieldType::Int32: return {XlsxCell::Number, double(c.i[r])};
    // This gives days since the dataset's time origin, with the time of day as a fraction;
    // writeXlsx adds the serial of 1.1.1970.
    case FieldType::DateTime: return {XlsxCell::Date, double(c.dt[r]) / double(wallclock::kMsPerDay)};
    case FieldType::Bool: return textCell(&scratch_, yesNo(c.b[r] != 0));
    case FieldType::Text:
    case FieldType::Memo: break;
    }
    // The dictionary text is copied into scratch_, which stays valid until the next call.
    const std::string_view v = c.dict.view(c.t[r]);
    scratch_.assign(v.data(), v.size());
    return {XlsxCell::Text, 0, scratch_.c_str(), scratch_.size()};
}

FunctionRows::FunctionRows(int count, std::function<QVariant(int, int)> value)
    : count_(count), value_(std::move(value))
{
}

XlsxCell FunctionRows::cell(int row, int column)
{
    // Invalid or null values give an empty cell. Numeric types become numbers, dates become day
    // counts and any other type becomes its toString() text.
    const QVariant v = value_(row, column);
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return {XlsxCell::Number, v.toDouble()};
    case QMetaType::QDate:
        return {XlsxCell::Date, double(wallclock::fromDate(v.toDate()) / wallclock::kMsPerDay)};
    case QMetaType::QDateTime:
        return {XlsxCell::Date, double(wallclock::fromDateTime(v.toDateTime())) / double(wallclock::kMsPerDay)};
    case QMetaType::Bool:
        return textCell(&scratch_, yesNo(v.toBool()));
    default:
        return textCell(&scratch_, v.toString());
    }
}

std::vector<XlsxColumn> visibleColumns(const ClientDataset &ds)
{
    // Hidden fields are skipped, and the rest keep the dataset's field order. Float becomes an
    // amount, Int16 and Int32 integers, DateTime a date, and everything else text.
    std::vector<XlsxColumn> out;
    for (int f = 0; f < ds.fieldCount(); ++f) {
        if (!ds.fieldVisible(f))
            continue;
        const ColumnDef &d = ds.fieldDef(f);
        CellKind kind = CellKind::Text;
        switch (d.type) {
        case FieldType::Float: kind = CellKind::Amount; break;
        case FieldType::Int16:
        case FieldType::Int32: kind = CellKind::Integer; break;
        case FieldType::DateTime: kind = CellKind::Date; break;
        default: break;
        }
        out.push_back({d.nameStr(), d.labelStr(), kind});
    }
    return out;
}

QString sheetName(const QString &wanted)
{
    QString s = wanted;
    // Characters a sheet name may not contain become '_', so "A/B" gives "A_B".
    for (QChar &c : s)
        if (QStringLiteral("[]:*?/\\").contains(c))
            c = QLatin1Char('_');
    while (s.startsWith(QLatin1Char('\'')))
        s.remove(0, 1);
    while (s.endsWith(QLatin1Char('\'')))
        s.chop(1);
    // 31 characters, a surrogate pair counting as one and never cut in two.
    int chars = 0, k = 0;
    for (; k < s.size() && chars < 31; ++chars)
        k += s[k].isHighSurrogate() && k + 1 < s.size() ? 2 : 1;
    s.truncate(k);
    // Apostrophes are trimmed again because the cut to 31 characters may leave one at the end; a
    // name left empty becomes "List1".
    while (s.endsWith(QLatin1Char('\'')))
        s.chop(1);
    return s.isEmpty() ? QStringLiteral("List1") : s;
}

// --- the writer -------------------------------------------------------------------

bool writeXlsx(const QString &file, const QString &sheet, const std::vector<XlsxColumn> &columns, XlsxRows &rows,
               QString *error, const QString &tmpDir)
{
    const int rowCount = rows.count();
    // Too many rows are refused before any file is created.
    if (rowCount > kMaxXlsxRows) {
        *error = QStringLiteral("Export nelze provést: list sešitu pojme nejvýše 1 048 575 záznamů, vybráno je %1. "
                                "Zužte výběr filtrem.")
                     .arg(rowCount);
        return false;
    }
    if (columns.empty() || columns.size() > 16384) {
        *error = QStringLiteral("Export nelze provést: není vybrán žádný sloupec.");
        return false;
    }
    // Written beside the target and put in its place only when whole, so that a
    // failed export leaves nothing and replaces nothing.
    ReplacingFile part(file);
    if (!part.open()) {
        *error = part.fault() == ReplacingFile::Fault::NotAFile
                     ? QStringLiteral("Sešit nelze uložit jako \"%1\": není to soubor, ale složka nebo zařízení. "
                                      "Export byl zrušen.")
                           .arg(QDir::toNativeSeparators(file))
                     : QStringLiteral("Sešit nelze vytvořit ve složce \"%1\": složka neexistuje nebo do ní nelze "
                                      "zapisovat. Export byl zrušen.")
                           .arg(QDir::toNativeSeparators(QFileInfo(file).absolutePath()));
        return false;
    }
    const QByteArray path = QFile::encodeName(part.path());
    // The library's temporary files go to tmpDir, or else to the target's folder. options.tmpdir
    // points into tmp, which lives until this function returns.
    QByteArray tmp = QFile::encodeName(tmpDir.isEmpty() ? QFileInfo(file).absolutePath() : tmpDir);
    lxw_workbook_options options{};
    // In constant-memory mode, rows must be written in order, top to bottom, which the loops below
    // do.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmp.data();
    lxw_workbook *wb = workbook_new_opt(path.constData(), &options);
    if (!wb) {
        *error = writeFailed(file);
        return false;
    }
    const QByteArray name = sheetName(sheet).toUtf8();
    lxw_worksheet *ws = workbook_add_worksheet(wb, name.constData());
    if (!ws) {
        // The workbook is closed before returning so the library releases what it holds.
        workbook_close(wb);
        *error = writeFailed(file);
        return false;
    }

    // Every format belongs to the workbook; each gets a medium border in the border colour and its
    // own font size.
    auto bordered = [wb](double size) {
        lxw_format *f = workbook_add_format(wb);
        format_set_font_size(f, size);
        format_set_border(f, LXW_BORDER_MEDIUM);
        format_set_border_color(f, kGreen);
        return f;
    };
    lxw_format *title = bordered(9);
    format_set_bold(title);
    format_set_pattern(title, LXW_PATTERN_SOLID);
    format_set_bg_color(title, kYellow);
    lxw_format *text = bordered(8);
    lxw_format *amount = bordered(8);
    format_set_num_format(amount, "#,##0.00");
    lxw_format *integer = bordered(8);
    format_set_num_format(integer, "0");
    lxw_format *date = bordered(8);
    format_set_num_format(date, "d.m.yyyy");

    const size_t ncol = columns.size();
    std::vector<lxw_format *> formats(ncol);
    std::vector<size_t> titleChars(ncol), dataChars(ncol);
    lxw_error status = LXW_NO_ERROR;
    for (size_t c = 0; c < ncol; ++c) {
        switch (columns[c].kind) {
        case CellKind::Text: formats[c] = text; break;
        case CellKind::Amount: formats[c] = amount; break;
        case CellKind::Integer: formats[c] = integer; break;
        case CellKind::Date: formats[c] = date; break;
        }
        // Titles are limited to the cell's byte limit. Their lengths are counted even after an
        // error, but nothing more is written.
        const QByteArray t = columns[c].title.toUtf8().left(int(kMaxCellBytes));
        titleChars[c] = utf8Chars(t.constData(), size_t(t.size()));
        if (!status)
            status = worksheet_write_string(ws, 0, lxw_col_t(c), t.constData(), title);
    }

    std::string cut;
    // Data row r goes to sheet row r + 1, below the header. Both loops stop at the first failed
    // write.
    for (int r = 0; r < rowCount && !status; ++r) {
        const lxw_row_t row = lxw_row_t(r + 1);
        for (size_t c = 0; c < ncol && !status; ++c) {
            const lxw_col_t col = lxw_col_t(c);
            const XlsxCell v = rows.cell(r, int(c));
            switch (v.kind) {
            case XlsxCell::Empty:
                status = worksheet_write_blank(ws, row, col, formats[c]);
                break;
            case XlsxCell::Number:
                // NaN and infinities are written as blank cells that keep the column's format.
                if (!std::isfinite(v.number)) {
                    status = worksheet_write_blank(ws, row, col, formats[c]);
                    break;
                }
                status = worksheet_write_number(ws, row, col, v.number, formats[c]);
                dataChars[c] = std::max(dataChars[c], columns[c].kind == CellKind::Amount ? amountChars(v.number)
                                                                                          : integerChars(v.number));
                break;
            case XlsxCell::Date: {
                // The day count plus the serial of 1970 gives the sheet's serial: 10957 days give
                // 36526. A date takes at most 10 characters.
                const double serial = v.number + kSerialOf1970;
                if (serial >= kFirstTrueSerial) {
                    status = worksheet_write_number(ws, row, col, serial, formats[c]);
                    dataChars[c] = std::max<size_t>(dataChars[c], 10);
                } else {
                    // The sheet counts no days that early: the date as text.
                    cut = values::formatDate(wallclock::toDateTime(int64_t(std::floor(v.number)) * wallclock::kMsPerDay)
                                                 .date())
                              .toStdString();
                    status = worksheet_write_string(ws, row, col, cut.c_str(), formats[c]);
                    dataChars[c] = std::max(dataChars[c], cut.size());
                }
                break;
            }
            case XlsxCell::Text: {
                const char *s = v.text;
                size_t n = v.length;
                if (n > kMaxCellBytes) {
                    // A cell holds at most 32,767 bytes: cut at a character's start.
                    n = kMaxCellBytes;
                    // Stepping back while the byte at n is a continuation byte makes the cut end
                    // just before a character's first byte. A 2-byte character straddling the
                    // limit drops n to 32766.
                    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
                        --n;
                    cut.assign(s, n);
                    s = cut.c_str();
                }
                status = worksheet_write_string(ws, row, col, s, formats[c]);
                dataChars[c] = std::max(dataChars[c], utf8Chars(s, n));
                break;
            }
            }
        }
    }
    // The writer does not notice a failed write of its row file or of the sheet
    // it makes from it (a full disk): the row file's errors are asked here, with
    // the last row written out, and the finished sheet's end is read back below.
    if (!status && ws->optimize_tmpfile) {
        lxw_worksheet_write_single_row(ws);
        // A failed flush or a stream error on the row file marks the export as failed.
        if (std::fflush(ws->optimize_tmpfile) != 0 || std::ferror(ws->optimize_tmpfile))
            status = LXW_ERROR_CREATING_TMPFILE;
    }
    if (!status) {
        // Widths are set after the data because they depend on the longest text seen. The header
        // row is frozen, and the autofilter covers it and all rowCount rows across every column.
        for (size_t c = 0; c < ncol; ++c)
            worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), columnWidth(titleChars[c], dataChars[c]), nullptr);
        worksheet_freeze_panes(ws, 1, 0);
        status = worksheet_autofilter(ws, 0, 0, lxw_row_t(rowCount), lxw_col_t(ncol - 1));
    }
    // The workbook is closed even after an error so its files are finished and released; either
    // failure gives the same message.
    const lxw_error closed = workbook_close(wb);
    if (status || closed) {
        *error = writeFailed(file);
        return false;
    }
    // The sheet's XML must inflate whole and end with </worksheet> before the part replaces the
    // target. Without a commit, the part is removed when part goes out of scope.
    if (!zipEntryEndsWith(part.path(), QByteArrayLiteral("xl/worksheets/sheet1.xml"), QByteArrayLiteral("</worksheet>"))
        || !part.commit()) {
        *error = writeFailed(file);
        return false;
    }
    return true;
}

// --- the workbooks of the temp folder ----------------------------------------------

namespace {

// This question is appended to each message that offers to save the workbook elsewhere.
const QString kSaveElsewhere = QStringLiteral(" Chcete jej uložit jinam?");

// A copy that is whole or not there: written beside the target, then put in its place.
// A target that exists and is no regular file (a device, a folder) is refused.
bool copyWhole(const QString &from, const QString &to)
{
    // A target that exists but is not a regular file is refused before anything is opened.
    const QFileInfo target(to);
    if (target.exists() && !target.isFile())
        return false;
    QFile in(from);
    QSaveFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    // The copy goes in 1 MiB pieces. An empty read before the end or a short write cancels, and
    // commit() then fails and leaves the target as it was.
    while (!in.atEnd()) {
        const QByteArray piece = in.read(1 << 20);
        if (piece.isEmpty() || out.write(piece) != piece.size()) {
            out.cancelWriting();
            break;
        }
    }
    return in.error() == QFileDevice::NoError && out.commit();
}

// A workbook that no program opened: saved where the user chooses, for as long as he
// wants to try.
void offerToSave(const QString &file, Messages &messages, FileDialogs &files)
{
    // The loop goes on until the user answers No, cancels the dialog (an empty target) or a copy
    // succeeds. After a failed copy the question changes to say so.
    QString question = QStringLiteral("Sešit byl uložen jako \"%1\", ale nepodařilo se jej otevřít: pro soubory xlsx "
                                      "není nastaven žádný program. V dočasné složce zůstane %2 dní.")
                           .arg(QDir::toNativeSeparators(file))
                           .arg(kWorkbookDays)
                       + kSaveElsewhere;
    const QString suggested =
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(QFileInfo(file).fileName());
    while (messages.ask(question, Buttons::YesNo, MsgKind::Warning) == Answer::Yes) {
        const QString target = files.saveFileName(QStringLiteral("Uložit sešit"), suggested,
                                                  QStringLiteral("Sešit Excelu (*.xlsx)"));
        if (target.isEmpty() || copyWhole(file, target))
            return;
        question = QStringLiteral("Sešit nelze uložit jako \"%1\": do tohoto umístění nelze zapisovat nebo na disku "
                                  "není dost místa. Sešit zůstává v dočasné složce jako \"%2\".")
                       .arg(QDir::toNativeSeparators(target), QDir::toNativeSeparators(file))
                   + kSaveElsewhere;
    }
}

// The names of the reports the exports write (exportBaseName, the planner's export) and
// those earlier versions gave them with six random characters.
const QRegularExpression kOurWorkbook(QStringLiteral(
    "^(?:(?:Předpoklad|Skutečnost|Statistiky|Export|D-Idezez) \\d{1,2}\\.\\d{1,2}\\.\\d{4}(?: \\(\\d+\\))?"
    "|(?:Predpoklad|Skutecnost|Statistiky|Export|D-Idezez)-[A-Za-z0-9]{6})\\.xlsx$"));

} // namespace

QString exportToTemp(const QString &tempFolder, const QString &report, const QDate &day, Messages &messages,
                     Shell &shell, FileDialogs &files,
                     const std::function<bool(const QString &file, QString *error)> &write)
{
    QString file, error;
    // A failure of mkpath is not checked here; the reservation below finds an unusable folder.
    QDir().mkpath(tempFolder);
    // The first name of the day that is free, taken at once so that a second export cannot take it too.
    for (int copy = 1; copy < 1000 && file.isEmpty(); ++copy) {
        // NewOnly fails when the name exists, so each copy number is tried in turn up to 999. When
        // opening fails and the file does not exist, the folder itself is unusable and the search
        // stops. The reserved empty file is closed when reserve goes out of scope, and write then
        // fills it.
        QFile reserve(QDir(tempFolder).filePath(workbookName(report, day, copy)));
        if (reserve.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            file = reserve.fileName();
        else if (!reserve.exists())
            break;
    }
    if (file.isEmpty()) {
        messages.show(QStringLiteral("Sešit nelze vytvořit v dočasné složce \"%1\": složka neexistuje nebo do ní "
                                     "nelze zapisovat. Export byl zrušen.")
                          .arg(QDir::toNativeSeparators(tempFolder)),
                      MsgKind::Error);
        return {};
    }
    // A failed writer has its reserved file removed, so no empty or partial workbook is left in
    // the temp folder.
    if (!write(file, &error)) {
        QFile::remove(file);
        messages.show(error, MsgKind::Error);
        return {};
    }
    // When the shell cannot open the file, the user may copy it elsewhere; the path is returned
    // either way.
    if (!shell.open(file))
        offerToSave(file, messages, files);
    return file;
}

QString workbookName(const QString &report, const QDate &day, int copy)
{
    // The day is written without leading zeros. Copy 1 has no suffix and copy 2 gets " (2)", which
    // is the form kOurWorkbook matches.
    QString name = report + QLatin1Char(' ') + day.toString(QStringLiteral("d.M.yyyy"));
    if (copy > 1)
        name += QStringLiteral(" (%1)").arg(copy);
    return name + QStringLiteral(".xlsx");
}

void removeOldWorkbooks(const QString &tempFolder, const QDateTime &before)
{
    // Only regular files, not symbolic links, are looked at. A file is removed only when its name
    // matches kOurWorkbook and it was last changed before the cutoff; failed removals are ignored.
    const QFileInfoList entries = QDir(tempFolder).entryInfoList(QDir::Files | QDir::NoSymLinks);
    for (const QFileInfo &f : entries)
        if (kOurWorkbook.match(f.fileName()).hasMatch() && f.lastModified() < before)
            QFile::remove(f.absoluteFilePath());
}

} // namespace qor::report
