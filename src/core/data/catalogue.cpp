/*
 * Builds the table descriptions from the static column lists. Each TableDef pairs a server table
 * name and a client dataset name with pointers into the column arrays, a field order, and one
 * grid-hidden flag per field. The further tables are built once, on the first call of auxTables,
 * and stored by Dataset. Deal tables are built afresh for each year by dealTable. indexFields must
 * run after columns, key and fields are final, because fieldOf reads the index it fills; both
 * builders call it last. Lookups by name ignore letter case throughout.
 */
#include "data/catalogue.h"

#include <QRegularExpression>
#include <algorithm>

namespace qor {

// Falls back to the name both for a null label and for an empty one.
QString ColumnDef::labelStr() const
{
    return label && *label ? QString::fromUtf8(label) : nameStr();
}

bool sameFieldName(const QString &name, const char *columnName)
{
    // Most names differ in their first letter: those need not be measured and compared whole.
    if (name.isEmpty() || QChar::toUpper(name.front().unicode()) != QChar::toUpper(uint(uchar(columnName[0]))))
        return false;
    // The full comparison reads the column name as Latin-1, as ColumnDef::nameStr does.
    return name.compare(QLatin1String(columnName), Qt::CaseInsensitive) == 0;
}

// A linear scan that returns the first match, so for a column listed twice the lower index wins.
// In the tables built here the key is never among the fields, so its name gives -1.
int TableDef::fieldIndex(const QString &name) const
{
    for (size_t i = 0; i < fields.size(); ++i)
        if (sameFieldName(name, fields[i]->name))
            return int(i);
    return -1;
}

// Unlike fieldIndex, this searches all columns, the key included, so it also finds columns that
// are not fields, such as Id.
const ColumnDef *TableDef::column(const QString &name) const
{
    for (const ColumnDef *c : columns)
        if (sameFieldName(name, c->name))
            return c;
    return nullptr;
}

void TableDef::indexFields()
{
    // The list is the one the key comes from (total, graf, temp and del add IDD to the deal columns).
    fieldOfColumn.clear();
    // Each list is tried by address. If the key lies in none of them, list keeps its value and
    // fieldOfColumn stays empty, so fieldOf returns -1 for every handle.
    for (Columns l : {Columns::Deal, Columns::Office, Columns::Pass, Columns::Odber, Columns::Vozy,
                      Columns::Rady, Columns::Zpr, Columns::Ls, Columns::Setup}) {
        const std::span<const ColumnDef> cols = columnsOf(l);
        if (key >= cols.data() && key < cols.data() + cols.size()) {
            list = l;
            // Sized to the whole list, not to the fields, so positions the table lacks stay -1.
            // For example, drz fills positions 1..36 and leaves 0 (its key) and 37..54 at -1.
            fieldOfColumn.assign(cols.size(), -1);
            for (size_t i = 0; i < fields.size(); ++i)
                if (fields[i] >= cols.data() && fields[i] < cols.data() + cols.size()) {
                    // The pointer difference is the column's position in its list, the same number
                    // a FieldId carries. Fields outside the key's array, such as IDD in temp and
                    // del, get no entry.
                    int &f = fieldOfColumn[size_t(fields[i] - cols.data())];
                    if (f < 0)   // the first of a column listed twice, as a name finds it
                        f = int(i);
                }
        }
    }
}

namespace catalogue {
namespace {

// Belongs to no column list. Its address lies outside every array, so indexFields never gives it a
// position and no handle reaches it.
const ColumnDef kIdd = {"IDD", FieldType::Float, 0, "", 15};

// The leading fields of Table1 in display order. dealTable then appends the remaining deal columns
// in table order.
const Field<Columns::Deal> kTable1Order[] = {
    deal::PROVOZ, deal::DATUM, deal::ODBERATEL, deal::LISSPOL, deal::MODELRADA, deal::MODELVOZU,
    deal::CENACENIK, deal::SLEVA, deal::NAKCENABEZ, deal::BONUSY, deal::CISFAKSKOD, deal::CISFAKADP,
    deal::CISLOKOMIS, deal::PRODEJCE, deal::ZPROSTREDK, deal::DODMONT, deal::DODMONT1, deal::DODMONTROZ,
    deal::PRODCENACE, deal::ROZDIL2, deal::PODORA, deal::PODPORADOS, deal::ROZDIL3, deal::LSPROV,
    deal::LSPROVDOS, deal::POJPROVDOS, deal::ZPRPROVDOS, deal::PRODPROVDO, deal::POJPROV, deal::ROZDIL4,
    deal::ZPRPROV, deal::PRODPROV, deal::ROZDIL5, deal::TOTAL, deal::ROZDIL6
};

// The shown fields of Table1_z. buildAux appends the rest after these and hides them.
const Field<Columns::Office> kTable1zOrder[] = {
    office::Datum, office::Klient, office::Ico_k, office::Dic_k, office::Ulice_k, office::Mesto_k,
    office::PSC_K, office::Tel_k, office::Mobil_k, office::Fax_k, office::Mail_k, office::Inet_k,
    office::Zakaznik, office::Ico, office::Dic, office::Ulice, office::Mesto, office::PSC, office::Tel,
    office::Mobil, office::Fax, office::Mail, office::Inet, office::Cislo_poj, office::Financ_leasing,
    office::Financ_hotov, office::Model, office::Oznaceni, office::Barva, office::VIN, office::CisloTP
};

// Returns pointers into cols, which point into the namespace-scope column arrays. count caps the
// prefix; SIZE_MAX takes the whole list.
std::vector<const ColumnDef *> ptrs(std::span<const ColumnDef> cols, size_t count = SIZE_MAX)
{
    std::vector<const ColumnDef *> out;
    for (size_t i = 0; i < count && i < cols.size(); ++i)
        out.push_back(&cols[i]);
    return out;
}

// Fields = all columns but the key, in table order, all shown.
TableDef plainTable(const QString &table, const QString &dataset,
                    std::vector<const ColumnDef *> cols)
{
    TableDef t;
    t.table = table;
    t.dataset = dataset;
    t.columns = std::move(cols);
    // cols must not be empty. Every call here passes a list that starts with its identity column.
    t.key = t.columns.front();
    t.fields.assign(t.columns.begin() + 1, t.columns.end());
    // One flag per field. A caller that later reorders or trims fields must rebuild or trim these
    // flags, as office and totalLayout do.
    t.hiddenInGrid.assign(t.fields.size(), false);
    return t;
}

// Compares whole names case-insensitively, without the first-letter filter of sameFieldName; the
// first match wins.
const ColumnDef *find(std::span<const ColumnDef> cols, const QString &name)
{
    for (const ColumnDef &c : cols)
        if (name.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// The deal columns from PROVOZ on (without Id), up to a column (exclusive) or to the end.
std::vector<const ColumnDef *> dealBody(int endPosition = deal::position::kCount)
{
    // Skips Id at position 0 and stops before endPosition. With DATUM1 (position 97) this gives
    // positions 1..96, PROVOZ..TEST; with kCount it gives all 99 columns after Id.
    return ptrs(std::span<const ColumnDef>(deal::kColumns).subspan(1, size_t(endPosition - 1)));
}

// Each dataset's table, stored at its dataset's place so that the two cannot disagree.
std::vector<TableDef> buildAux()
{
    // Sized by the position of Deals, the last enumerator, so each of the other fifteen datasets
    // has a slot. Deals has none and comes from dealTable.
    std::vector<TableDef> out(static_cast<size_t>(Dataset::Deals));
    // Indexes each table only after its caller has finished shaping the fields.
    auto put = [&](Dataset d, TableDef t) {
        t.indexFields();
        out[size_t(d)] = std::move(t);
    };
    put(Dataset::Pass, plainTable("pass", "Table_pass", ptrs(pass::kColumns)));
    put(Dataset::Odber, plainTable("odber", "Table_odb", ptrs(odber::kColumns)));
    put(Dataset::Vozy, plainTable("vozy", "Table_voz", ptrs(vozy::kColumns)));
    put(Dataset::Rady, plainTable("modelrady", "TableRady", ptrs(rady::kColumns)));
    put(Dataset::Zpr, plainTable("zpr", "TableZP", ptrs(zpr::kColumns)));
    put(Dataset::Ls, plainTable("lsspol", "TableLS", ptrs(ls::kColumns)));
    // The holders and recipients lists: the planner's columns before the alarms.
    put(Dataset::Drz, plainTable("drz", "Table_pri", ptrs(office::kColumns, office::position::Alarm)));
    put(Dataset::Prij, plainTable("prij", "Table_kli", ptrs(office::kColumns, office::position::Alarm)));

    TableDef office = plainTable("eoffice", "Table1_z", ptrs(office::kColumns));
    // The field order is rebuilt, starting with the named order.
    office.fields.clear();
    for (const FieldId &f : kTable1zOrder)
        office.fields.push_back(f.def);
    // Then the columns from Financ_leas on that the order above has not named yet, each once.
    for (const ColumnDef &c : std::span<const ColumnDef>(office::kColumns).subspan(office::position::Financ_leas))
        if (std::find(office.fields.begin(), office.fields.end(), &c) == office.fields.end())
            office.fields.push_back(&c);
    // Here 31 named fields are followed by the 23 appended ones, 54 fields in all, every office
    // column but Id. Positions 31..53 are hidden.
    office.hiddenInGrid.assign(office.fields.size(), false);
    std::fill(office.hiddenInGrid.begin() + std::size(kTable1zOrder), office.hiddenInGrid.end(), true);
    put(Dataset::Office, office);

    // The limit is exclusive, so Alarm2 (position 43) is left out and TempZ holds positions 0..42.
    TableDef tempZ = plainTable("TempZ", "TableTempZ", ptrs(office::kColumns, office::position::Alarm2));
    tempZ.writable = false;
    put(Dataset::TempZ, tempZ);

    // total and graf: Id, IDD, PROVOZ..TEST; the dataset holds neither Id nor IDD.
    auto totalLayout = [](const QString &table, const QString &dataset) {
        // IDD comes second, so plainTable takes Id as the key and makes IDD the first field.
        std::vector<const ColumnDef *> cols{deal::Id.def, &kIdd};
        for (const ColumnDef *c : dealBody(deal::position::DATUM1))
            cols.push_back(c);
        TableDef t = plainTable(table, dataset, cols);
        t.fields.erase(t.fields.begin());   // IDD
        // Erasing IDD left one flag too many; dropping the last one keeps the count equal to
        // fields, all still false.
        t.hiddenInGrid.pop_back();
        return t;
    };
    // temp and del: Id, IDD, then the 99 deal columns.
    auto archiveLayout = [](const QString &table, const QString &dataset) {
        std::vector<const ColumnDef *> cols{deal::Id.def, &kIdd};
        for (const ColumnDef *c : dealBody())
            cols.push_back(c);
        TableDef t = plainTable(table, dataset, cols);
        // IDD stays the first field here but is hidden in the grid.
        t.hiddenInGrid[0] = true;   // IDD
        return t;
    };
    TableDef graf = totalLayout("graf", "TableTempG");
    graf.writable = false;
    put(Dataset::Graf, graf);
    put(Dataset::Temp, archiveLayout("temp", "Table_tmp"));
    TableDef total = totalLayout("total", "TableTotal");
    total.writable = false;   // the totals record lives in memory only
    put(Dataset::Total, total);
    put(Dataset::Del, archiveLayout("del", "TableDel"));
    put(Dataset::Setup, plainTable("nastaveni", "Table_setup", ptrs(setup::kColumns)));
    return out;
}

// Matched by name through dealFieldNormallyHidden, which dealTable calls for each field.
const Field<Columns::Deal> kNormallyHidden[] = {
    deal::POZNAMKY1, deal::POZNAMKY2, deal::POZNAMKY3, deal::POMOC1, deal::POMOC2, deal::POMOC3,
    deal::POMOC4, deal::POMOC5, deal::POMOC6, deal::POMOC7, deal::POMOC8, deal::POMOC9, deal::CISLO1,
    deal::CISLO2, deal::CISLO3, deal::CISLO4, deal::CISLO5, deal::CISLO6, deal::CISLO7, deal::CISLO8,
    deal::CISLO9, deal::TEST, deal::DATUM1, deal::DATUM2, deal::DATUM3
};

} // namespace

const ColumnDef *dealColumn(const QString &name) { return find(deal::kColumns, name); }

std::optional<DealField> dealField(const QString &name)
{
    const ColumnDef *c = dealColumn(name);
    if (!c)
        return std::nullopt;
    // The position comes from the address, so a handle made at run time compares equal to the
    // compile-time one: dealField("prodcenace") == deal::PRODCENACE.
    const int position = int(c - deal::kColumns);
    return DealField{{Columns::Deal, position, c}};
}

QString dealTableName(int year)
{
    // Any year other than 0 is appended without padding: 2012 gives "qor2012".
    return year == 0 ? QStringLiteral("qor") : QStringLiteral("qor%1").arg(year);
}

QStringList dealTableNames(int lastYear)
{
    // The trial table comes first; a lastYear below kFirstYear gives only "qor".
    QStringList out{dealTableName(0)};
    for (int y = kFirstYear; y <= lastYear; ++y)
        out << dealTableName(y);
    return out;
}

bool isDealTableName(const QString &name)
{
    // Built once. "QOR2012" matches and "qor12" does not; the four digits are not checked against
    // kFirstYear.
    static const QRegularExpression re(QStringLiteral("^qor(\\d{4})?$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(name).hasMatch();
}

TableDef dealTable(int year)
{
    TableDef t;
    t.table = dealTableName(year);
    // Every year's table fills the same client dataset Table1; only the server table name differs.
    t.dataset = QStringLiteral("Table1");
    t.columns = ptrs(deal::kColumns);
    t.key = t.columns.front();
    for (const FieldId &f : kTable1Order)
        t.fields.push_back(f.def);
    // Then each deal column after Id not yet named, in table order, so fields ends up holding all
    // 99 non-key columns.
    for (const ColumnDef *c : dealBody()) {
        if (std::find(t.fields.begin(), t.fields.end(), c) == t.fields.end())
            t.fields.push_back(c);
    }
    // Computed per field after the order is final, so hiddenInGrid stays parallel to fields.
    for (const ColumnDef *c : t.fields)
        t.hiddenInGrid.push_back(dealFieldNormallyHidden(c->nameStr()));
    t.indexFields();
    return t;
}

const std::vector<TableDef> &auxTables()
{
    // Built on the first call; later calls return the same vector, so pointers returned by
    // auxTable stay valid.
    static const std::vector<TableDef> tables = buildAux();
    return tables;
}

TableDef datasetTable(Dataset d)
{
    // Returns a copy. Any value other than Deals indexes auxTables by its position, the slot
    // buildAux filled for it.
    return d == Dataset::Deals ? dealTable(0) : auxTables()[size_t(d)];
}

const TableDef *auxTable(const QString &name)
{
    // Matches either the server table name or the client dataset name; the first table in Dataset
    // order wins. Deal tables are not in the list, so "qor2012" gives nullptr.
    for (const TableDef &t : auxTables())
        if (name.compare(t.table, Qt::CaseInsensitive) == 0
            || name.compare(t.dataset, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

bool dealFieldNormallyHidden(const QString &name)
{
    // A linear, case-insensitive comparison with each listed name.
    for (const FieldId &f : kNormallyHidden)
        if (name.compare(f.latin1(), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace catalogue
} // namespace qor
