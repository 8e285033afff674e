// Compiles any text as a filter over one field of each type and runs it over
// rows holding empty and set values. A text either compiles or is refused with
// FilterError; a compiled filter and its negation never agree on a row.
#include "data/errors.h"
#include "data/filterexpr.h"

#include <QDate>
#include <cstdint>
#include <cstdlib>

using namespace qor;

namespace {

const ColumnDef kDefs[] = {
    {"T", FieldType::Text, 20, "", 0},   {"M", FieldType::Memo, 0, "", 0},
    {"F", FieldType::Float, 0, "", 15},  {"S", FieldType::Int16, 0, "", 0},
    {"I", FieldType::Int32, 0, "", 0},   {"B", FieldType::Bool, 0, "", 0},
    {"D", FieldType::DateTime, 0, "", 0},
};
constexpr uint32_t kRows = 4;

struct Table {
    std::vector<const ColumnDef *> fields;
    std::vector<Column> cols;

    Table()
    {
        const char *texts[] = {"", "abc", "O'Neil", "Žluťoučký kůň"};
        const double floats[] = {-1.5, 0, 1e300};
        const int32_t ints[] = {-32768, 0, 32767};
        const int64_t dates[] = {wallclock::fromDate(QDate(2006, 1, 1)),
                                 wallclock::fromDate(QDate(2024, 2, 29)) + 3723000,
                                 wallclock::fromDate(QDate(1, 1, 1))};
        for (const ColumnDef &d : kDefs) {
            fields.push_back(&d);
            Column c;
            c.type = d.type;
            c.size = d.size;
            c.appendNull();   // row 0 is empty in every field
            for (uint32_t r = 1; r < kRows; ++r) {
                switch (d.type) {
                case FieldType::Text:
                case FieldType::Memo: c.t.push_back(c.dict.intern(texts[r])); break;
                case FieldType::Float: c.appendFloat(floats[r - 1]); break;
                case FieldType::Int16:
                case FieldType::Int32: c.i.push_back(ints[r - 1]); break;
                case FieldType::Bool: c.b.push_back(uint8_t(r % 2)); break;
                case FieldType::DateTime: c.dt.push_back(dates[r - 1]); break;
                }
            }
            cols.push_back(std::move(c));
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const Table table;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    FilterExpr e, negated;
    try {
        e = FilterExpr::compile(text, table.fields, &table.cols);
    } catch (const FilterError &err) {
        if (err.message().isEmpty())
            abort();   // the user would see an empty message
        return 0;
    }
    if (e.isEmpty())
        return 0;
    // What compiles on its own compiles inside "not (...)" too.
    negated = FilterExpr::compile(QStringLiteral("not (") + text + QStringLiteral("\n)"), table.fields,
                                  &table.cols);
    for (uint32_t r = 0; r < kRows; ++r)
        if (e.matches(r) == negated.matches(r))
            abort();
    return 0;
}
