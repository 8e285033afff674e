#include "data/catalogue.h"

#include <QRegularExpression>
#include <algorithm>

namespace qor {

QString ColumnDef::labelStr() const
{
    return label && *label ? QString::fromUtf8(label) : nameStr();
}

int TableDef::fieldIndex(const QString &name) const
{
    for (size_t i = 0; i < fields.size(); ++i)
        if (name.compare(QLatin1String(fields[i]->name), Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

const ColumnDef *TableDef::column(const QString &name) const
{
    for (const ColumnDef *c : columns)
        if (name.compare(QLatin1String(c->name), Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}

namespace catalogue {
namespace {

const ColumnDef kDealColumns[] = {
    {"Id", FieldType::Int32, 0, "", 0},
    {"PROVOZ", FieldType::Text, 5, "Provoz", 0},
    {"ODBERATEL", FieldType::Text, 30, "Odběratel", 0},
    {"MODELVOZU", FieldType::Text, 30, "Model vozu", 0},
    {"MODELRADA", FieldType::Text, 30, "Model. řada", 0},
    {"PROVZPRO", FieldType::Bool, 0, "", 0},
    {"PROVZPRO1", FieldType::Bool, 0, "", 0},
    {"VIN", FieldType::Text, 30, "", 0},
    {"CENACENIK", FieldType::Float, 0, "Ceník. cena", 15},
    {"CISLOKOMIS", FieldType::Text, 20, "Č. komise", 0},
    {"SLEVA", FieldType::Float, 0, "Sleva", 15},
    {"DODMONT", FieldType::Float, 0, "DM - náklad", 15},
    {"DODMONT1", FieldType::Float, 0, "DM - výnos", 15},
    {"DODMONTROZ", FieldType::Float, 0, "DM - rozdíl", 15},
    {"ZPROSTREDK", FieldType::Text, 50, "Zprostředkovatel", 0},
    {"PRODEJCE", FieldType::Text, 50, "Prodejce", 0},
    {"CISFAKADP", FieldType::Text, 20, "Č. f. ADP", 0},
    {"CISFAKSKOD", FieldType::Text, 20, "Č. f. škoda", 0},
    {"CISFAKSER", FieldType::Text, 30, "", 0},
    {"CISLISSML", FieldType::Text, 20, "", 0},
    {"LISSPOL", FieldType::Text, 50, "Ls. spol.", 0},
    {"LSPROV", FieldType::Float, 0, "LS. provize", 15},
    {"LSPROVDOS", FieldType::Float, 0, "LS. provize došlá", 15},
    {"NAKCENABEZ", FieldType::Float, 0, "Nák. cena bez bonusu", 15},
    {"BONUSY", FieldType::Float, 0, "Bonusy", 15},
    {"PRODCENACE", FieldType::Float, 0, "Prod. cena", 15},
    {"LSPROV1", FieldType::Float, 0, "", 15},
    {"PROCPRODEJ", FieldType::Int16, 0, "", 0},
    {"PROCZPROST", FieldType::Int16, 0, "", 0},
    {"POJPROV", FieldType::Float, 0, "Poj. prov.", 15},
    {"POJPROVDOS", FieldType::Float, 0, "Poj. prov. došlá", 15},
    {"ZPRPROV", FieldType::Float, 0, "Zpr. provize", 15},
    {"ZPRPROV1", FieldType::Float, 0, "", 15},
    {"ZPRPROV11", FieldType::Float, 0, "", 15},
    {"ZPRPROVDOS", FieldType::Float, 0, "Zpr. provize došlá", 15},
    {"PRODPROV", FieldType::Float, 0, "Prod. provize", 15},
    {"PRODPROVDO", FieldType::Float, 0, "Prodejce prov. došlá", 15},
    {"ZAKLADMARZ", FieldType::Float, 0, "", 12},
    {"ZAKLADMAR1", FieldType::Float, 0, "", 12},
    {"ZAKMARZPR", FieldType::Float, 0, "", 15},
    {"MARZEBEZ", FieldType::Float, 0, "", 15},
    {"PODORA", FieldType::Float, 0, "Podpora", 15},
    {"ROZDIL1", FieldType::Float, 0, "", 12},
    {"ROZDIL2", FieldType::Float, 0, "Rozdíl", 15},
    {"ROZDIL3", FieldType::Float, 0, "Rozdíl", 15},
    {"ROZDIL4", FieldType::Float, 0, "Rozdíl", 12},
    {"ROZDIL5", FieldType::Float, 0, "Rozdíl", 12},
    {"ROZDIL6", FieldType::Float, 0, "Rozdíl", 15},
    {"PODPORADOS", FieldType::Float, 0, "Podpora došlá", 15},
    {"PODPORAROZ", FieldType::Float, 0, "", 15},
    {"DATUM", FieldType::DateTime, 0, "Datum", 0},
    {"NAKLAD_CEL", FieldType::Float, 0, "", 12},
    {"VYNOS_CEL", FieldType::Float, 0, "", 12},
    {"PROVNAK", FieldType::Float, 0, "", 15},
    {"PROVNAKSK", FieldType::Float, 0, "", 15},
    {"SKUTNAKROZ", FieldType::Float, 0, "", 12},
    {"SKUTNAK", FieldType::Float, 0, "", 12},
    {"PROVVYN", FieldType::Float, 0, "", 15},
    {"PROVVYNSK", FieldType::Float, 0, "", 15},
    {"SKUTVYNROZ", FieldType::Float, 0, "", 12},
    {"SKUTVYN", FieldType::Float, 0, "", 12},
    {"TOTAL", FieldType::Float, 0, "", 12},
    {"PODTOT", FieldType::Float, 0, "", 15},
    {"PODDOSTOT", FieldType::Float, 0, "", 15},
    {"SKUTNAKTOT", FieldType::Float, 0, "", 15},
    {"SKUTVYNTOT", FieldType::Float, 0, "", 15},
    {"CELKEMTOT", FieldType::Float, 0, "", 15},
    {"LSPRTOTR", FieldType::Float, 0, "", 15},
    {"POJPRTOTR", FieldType::Float, 0, "", 15},
    {"ZPRPRTOTR", FieldType::Float, 0, "", 15},
    {"PRODPRTOR", FieldType::Float, 0, "", 15},
    {"TOTPROVNAK", FieldType::Float, 0, "", 15},
    {"TOTPROVYN", FieldType::Float, 0, "", 15},
    {"ZAMEK", FieldType::Bool, 0, "", 0},
    {"ZAMEK1", FieldType::Text, 30, "", 0},
    {"POZNAMKY1", FieldType::Memo, 0, "", 0},
    {"POZNAMKY2", FieldType::Memo, 0, "", 0},
    {"POZNAMKY3", FieldType::Memo, 0, "", 0},
    {"POMOC1", FieldType::Text, 50, "", 0},
    {"POMOC2", FieldType::Text, 50, "", 0},
    {"POMOC3", FieldType::Text, 50, "", 0},
    {"POMOC4", FieldType::Text, 50, "", 0},
    {"POMOC5", FieldType::Text, 50, "", 0},
    {"POMOC6", FieldType::Text, 50, "", 0},
    {"POMOC7", FieldType::Text, 50, "", 0},
    {"POMOC8", FieldType::Text, 50, "", 0},
    {"POMOC9", FieldType::Text, 50, "", 0},
    {"CISLO1", FieldType::Float, 0, "", 15},
    {"CISLO2", FieldType::Float, 0, "", 15},
    {"CISLO3", FieldType::Float, 0, "", 15},
    {"CISLO4", FieldType::Float, 0, "", 15},
    {"CISLO5", FieldType::Float, 0, "", 15},
    {"CISLO6", FieldType::Float, 0, "", 15},
    {"CISLO7", FieldType::Float, 0, "", 15},
    {"CISLO8", FieldType::Float, 0, "", 15},
    {"CISLO9", FieldType::Float, 0, "", 15},
    {"TEST", FieldType::Float, 0, "", 15},
    {"DATUM1", FieldType::DateTime, 0, "", 0},
    {"DATUM2", FieldType::DateTime, 0, "", 0},
    {"DATUM3", FieldType::DateTime, 0, "", 0},
};
const ColumnDef kOfficeColumns[] = {
    {"Id", FieldType::Int32, 0, "", 0},
    {"Datum", FieldType::DateTime, 0, "", 0},
    {"Zakaznik", FieldType::Text, 200, "Držitel", 0},
    {"Klient", FieldType::Text, 200, "Příjemce", 0},
    {"Ulice", FieldType::Text, 200, "", 0},
    {"Ulice_k", FieldType::Text, 200, "Ulice", 0},
    {"Mesto", FieldType::Text, 200, "Město", 0},
    {"Mesto_k", FieldType::Text, 200, "Město", 0},
    {"PSC", FieldType::Float, 0, "PSČ", 15},
    {"PSC_K", FieldType::Float, 0, "PSČ", 15},
    {"Tel", FieldType::Float, 0, "Telefon", 15},
    {"Tel_k", FieldType::Float, 0, "Telefon", 15},
    {"Fax", FieldType::Float, 0, "", 15},
    {"Fax_k", FieldType::Float, 0, "Fax", 15},
    {"Mail", FieldType::Text, 50, "E-mail", 0},
    {"Mail_k", FieldType::Text, 50, "E-mail", 0},
    {"Inet", FieldType::Text, 50, "Internet", 0},
    {"Inet_k", FieldType::Text, 50, "Internet", 0},
    {"Mobil", FieldType::Float, 0, "", 15},
    {"Mobil_k", FieldType::Float, 0, "Mobil", 15},
    {"Ico", FieldType::Float, 0, "IČ", 15},
    {"Ico_k", FieldType::Float, 0, "IČ", 15},
    {"Dic", FieldType::Text, 40, "DIČ", 0},
    {"Dic_k", FieldType::Text, 40, "DIČ", 0},
    {"Cislo_poj", FieldType::Float, 0, "Č. poj.", 15},
    {"Financ_leas", FieldType::Text, 50, "", 0},
    {"Financ_leasing", FieldType::Bool, 0, "", 0},
    {"Financ_hot", FieldType::Text, 50, "", 0},
    {"Financ_hotov", FieldType::Bool, 0, "", 0},
    {"Model", FieldType::Text, 200, "", 0},
    {"Oznaceni", FieldType::Text, 200, "", 0},
    {"Barva", FieldType::Text, 200, "", 0},
    {"VIN", FieldType::Text, 100, "", 0},
    {"CisloTP", FieldType::Text, 200, "", 0},
    {"Poznamky", FieldType::Memo, 0, "", 0},
    {"Poznamky1", FieldType::Memo, 0, "", 0},
    {"Pozn", FieldType::Memo, 0, "", 0},
    {"Alarm", FieldType::DateTime, 0, "", 0},
    {"Alarm1", FieldType::DateTime, 0, "", 0},
    {"AlarmTxt", FieldType::Memo, 0, "", 0},
    {"AlarmTxt1", FieldType::Memo, 0, "", 0},
    {"AlarmH", FieldType::DateTime, 0, "", 0},
    {"AlarmH1", FieldType::DateTime, 0, "", 0},
    {"Alarm2", FieldType::DateTime, 0, "", 0},
    {"Alarm2a", FieldType::DateTime, 0, "", 0},
    {"AlarmTxt2", FieldType::Memo, 0, "", 0},
    {"AlarmTxt2a", FieldType::Memo, 0, "", 0},
    {"AlarmH2", FieldType::DateTime, 0, "", 0},
    {"AlarmH2a", FieldType::DateTime, 0, "", 0},
    {"Alarm3", FieldType::DateTime, 0, "", 0},
    {"Alarm3a", FieldType::DateTime, 0, "", 0},
    {"AlarmTxt3", FieldType::Memo, 0, "", 0},
    {"AlarmTxt3a", FieldType::Memo, 0, "", 0},
    {"AlarmH3", FieldType::DateTime, 0, "", 0},
    {"AlarmH3a", FieldType::DateTime, 0, "", 0},
};

const ColumnDef kIdd = {"IDD", FieldType::Float, 0, "", 15};

const ColumnDef kPassColumns[] = {
    {"ID", FieldType::Int32, 0, "", 0},
    {"JMENOAPRIJ", FieldType::Text, 50, "", 0},
    {"LOGIN", FieldType::Text, 15, "", 0},
    // Holds an argon2id hash string, so it is wider than a typed password.
    {"PASS", FieldType::Text, 128, "", 0},
    {"TEL", FieldType::Float, 0, "", 15},
    {"SUPERVISOR", FieldType::Bool, 0, "", 0},
    {"ADM", FieldType::Bool, 0, "", 0},
    {"ADM1", FieldType::Bool, 0, "", 0},
    {"USR", FieldType::Bool, 0, "", 0},
    {"S", FieldType::Bool, 0, "", 0},
    {"VW", FieldType::Bool, 0, "", 0},
    {"VWU", FieldType::Bool, 0, "", 0},
    {"O", FieldType::Bool, 0, "", 0},
    {"query", FieldType::Text, 100, "", 0},
    {"queryS", FieldType::Text, 100, "", 0},
    {"queryVW", FieldType::Text, 100, "", 0},
    {"queryVWU", FieldType::Text, 100, "", 0},
    {"queryO", FieldType::Text, 100, "", 0},
};

const ColumnDef kOdberColumns[] = {{"Id", FieldType::Int32, 0, "", 0}, {"ODBERATEL", FieldType::Text, 100, "", 0}};
const ColumnDef kVozyColumns[] = {{"ID", FieldType::Int32, 0, "", 0}, {"MODEL", FieldType::Text, 100, "", 0}};
const ColumnDef kRadyColumns[] = {{"ID", FieldType::Int32, 0, "", 0}, {"MODELRADA", FieldType::Text, 100, "", 0}};
const ColumnDef kZprColumns[] = {{"ID", FieldType::Int32, 0, "", 0}, {"ZPROSTRED", FieldType::Text, 50, "", 0}};
const ColumnDef kLsColumns[] = {{"ID", FieldType::Int32, 0, "", 0}, {"LS", FieldType::Text, 50, "", 0}};
const ColumnDef kSetupColumns[] = {
    {"ID", FieldType::Int32, 0, "", 0},
    {"S", FieldType::Float, 0, "", 15},
    {"O", FieldType::Float, 0, "", 15},
    {"VW", FieldType::Float, 0, "", 15},
    {"VWU", FieldType::Float, 0, "", 15},
};

const char *const kTable1Order[] = {
    "PROVOZ", "DATUM", "ODBERATEL", "LISSPOL", "MODELRADA", "MODELVOZU", "CENACENIK", "SLEVA",
    "NAKCENABEZ", "BONUSY", "CISFAKSKOD", "CISFAKADP", "CISLOKOMIS", "PRODEJCE", "ZPROSTREDK",
    "DODMONT", "DODMONT1", "DODMONTROZ", "PRODCENACE", "ROZDIL2", "PODORA", "PODPORADOS",
    "ROZDIL3", "LSPROV", "LSPROVDOS", "POJPROVDOS", "ZPRPROVDOS", "PRODPROVDO", "POJPROV",
    "ROZDIL4", "ZPRPROV", "PRODPROV", "ROZDIL5", "TOTAL", "ROZDIL6",
};

const char *const kTable1zOrder[] = {
    "Datum", "Klient", "Ico_k", "Dic_k", "Ulice_k", "Mesto_k", "PSC_K", "Tel_k", "Mobil_k",
    "Fax_k", "Mail_k", "Inet_k", "Zakaznik", "Ico", "Dic", "Ulice", "Mesto", "PSC", "Tel",
    "Mobil", "Fax", "Mail", "Inet", "Cislo_poj", "Financ_leasing", "Financ_hotov", "Model",
    "Oznaceni", "Barva", "VIN", "CisloTP",
};

template <size_t N>
std::vector<const ColumnDef *> ptrs(const ColumnDef (&cols)[N], size_t count = N)
{
    std::vector<const ColumnDef *> out;
    for (size_t i = 0; i < count && i < N; ++i)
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
    t.key = t.columns.front();
    t.fields.assign(t.columns.begin() + 1, t.columns.end());
    t.hiddenInGrid.assign(t.fields.size(), false);
    return t;
}

const ColumnDef *find(std::span<const ColumnDef> cols, const QString &name)
{
    for (const ColumnDef &c : cols)
        if (name.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// The deal columns from PROVOZ on (without Id), optionally stopping before a column.
std::vector<const ColumnDef *> dealBody(const char *stopBefore = nullptr)
{
    std::vector<const ColumnDef *> out;
    for (const ColumnDef &c : dealColumns().subspan(1)) {
        if (stopBefore && qstrcmp(c.name, stopBefore) == 0)
            break;
        out.push_back(&c);
    }
    return out;
}

std::vector<TableDef> buildAux()
{
    std::vector<TableDef> out;
    out.push_back(plainTable("pass", "Table_pass", ptrs(kPassColumns)));
    out.push_back(plainTable("odber", "Table_odb", ptrs(kOdberColumns)));
    out.push_back(plainTable("vozy", "Table_voz", ptrs(kVozyColumns)));
    out.push_back(plainTable("modelrady", "TableRady", ptrs(kRadyColumns)));
    out.push_back(plainTable("zpr", "TableZP", ptrs(kZprColumns)));
    out.push_back(plainTable("lsspol", "TableLS", ptrs(kLsColumns)));
    out.push_back(plainTable("drz", "Table_pri", ptrs(kOfficeColumns, 37)));
    out.push_back(plainTable("prij", "Table_kli", ptrs(kOfficeColumns, 37)));

    TableDef office = plainTable("eoffice", "Table1_z", ptrs(kOfficeColumns));
    office.fields.clear();
    for (const char *n : kTable1zOrder)
        office.fields.push_back(find(officeColumns(), QLatin1String(n)));
    const auto rest = officeColumns().subspan(size_t(find(officeColumns(), "Financ_leas") - officeColumns().data()));
    for (const ColumnDef &c : rest)
        office.fields.push_back(&c);
    office.hiddenInGrid.assign(office.fields.size(), false);
    std::fill(office.hiddenInGrid.begin() + std::size(kTable1zOrder), office.hiddenInGrid.end(), true);
    out.push_back(office);

    TableDef tempZ = plainTable("TempZ", "TableTempZ", ptrs(kOfficeColumns, 43));
    tempZ.writable = false;
    out.push_back(tempZ);

    // total and graf: Id, IDD, PROVOZ..TEST; the dataset holds neither Id nor IDD.
    auto totalLayout = [](const QString &table, const QString &dataset) {
        std::vector<const ColumnDef *> cols{&dealColumns()[0], &kIdd};
        for (const ColumnDef *c : dealBody("DATUM1"))
            cols.push_back(c);
        TableDef t = plainTable(table, dataset, cols);
        t.fields.erase(t.fields.begin());   // IDD
        t.hiddenInGrid.pop_back();
        return t;
    };
    // temp and del: Id, IDD, then the 99 deal columns.
    auto archiveLayout = [](const QString &table, const QString &dataset) {
        std::vector<const ColumnDef *> cols{&dealColumns()[0], &kIdd};
        for (const ColumnDef *c : dealBody())
            cols.push_back(c);
        TableDef t = plainTable(table, dataset, cols);
        t.hiddenInGrid[0] = true;   // IDD
        return t;
    };
    TableDef graf = totalLayout("graf", "TableTempG");
    graf.writable = false;
    out.push_back(graf);
    out.push_back(archiveLayout("temp", "Table_tmp"));
    TableDef total = totalLayout("total", "TableTotal");
    total.writable = false;   // the totals record lives in memory only
    out.push_back(total);
    out.push_back(archiveLayout("del", "TableDel"));
    out.push_back(plainTable("nastaveni", "Table_setup", ptrs(kSetupColumns)));
    return out;
}

const char *const kNormallyHidden[] = {
    "POZNAMKY1", "POZNAMKY2", "POZNAMKY3", "POMOC1", "POMOC2", "POMOC3", "POMOC4", "POMOC5",
    "POMOC6", "POMOC7", "POMOC8", "POMOC9", "CISLO1", "CISLO2", "CISLO3", "CISLO4", "CISLO5",
    "CISLO6", "CISLO7", "CISLO8", "CISLO9", "TEST", "DATUM1", "DATUM2", "DATUM3",
};

} // namespace

std::span<const ColumnDef> dealColumns() { return kDealColumns; }
std::span<const ColumnDef> officeColumns() { return kOfficeColumns; }
const ColumnDef *dealColumn(const QString &name) { return find(kDealColumns, name); }

QString dealTableName(int year)
{
    return year == 0 ? QStringLiteral("qor") : QStringLiteral("qor%1").arg(year);
}

QStringList dealTableNames(int lastYear)
{
    QStringList out{dealTableName(0)};
    for (int y = kFirstYear; y <= lastYear; ++y)
        out << dealTableName(y);
    return out;
}

bool isDealTableName(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^qor(\\d{4})?$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(name).hasMatch();
}

TableDef dealTable(int year)
{
    TableDef t;
    t.table = dealTableName(year);
    t.dataset = QStringLiteral("Table1");
    for (const ColumnDef &c : kDealColumns)
        t.columns.push_back(&c);
    t.key = t.columns.front();
    for (const char *n : kTable1Order)
        t.fields.push_back(find(kDealColumns, QLatin1String(n)));
    for (const ColumnDef *c : dealBody()) {
        if (std::find(t.fields.begin(), t.fields.end(), c) == t.fields.end())
            t.fields.push_back(c);
    }
    for (const ColumnDef *c : t.fields)
        t.hiddenInGrid.push_back(dealFieldNormallyHidden(c->nameStr()));
    return t;
}

const std::vector<TableDef> &auxTables()
{
    static const std::vector<TableDef> tables = buildAux();
    return tables;
}

const TableDef *auxTable(const QString &name)
{
    for (const TableDef &t : auxTables())
        if (name.compare(t.table, Qt::CaseInsensitive) == 0
            || name.compare(t.dataset, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

bool dealFieldNormallyHidden(const QString &name)
{
    for (const char *n : kNormallyHidden)
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace catalogue
} // namespace qor
