#pragma once
// The columns of every table, each written once in the lists below. A list gives
// the catalogue its column definitions and the code one typed handle per column
// (deal::PRODCENACE, pass::LOGIN), so that a misspelt column does not compile and
// a dataset resolves the handle to its field by position instead of by name.
// The handles keep the database's column names.

#include <QLatin1String>
#include <QString>

#include <cstdint>
#include <span>

namespace qor {

enum class FieldType { Text, Float, Int16, Int32, Bool, DateTime, Memo };

struct ColumnDef {
    const char *name;
    FieldType type;
    int size;          // characters for Text, 0 otherwise
    const char *label; // display label (UTF-8), empty: the name is shown
    int digits;        // significant digits shown for Float (12 or 15)

    QString nameStr() const { return QString::fromLatin1(name); }
    QString labelStr() const;  // the label, or the name when there is none
    bool isLongText() const { return type == FieldType::Memo; }
};

// The column lists the tables are built from.
enum class Columns : uint8_t { Deal, Office, Pass, Odber, Vozy, Rady, Zpr, Ls, Setup };

// A column of one list: which list, its position there and its definition.
struct FieldId {
    Columns list;
    int position;
    const ColumnDef *def;

    constexpr const char *name() const { return def->name; }
    QString str() const { return QString::fromLatin1(def->name); }
    QLatin1String latin1() const { return QLatin1String(def->name); }
    friend constexpr bool operator==(const FieldId &a, const FieldId &b)
    {
        return a.list == b.list && a.position == b.position;
    }
};

// A column of the list C; functions that work on one table take only its handles.
template <Columns C>
struct Field : FieldId {};

// Column list entry: name, type, size, label, digits.

// The 100 columns of a deal table (qor, qorYYYY), Id first; also the body of total, graf, temp and del.
#define QOR_DEAL_COLUMNS(C) \
    C(Id, Int32, 0, "", 0) \
    C(PROVOZ, Text, 5, "Provoz", 0) \
    C(ODBERATEL, Text, 30, "Odběratel", 0) \
    C(MODELVOZU, Text, 30, "Model vozu", 0) \
    C(MODELRADA, Text, 30, "Model. řada", 0) \
    C(PROVZPRO, Bool, 0, "", 0) \
    C(PROVZPRO1, Bool, 0, "", 0) \
    C(VIN, Text, 30, "", 0) \
    C(CENACENIK, Float, 0, "Ceník. cena", 15) \
    C(CISLOKOMIS, Text, 20, "Č. komise", 0) \
    C(SLEVA, Float, 0, "Sleva", 15) \
    C(DODMONT, Float, 0, "DM - náklad", 15) \
    C(DODMONT1, Float, 0, "DM - výnos", 15) \
    C(DODMONTROZ, Float, 0, "DM - rozdíl", 15) \
    C(ZPROSTREDK, Text, 50, "Zprostředkovatel", 0) \
    C(PRODEJCE, Text, 50, "Prodejce", 0) \
    C(CISFAKADP, Text, 20, "Č. f. ADP", 0) \
    C(CISFAKSKOD, Text, 20, "Č. f. škoda", 0) \
    C(CISFAKSER, Text, 30, "", 0) \
    C(CISLISSML, Text, 20, "", 0) \
    C(LISSPOL, Text, 50, "Ls. spol.", 0) \
    C(LSPROV, Float, 0, "LS. provize", 15) \
    C(LSPROVDOS, Float, 0, "LS. provize došlá", 15) \
    C(NAKCENABEZ, Float, 0, "Nák. cena bez bonusu", 15) \
    C(BONUSY, Float, 0, "Bonusy", 15) \
    C(PRODCENACE, Float, 0, "Prod. cena", 15) \
    C(LSPROV1, Float, 0, "", 15) \
    C(PROCPRODEJ, Int16, 0, "", 0) \
    C(PROCZPROST, Int16, 0, "", 0) \
    C(POJPROV, Float, 0, "Poj. prov.", 15) \
    C(POJPROVDOS, Float, 0, "Poj. prov. došlá", 15) \
    C(ZPRPROV, Float, 0, "Zpr. provize", 15) \
    C(ZPRPROV1, Float, 0, "", 15) \
    C(ZPRPROV11, Float, 0, "", 15) \
    C(ZPRPROVDOS, Float, 0, "Zpr. provize došlá", 15) \
    C(PRODPROV, Float, 0, "Prod. provize", 15) \
    C(PRODPROVDO, Float, 0, "Prodejce prov. došlá", 15) \
    C(ZAKLADMARZ, Float, 0, "", 12) \
    C(ZAKLADMAR1, Float, 0, "", 12) \
    C(ZAKMARZPR, Float, 0, "", 15) \
    C(MARZEBEZ, Float, 0, "", 15) \
    C(PODORA, Float, 0, "Podpora", 15) \
    C(ROZDIL1, Float, 0, "", 12) \
    C(ROZDIL2, Float, 0, "Rozdíl", 15) \
    C(ROZDIL3, Float, 0, "Rozdíl", 15) \
    C(ROZDIL4, Float, 0, "Rozdíl", 12) \
    C(ROZDIL5, Float, 0, "Rozdíl", 12) \
    C(ROZDIL6, Float, 0, "Rozdíl", 15) \
    C(PODPORADOS, Float, 0, "Podpora došlá", 15) \
    C(PODPORAROZ, Float, 0, "", 15) \
    C(DATUM, DateTime, 0, "Datum", 0) \
    C(NAKLAD_CEL, Float, 0, "", 12) \
    C(VYNOS_CEL, Float, 0, "", 12) \
    C(PROVNAK, Float, 0, "", 15) \
    C(PROVNAKSK, Float, 0, "", 15) \
    C(SKUTNAKROZ, Float, 0, "", 12) \
    C(SKUTNAK, Float, 0, "", 12) \
    C(PROVVYN, Float, 0, "", 15) \
    C(PROVVYNSK, Float, 0, "", 15) \
    C(SKUTVYNROZ, Float, 0, "", 12) \
    C(SKUTVYN, Float, 0, "", 12) \
    C(TOTAL, Float, 0, "", 12) \
    C(PODTOT, Float, 0, "", 15) \
    C(PODDOSTOT, Float, 0, "", 15) \
    C(SKUTNAKTOT, Float, 0, "", 15) \
    C(SKUTVYNTOT, Float, 0, "", 15) \
    C(CELKEMTOT, Float, 0, "", 15) \
    C(LSPRTOTR, Float, 0, "", 15) \
    C(POJPRTOTR, Float, 0, "", 15) \
    C(ZPRPRTOTR, Float, 0, "", 15) \
    C(PRODPRTOR, Float, 0, "", 15) \
    C(TOTPROVNAK, Float, 0, "", 15) \
    C(TOTPROVYN, Float, 0, "", 15) \
    C(ZAMEK, Bool, 0, "", 0) \
    C(ZAMEK1, Text, 30, "", 0) \
    C(POZNAMKY1, Memo, 0, "", 0) \
    C(POZNAMKY2, Memo, 0, "", 0) \
    C(POZNAMKY3, Memo, 0, "", 0) \
    C(POMOC1, Text, 50, "", 0) \
    C(POMOC2, Text, 50, "", 0) \
    C(POMOC3, Text, 50, "", 0) \
    C(POMOC4, Text, 50, "", 0) \
    C(POMOC5, Text, 50, "", 0) \
    C(POMOC6, Text, 50, "", 0) \
    C(POMOC7, Text, 50, "", 0) \
    C(POMOC8, Text, 50, "", 0) \
    C(POMOC9, Text, 50, "", 0) \
    C(CISLO1, Float, 0, "", 15) \
    C(CISLO2, Float, 0, "", 15) \
    C(CISLO3, Float, 0, "", 15) \
    C(CISLO4, Float, 0, "", 15) \
    C(CISLO5, Float, 0, "", 15) \
    C(CISLO6, Float, 0, "", 15) \
    C(CISLO7, Float, 0, "", 15) \
    C(CISLO8, Float, 0, "", 15) \
    C(CISLO9, Float, 0, "", 15) \
    C(TEST, Float, 0, "", 15) \
    C(DATUM1, DateTime, 0, "", 0) \
    C(DATUM2, DateTime, 0, "", 0) \
    C(DATUM3, DateTime, 0, "", 0)

// The 55 columns of the planner table eoffice, Id first; drz and prij hold the first 37, TempZ the first 43.
#define QOR_OFFICE_COLUMNS(C) \
    C(Id, Int32, 0, "", 0) \
    C(Datum, DateTime, 0, "", 0) \
    C(Zakaznik, Text, 200, "Držitel", 0) \
    C(Klient, Text, 200, "Příjemce", 0) \
    C(Ulice, Text, 200, "", 0) \
    C(Ulice_k, Text, 200, "Ulice", 0) \
    C(Mesto, Text, 200, "Město", 0) \
    C(Mesto_k, Text, 200, "Město", 0) \
    C(PSC, Float, 0, "PSČ", 15) \
    C(PSC_K, Float, 0, "PSČ", 15) \
    C(Tel, Float, 0, "Telefon", 15) \
    C(Tel_k, Float, 0, "Telefon", 15) \
    C(Fax, Float, 0, "", 15) \
    C(Fax_k, Float, 0, "Fax", 15) \
    C(Mail, Text, 50, "E-mail", 0) \
    C(Mail_k, Text, 50, "E-mail", 0) \
    C(Inet, Text, 50, "Internet", 0) \
    C(Inet_k, Text, 50, "Internet", 0) \
    C(Mobil, Float, 0, "", 15) \
    C(Mobil_k, Float, 0, "Mobil", 15) \
    C(Ico, Float, 0, "IČ", 15) \
    C(Ico_k, Float, 0, "IČ", 15) \
    C(Dic, Text, 40, "DIČ", 0) \
    C(Dic_k, Text, 40, "DIČ", 0) \
    C(Cislo_poj, Float, 0, "Č. poj.", 15) \
    C(Financ_leas, Text, 50, "", 0) \
    C(Financ_leasing, Bool, 0, "", 0) \
    C(Financ_hot, Text, 50, "", 0) \
    C(Financ_hotov, Bool, 0, "", 0) \
    C(Model, Text, 200, "", 0) \
    C(Oznaceni, Text, 200, "", 0) \
    C(Barva, Text, 200, "", 0) \
    C(VIN, Text, 100, "", 0) \
    C(CisloTP, Text, 200, "", 0) \
    C(Poznamky, Memo, 0, "", 0) \
    C(Poznamky1, Memo, 0, "", 0) \
    C(Pozn, Memo, 0, "", 0) \
    C(Alarm, DateTime, 0, "", 0) \
    C(Alarm1, DateTime, 0, "", 0) \
    C(AlarmTxt, Memo, 0, "", 0) \
    C(AlarmTxt1, Memo, 0, "", 0) \
    C(AlarmH, DateTime, 0, "", 0) \
    C(AlarmH1, DateTime, 0, "", 0) \
    C(Alarm2, DateTime, 0, "", 0) \
    C(Alarm2a, DateTime, 0, "", 0) \
    C(AlarmTxt2, Memo, 0, "", 0) \
    C(AlarmTxt2a, Memo, 0, "", 0) \
    C(AlarmH2, DateTime, 0, "", 0) \
    C(AlarmH2a, DateTime, 0, "", 0) \
    C(Alarm3, DateTime, 0, "", 0) \
    C(Alarm3a, DateTime, 0, "", 0) \
    C(AlarmTxt3, Memo, 0, "", 0) \
    C(AlarmTxt3a, Memo, 0, "", 0) \
    C(AlarmH3, DateTime, 0, "", 0) \
    C(AlarmH3a, DateTime, 0, "", 0)

// Users: pass.
#define QOR_PASS_COLUMNS(C) \
    C(ID, Int32, 0, "", 0) \
    C(JMENOAPRIJ, Text, 50, "", 0) \
    C(LOGIN, Text, 15, "", 0) \
    C(PASS, Text, 128, "", 0) /* an argon2id hash, wider than a typed password */ \
    C(TEL, Float, 0, "", 15) \
    C(SUPERVISOR, Bool, 0, "", 0) \
    C(ADM, Bool, 0, "", 0) \
    C(ADM1, Bool, 0, "", 0) \
    C(USR, Bool, 0, "", 0) \
    C(S, Bool, 0, "", 0) \
    C(VW, Bool, 0, "", 0) \
    C(VWU, Bool, 0, "", 0) \
    C(O, Bool, 0, "", 0) \
    C(query, Text, 100, "", 0) \
    C(queryS, Text, 100, "", 0) \
    C(queryVW, Text, 100, "", 0) \
    C(queryVWU, Text, 100, "", 0) \
    C(queryO, Text, 100, "", 0)

// Customers: odber.
#define QOR_ODBER_COLUMNS(C) \
    C(Id, Int32, 0, "", 0) \
    C(ODBERATEL, Text, 100, "", 0)

// Car models: vozy.
#define QOR_VOZY_COLUMNS(C) \
    C(ID, Int32, 0, "", 0) \
    C(MODEL, Text, 100, "", 0)

// Model ranges: modelrady.
#define QOR_RADY_COLUMNS(C) \
    C(ID, Int32, 0, "", 0) \
    C(MODELRADA, Text, 100, "", 0)

// Agents: zpr.
#define QOR_ZPR_COLUMNS(C) \
    C(ID, Int32, 0, "", 0) \
    C(ZPROSTRED, Text, 50, "", 0)

// Leasing companies: lsspol.
#define QOR_LS_COLUMNS(C) \
    C(ID, Int32, 0, "", 0) \
    C(LS, Text, 50, "", 0)

// Settings: nastaveni.
#define QOR_SETUP_COLUMNS(C) \
    C(ID, Int32, 0, "", 0) \
    C(S, Float, 0, "", 15) \
    C(O, Float, 0, "", 15) \
    C(VW, Float, 0, "", 15) \
    C(VWU, Float, 0, "", 15)

#define QOR_COLUMN_POSITION(name, type, size, label, digits) name,
#define QOR_COLUMN_DEF(name, type, size, label, digits) {#name, FieldType::type, size, label, digits},
#define QOR_COLUMN_FIELD(name, type, size, label, digits) \
    inline constexpr Field<kList> name{{kList, position::name, &kColumns[position::name]}};
#define QOR_COLUMN_NAMESPACE(ns, list, COLUMNS)                                  \
    namespace ns {                                                                \
    inline constexpr Columns kList = Columns::list;                               \
    namespace position {                                                          \
    enum : int { COLUMNS(QOR_COLUMN_POSITION) kCount };                            \
    }                                                                             \
    inline constexpr ColumnDef kColumns[] = {COLUMNS(QOR_COLUMN_DEF)};            \
    COLUMNS(QOR_COLUMN_FIELD)                                                     \
    }

QOR_COLUMN_NAMESPACE(deal, Deal, QOR_DEAL_COLUMNS)
QOR_COLUMN_NAMESPACE(office, Office, QOR_OFFICE_COLUMNS)
QOR_COLUMN_NAMESPACE(pass, Pass, QOR_PASS_COLUMNS)
QOR_COLUMN_NAMESPACE(odber, Odber, QOR_ODBER_COLUMNS)
QOR_COLUMN_NAMESPACE(vozy, Vozy, QOR_VOZY_COLUMNS)
QOR_COLUMN_NAMESPACE(rady, Rady, QOR_RADY_COLUMNS)
QOR_COLUMN_NAMESPACE(zpr, Zpr, QOR_ZPR_COLUMNS)
QOR_COLUMN_NAMESPACE(ls, Ls, QOR_LS_COLUMNS)
QOR_COLUMN_NAMESPACE(setup, Setup, QOR_SETUP_COLUMNS)

// A column of the deal tables (and of total, graf, temp and del, which hold them too).
using DealField = Field<Columns::Deal>;

#undef QOR_COLUMN_NAMESPACE
#undef QOR_COLUMN_FIELD
#undef QOR_COLUMN_DEF
#undef QOR_COLUMN_POSITION

// The definitions of a column list, in table order.
constexpr std::span<const ColumnDef> columnsOf(Columns list)
{
    switch (list) {
    case Columns::Deal: return deal::kColumns;
    case Columns::Office: return office::kColumns;
    case Columns::Pass: return pass::kColumns;
    case Columns::Odber: return odber::kColumns;
    case Columns::Vozy: return vozy::kColumns;
    case Columns::Rady: return rady::kColumns;
    case Columns::Zpr: return zpr::kColumns;
    case Columns::Ls: return ls::kColumns;
    case Columns::Setup: return setup::kColumns;
    }
    return {};
}

} // namespace qor
