/*
 * Fills an initialised database with repeatable sample data for trying the program: pick lists,
 * accounts, deals for a range of years, address books and planner records, all in one transaction
 * that fillDemo rolls back on the first failure. DealMaker generates each deal into a reused
 * DealRow of Cells. store converts each cell for its column, and a DealSink writes it through a
 * prepared SQLite statement, a PostgreSQL COPY or the generic RowWriter. Writer carries the
 * connection, the result tally and the error text shared by every step. Deals are drawn from a
 * seeded Rng, so a given seed and date repeat them.
 */
#include "demo.h"

#include "app/password.h"
#include "data/catalogue.h"
#include "data/pgparams.h"
#include "schema.h"

#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QRandomGenerator>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <libpq-fe.h>
#include <memory>
#include <optional>
#include <random>
#include <sqlite3.h>
#include <type_traits>

namespace qor::qordb {
namespace {

// One car on offer: branch code, model name, model line, base price from which each deal's list
// price is drawn between 95 and 115 percent, and the opening characters of its generated VINs.
struct Model {
    const char *branch, *name, *line;
    double price;
    const char *vinPrefix;
};

// pickModel groups these rows by the four branch codes it knows, so a row with any other code is
// never chosen for a deal. writeOffice draws from the whole table.
const Model kModels[] = {
    {"S", "Škoda Fabia 1.0 TSI Ambition", "Fabia", 389900, "TMBEP6NJ"},
    {"S", "Škoda Scala 1.5 TSI Style", "Scala", 529900, "TMBER7NW"},
    {"S", "Škoda Octavia 2.0 TDI Style", "Octavia", 699900, "TMBAJ7NX"},
    {"S", "Škoda Octavia Combi 1.5 TSI", "Octavia", 649900, "TMBJG7NX"},
    {"S", "Škoda Octavia RS 2.0 TSI", "Octavia", 899900, "TMBAH7NX"},
    {"S", "Škoda Superb 2.0 TDI L&K", "Superb", 1149900, "TMBAR9NP"},
    {"S", "Škoda Superb Combi 2.0 TDI", "Superb", 949900, "TMBJJ9NP"},
    {"S", "Škoda Kamiq 1.0 TSI Ambition", "Kamiq", 499900, "TMBGP6NW"},
    {"S", "Škoda Karoq 1.5 TSI Style", "Karoq", 729900, "TMBJR7NU"},
    {"S", "Škoda Kodiaq 2.0 TDI 4x4", "Kodiaq", 999900, "TMBLJ9NS"},
    {"S", "Škoda Enyaq iV 80", "Enyaq", 1249900, "TMBJC7NY"},
    {"VW", "VW Polo 1.0 TSI Life", "Polo", 429900, "WVWZZZAW"},
    {"VW", "VW Golf 1.5 TSI Life", "Golf", 619900, "WVWZZZCD"},
    {"VW", "VW Golf Variant 2.0 TDI", "Golf", 709900, "WVWZZZCD"},
    {"VW", "VW T-Roc 1.5 TSI Style", "T-Roc", 689900, "WVGZZZA1"},
    {"VW", "VW Tiguan 2.0 TDI 4MOTION", "Tiguan", 989900, "WVGZZZ5N"},
    {"VW", "VW Passat Variant 2.0 TDI", "Passat", 899900, "WVWZZZ3C"},
    {"VW", "VW Arteon 2.0 TDI R-Line", "Arteon", 1199900, "WVWZZZ3H"},
    {"VW", "VW ID.3 Pro", "ID.3", 949900, "WVWZZZE1"},
    {"VW", "VW ID.4 Pro Performance", "ID.4", 1149900, "WVGZZZE2"},
    {"VW", "VW Touareg 3.0 V6 TDI", "Touareg", 1899900, "WVGZZZCR"},
    {"VWU", "VW Caddy Cargo 2.0 TDI", "Caddy", 529900, "WV1ZZZSK"},
    {"VWU", "VW Transporter 2.0 TDI", "Transporter", 849900, "WV1ZZZ7H"},
    {"VWU", "VW Multivan 1.4 eHybrid", "Multivan", 1349900, "WV2ZZZST"},
    {"VWU", "VW Caravelle 2.0 TDI", "Caravelle", 1199900, "WV2ZZZ7H"},
    {"VWU", "VW Crafter 35 2.0 TDI", "Crafter", 1049900, "WV1ZZZSY"},
    {"VWU", "VW Amarok 3.0 V6 TDI", "Amarok", 1399900, "WV1ZZZ2H"},
    {"O", "Škoda Octavia III 1.6 TDI", "Ojeté osobní", 289900, "TMBAG7NE"},
    {"O", "Škoda Fabia II 1.2 HTP", "Ojeté osobní", 119900, "TMBBD45J"},
    {"O", "VW Passat B8 2.0 TDI", "Ojeté osobní", 389900, "WVWZZZ3C"},
    {"O", "Ford Focus 1.5 EcoBlue", "Ojeté osobní", 249900, "WF0PXXGC"},
    {"O", "Hyundai i30 1.4 T-GDI", "Ojeté osobní", 279900, "TMAH381A"},
    {"O", "Toyota Corolla 1.8 Hybrid", "Ojeté osobní", 449900, "SB1Z93BE"},
    {"O", "VW Transporter T5 2.0 TDI", "Ojeté užitkové", 329900, "WV1ZZZ7J"},
    {"O", "Renault Trafic 1.6 dCi", "Ojeté užitkové", 299900, "VF1FL000"},
};

// Entries for the model-line pick list; every line named in kModels appears here, so each deal's
// line already exists in the list.
const char *const kLines[] = {
    "Fabia", "Scala", "Octavia", "Superb", "Kamiq", "Karoq", "Kodiaq", "Enyaq", "Polo", "Golf",
    "T-Roc", "Tiguan", "Passat", "Arteon", "ID.3", "ID.4", "Touareg", "Caddy", "Transporter",
    "Multivan", "Caravelle", "Crafter", "Amarok", "Ojeté osobní", "Ojeté užitkové",
};

// An apostrophe, "Ch" (sorted after H in Czech), H, C, Č, Ř, Š, Ž starts, and one
// name longer than the deal column so that it gets cut.
const char *const kCustomers[] = {
    "Stavby Novák s.r.o.", "AGRODRUŽSTVO Kolín", "O'Brien Auto s.r.o.", "Chemika Kralupy a.s.",
    "Hradecké strojírny a.s.", "Cihelna Brňany s.r.o.", "Čermák a syn s.r.o.", "Dvořák Tomáš",
    "Elektro Šimek s.r.o.", "Fiala Jiří", "Gastro Vltava s.r.o.", "Horáková Marie", "Chalupa Petr",
    "Instalatérství Kříž", "Jihočeská pekárna a.s.", "Kovárna Beroun s.r.o.", "Lesní správa Jihlava",
    "Město Benešov", "Nemocnice Kolín a.s.", "Obec Dolní Bousov", "Pekárna Řehoř s.r.o.",
    "Procházka Martin", "Rybářství Třeboň a.s.", "Řeznictví Šťastný", "Stavební firma Pokorný",
    "Šebestová Alena", "Technické služby Mělník", "Truhlářství Úlehla", "Účetní kancelář Zemanová",
    "Veterina Kutná Hora s.r.o.", "Zahradnictví Žák", "Žitná Lenka", "ABC Logistika s.r.o.",
    "Doprava Krejčí s.r.o.", "Kuchyně Chytil s.r.o.", "Hájek Jan", "Autoservis Marek s.r.o.",
    "Zemědělská společnost Lány a.s.",
};

// Third parties that take a commission in deals with an intermediary; the same names fill the
// intermediary pick list.
const char *const kIntermediaries[] = {
    "Autopojištění Hájek s.r.o.", "Makléřský dům Moravia", "Finanční poradenství Kratochvíl",
    "Flotily Bohemia s.r.o.", "Autocentrum Hanák", "Autobazar U Lípy", "Jan Kolář - zprostředkování",
    "Obchodní zastoupení Rys", "Firemní vozy Sever s.r.o.", "Car Broker Praha s.r.o.",
    "AutoFinance Slavík", "Pojišťovací agentura Holub", "Dealer Partner Jih", "Flotilový servis Čech",
    "Agentura Chmelař", "Autopůjčovna Mach", "Leasingový poradce Vondra", "Obchodní dům Beránek",
    "Realitní kancelář Vrba", "Autodoprava Bílek", "Stavební sdružení Kolínsko", "Česká flotilová a.s.",
};

// Leasing companies, drawn for leased deals and written to the leasing pick list.
const char *const kLeasing[] = {
    "Bohemia Leasing a.s.", "Moravia Finance s.r.o.", "AutoÚvěr CZ a.s.", "Vltava Leasing s.r.o.",
    "Česká leasingová a.s.", "Národní úvěrová a.s.", "Kapitál Leasing s.r.o.", "Střední Evropa Lease a.s.",
    "Auto Lease Praha s.r.o.", "Hanácká leasingová a.s.", "Chebská finanční s.r.o.", "Ostrava Leasing a.s.",
    "Firemní Flotily Finance a.s.", "Zlatá Koruna Leasing s.r.o.", "Labe Finance s.r.o.",
    "Praha Auto Credit a.s.", "Jihomoravská leasingová a.s.", "Družstevní úvěrová a.s.",
    "Krkonoše Leasing s.r.o.", "Šumava Finance a.s.",
};

// psc is the five-digit postcode, kept as an int and written as a number by company and person.
struct Town { const char *name; int psc; };
const Town kTowns[] = {
    {"Kolín", 28002}, {"Praha 4", 14000}, {"Brno", 60200}, {"Benešov", 25601}, {"Kutná Hora", 28401},
    {"Nymburk", 28802}, {"Mladá Boleslav", 29301}, {"Pardubice", 53002}, {"Hradec Králové", 50002},
    {"Jihlava", 58601}, {"Český Brod", 28201}, {"Poděbrady", 29001},
};
const char *const kStreets[] = {
    "Pražská", "Havlíčkova", "Nádražní", "Husova", "Žižkova", "Jiráskova", "Komenského",
    "Palackého", "Smetanova", "Masarykova", "Kutnohorská", "Štítného",
};
const char *const kPeople[] = {
    "Jaroslav Beneš", "Eva Kopecká", "Tomáš Marek", "Hana Chmelová", "Ondřej Šťastný",
    "Kateřina Růžičková", "Michal Pospíšil", "Zuzana Holubová", "David Čech", "Veronika Krejčí",
    "Lukáš Urban", "Petra Sýkorová", "Karel Říha", "Ivana Fialová", "Roman Žák", "Alena Hrubá",
    "Vojtěch Kolář", "Barbora Navrátilová", "Filip Doležal", "Simona Vacková",
};
const char *const kColours[] = {
    "bílá Candy", "černá Magic metalíza", "šedá Quartz metalíza", "modrá Race metalíza",
    "červená Corrida", "stříbrná Brilliant metalíza", "zelená Emerald metalíza",
};
const char *const kNotes[] = {
    "Zákazník požaduje tažné zařízení.", "Předání vozu po dodání zimních pneumatik.",
    "Protiúčtem ojetý vůz zákazníka.", "Flotilová smlouva, sleva dle rámcové dohody.",
    "Vůz ze skladu, předváděcí.", "Dodatečná montáž střešního nosiče.",
};
const char *const kAlarmTexts[] = {
    "Zavolat zákazníkovi - předání vozu.", "Připomenout STK a emise.", "Konec leasingu - nabídnout nový vůz.",
    "Poslat nabídku pojištění.", "Výměna pneumatik - objednat termín.", "Servisní prohlídka po 15 000 km.",
};

struct Seller { const char *name; const char *branches; };

// One account: login, full name, the role text reported in the result, seven permission flags
// passed to UserRow in this order, and a phone number held as a double.
struct DemoAccount {
    const char *login, *fullName, *role;
    bool adm, adm1, usr, s, vw, vwu, o;
    double tel;
};
// The staff of the dealership, then two faulty profiles kept for trying what
// the program does with them; their logins say what is wrong.
const DemoAccount kAccounts[] = {
    {"ekonom", "Ing. Jana Dvořáková", "administrator", true, false, false, false, false, false, false, 321711201},
    {"kucera", "Martin Kučera", "sales manager (VW, VWU)", true, true, false, false, true, true, false, 603441122},
    {"vp-bez-adm", "Tomáš Kraus", "faulty: sales manager without ADM (S, O)", false, true, false, true, false, false, true, 604553312},
    {"vp-bez-provozu", "Pavel Horák", "faulty: sales manager without branches", false, true, false, false, false, false, false, 604553311},
    {"novak", "Jan Novák", "salesman", false, false, true, false, false, false, false, 602118877},
    {"svoboda", "Petr Svoboda", "salesman", false, false, true, false, false, false, false, 608225566},
    {"cerna", "Lucie Černá", "salesman", false, false, true, false, false, false, false, 731889900},
};

// Who sells which branch.
const char *sellerFor(const char *branch, bool first)
{
    // make passes first as true in 60 percent of deals, so each branch has a main and a second
    // seller. Any code other than the three tested takes the last pair.
    if (qstrcmp(branch, "S") == 0)
        return first ? "Jan Novák" : "Lucie Černá";
    if (qstrcmp(branch, "VW") == 0)
        return first ? "Petr Svoboda" : "Martin Kučera";
    if (qstrcmp(branch, "VWU") == 0)
        return first ? "Martin Kučera" : "Petr Svoboda";
    return first ? "Lucie Černá" : "Jan Novák";
}

// Mersenne Twister with a fixed seed: the same seed gives the same sequence of draws, so the data
// depends only on the seed and the order of calls. between includes both bounds, and chance(p) is
// true when a draw in [0, 1) falls below p.
class Rng {
public:
    explicit Rng(quint32 seed) : g_(seed) {}
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g_); }
    double real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(g_); }
    bool chance(double p) { return real(0, 1) < p; }
    // The array length comes from its type, so any fixed array of strings can be passed and every
    // entry can be drawn.
    template <size_t N> const char *pick(const char *const (&a)[N]) { return a[between(0, int(N) - 1)]; }
    // A round amount: to hundreds of crowns.
    double hundreds(double lo, double hi) { return std::round(real(lo, hi) / 100.0) * 100.0; }

private:
    // hundreds rounds a draw to the nearest hundred, e.g. 12 345 becomes 12 300; it can fall
    // slightly outside lo and hi.
    std::mt19937 g_;
};

// Converts a fixed UTF-8 array into the QStringList that pickList takes.
template <size_t N> QStringList names(const char *const (&a)[N])
{
    QStringList out;
    for (const char *n : a)
        out << QString::fromUtf8(n);
    return out;
}

// Into out (18 bytes): the maker's prefix, then random characters to 17.
void vin(Rng &r, const char *prefix, char *out)
{
    // sizeof counts the terminating zero, so sizeof minus 2 is the last character's index. With an
    // 8-character prefix, 9 characters are drawn.
    static const char kChars[] = "ABCDEFGHJKLMNPRSTUVWXYZ0123456789";
    // A prefix longer than 17 is cut, so out never holds more than 17 characters plus the
    // terminator.
    size_t n = std::min<size_t>(std::strlen(prefix), 17);
    std::memcpy(out, prefix, n);
    while (n < 17)
        out[n++] = kChars[r.between(0, int(sizeof kChars) - 2)];
    out[n] = 0;
}

// Same VIN as a QString, for the planner records that go through RowWriter rather than a DealRow
// buffer.
QString vin(Rng &r, const char *prefix)
{
    char v[18];
    vin(r, prefix, v);
    return QString::fromLatin1(v);
}

QString readablePassword()
{
    static const char kChars[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString p;
    for (int i = 0; i < 10; ++i)
        p += QLatin1Char(kChars[QRandomGenerator::system()->bounded(int(sizeof kChars) - 1)]);
    return p;
}

// The deal columns this tool writes; every other column stays NULL.
#define QOR_DEMO_DEAL_COLUMNS(X) \
    X(PROVOZ) X(ODBERATEL) X(MODELVOZU) X(MODELRADA) X(PROVZPRO) X(PROVZPRO1) X(VIN) X(CENACENIK) \
    X(CISLOKOMIS) X(SLEVA) X(DODMONT) X(DODMONT1) X(DODMONTROZ) X(ZPROSTREDK) X(PRODEJCE) \
    X(CISFAKADP) X(CISFAKSKOD) X(CISFAKSER) X(CISLISSML) X(LISSPOL) X(LSPROV) X(LSPROVDOS) X(NAKCENABEZ) \
    X(BONUSY) X(PRODCENACE) X(PROCPRODEJ) X(PROCZPROST) X(POJPROV) X(POJPROVDOS) X(ZPRPROV) \
    X(ZPRPROV1) X(ZPRPROVDOS) X(PRODPROV) X(PRODPROVDO) X(ZAKLADMARZ) X(ZAKLADMAR1) X(PODORA) \
    X(ROZDIL1) X(ROZDIL2) X(ROZDIL3) X(ROZDIL4) X(ROZDIL5) X(ROZDIL6) X(PODPORADOS) X(DATUM) \
    X(NAKLAD_CEL) X(VYNOS_CEL) X(PROVNAK) X(PROVNAKSK) X(SKUTNAKROZ) X(SKUTNAK) X(PROVVYN) \
    X(PROVVYNSK) X(SKUTVYNROZ) X(SKUTVYN) X(TOTAL) X(ZAMEK) X(ZAMEK1) X(POZNAMKY1) X(POMOC1) \
    X(CISLO9) X(DATUM1)

// Each column's place in the X-macro list is its index into DealRow::v and into a sink's column
// list; kDealColCount equals the number of columns.
enum DealCol {
#define QOR_ENUM(n) n,
    QOR_DEMO_DEAL_COLUMNS(QOR_ENUM)
#undef QOR_ENUM
    kDealColCount
};

// Their handles in the same order: a name the catalogue does not have does not compile.
std::vector<FieldId> dealColumnFields()
{
    return {
#define QOR_FIELD(n) deal::n,
        QOR_DEMO_DEAL_COLUMNS(QOR_FIELD)
#undef QOR_FIELD
    };
}

// Fixed seller commission per branch, paid when an intermediary takes part. readSettings replaces
// these defaults with the first settings row when there is one.
struct Settings { double s = 3000, o = 2000, vw = 3500, vwu = 4000; };

// Any code other than the three tested gets the amount of branch O.
double fixedSellerAmount(const Settings &st, const char *branch)
{
    if (qstrcmp(branch, "S") == 0) return st.s;
    if (qstrcmp(branch, "VW") == 0) return st.vw;
    if (qstrcmp(branch, "VWU") == 0) return st.vwu;
    return st.o;
}

// One generated value as it was made; a year of deals is written without a
// QVariant or QString per value.
struct Cell {
    // Only the member that matches kind is meaningful, and Bool keeps 0 or 1 in i. Text holds a
    // pointer, not a copy, so the text must live at least until the row has been handed to the
    // sink.
    enum Kind : uint8_t { Null, Real, Int, Bool, Text, Date };
    Kind kind = Null;
    int i = 0;
    double d = 0;
    const char *s = nullptr;   // UTF-8: a constant, or a buffer of the row
    QDate date;

    Cell() = default;
    Cell(double v) : kind(Real), d(v) {}
    Cell(int v) : kind(Int), i(v) {}
    Cell(bool v) : kind(Bool), i(v) {}
    Cell(const char *v) : kind(Text), s(v) {}
    Cell(QDate v) : kind(Date), date(v) {}

    // Used by QtSink and by store for pairings it does not convert itself.
    QVariant toVariant() const
    {
        switch (kind) {
        case Null: return {};
        case Real: return d;
        case Int: return i;
        case Bool: return i != 0;
        case Text: return QString::fromUtf8(s);
        case Date: return date;
        }
        return {};
    }
};

// The values of one deal, and room for the texts made for it.
struct DealRow {
    // The char buffers hold texts that cells point at. writeDeals reuses one row, so each deal
    // overwrites them only after the previous deal was added. 18 bytes fit a 17-character VIN and
    // its terminator.
    Cell v[kDealColCount];
    char vin[18], komis[16], skod[16], ser[16], lissml[16];
    Cell &operator[](int c) { return v[c]; }
};

class DealMaker {
public:
    DealMaker(Rng &rng, const Settings &st, QDate today) : r_(rng), st_(st), today_(today) {}

    // One deal of the given date into row; invoice (its sales invoice number) must outlive the row's use.
    void make(QDate date, const char *invoice, DealRow &v)
    {
        // The row is reused for every deal, so every cell is reset to NULL first; columns a deal
        // leaves out would otherwise keep the previous deal's values.
        for (Cell &c : v.v)
            c = Cell();
        const Model &m = pickModel();
        const char *branch = m.branch;
        const bool used = qstrcmp(branch, "O") == 0;
        const char *seller = sellerFor(branch, r_.chance(0.6));
        // More than 60 days old counts as settled: a deal 75 days before today is settled, one 25
        // days before is not.
        const bool settled = date.daysTo(today_) > 60;       // actual figures have come in
        const bool unfinished = r_.chance(0.06);              // entered, never summed up
        // Two-digit year for invoice and contract numbers; %02d writes a year ending in 05 as 05.
        const int yy = date.year() % 100;

        v[PROVOZ] = branch;
        v[ODBERATEL] = r_.pick(kCustomers);
        v[MODELVOZU] = m.name;
        v[MODELRADA] = m.line;
        vin(r_, m.vinPrefix, v.vin);
        v[VIN] = v.vin;
        std::snprintf(v.komis, sizeof v.komis, "%d", r_.between(100000, 999999));
        v[CISLOKOMIS] = v.komis;
        v[PRODEJCE] = seller;
        // Invoices: ours from the dealer system, the importer's for the car, and the
        // workshop's for preparing the car (and any extra mounting).
        v[CISFAKADP] = invoice;
        // 81 followed by eight digits: ten characters plus the terminator, within the 16-byte
        // buffer.
        std::snprintf(v.skod, sizeof v.skod, "81%d", r_.between(10000000, 99999999));
        v[CISFAKSKOD] = v.skod;
        // Two-digit year then six digits starting with 5: eight characters.
        std::snprintf(v.ser, sizeof v.ser, "%02d%d", yy, r_.between(500000, 599999));
        v[CISFAKSER] = v.ser;
        v[DATUM] = date;

        const double list = r_.hundreds(m.price * 0.95, m.price * 1.15);
        const double discount = r_.chance(0.7) ? r_.hundreds(0, list * 0.08) : 0.0;
        // Used cars cost 78 to 90 percent of the list price against 86 to 92 percent for new ones,
        // and get no bonus and no support.
        const double purchase = used ? r_.hundreds(list * 0.78, list * 0.9) : r_.hundreds(list * 0.86, list * 0.92);
        const double bonus = used ? 0.0 : r_.hundreds(0, list * 0.025);
        const double support = !used && r_.chance(0.65) ? r_.hundreds(5000, 40000) : 0.0;
        const bool mounting = r_.chance(0.35);
        const double mountCost = mounting ? r_.hundreds(2000, 25000) : 0.0;
        const double mountRevenue = mounting ? r_.hundreds(mountCost * 1.1, mountCost * 1.5) : 0.0;
        const bool leasing = r_.chance(0.5);
        const double lsProv = leasing ? r_.hundreds(list * 0.01, list * 0.03) : 0.0;
        const double pojProv = r_.chance(0.6) ? r_.hundreds(1500, 8000) : 0.0;
        // The sale price is the list price less the discount, which 70 percent of deals get, up to
        // 8 percent of the list price.
        const double sale = list - discount;

        v[CENACENIK] = list;
        v[SLEVA] = discount;
        v[NAKCENABEZ] = purchase;
        v[PRODCENACE] = sale;
        v[PODORA] = support;
        if (leasing) {
            v[LISSPOL] = r_.pick(kLeasing);
            // Seven digits, a slash and the two-digit year: ten characters at most.
            std::snprintf(v.lissml, sizeof v.lissml, "%d/%02d", r_.between(1000000, 9999999), yy);
            v[CISLISSML] = v.lissml;
        }
        v[ZAMEK] = false;
        v[POMOC1] = seller;
        v[DATUM1] = date;
        // Starts at 0 and becomes 1 further down only when the support received falls short of the
        // expected support.
        v[CISLO9] = 0;
        if (r_.chance(0.1))
            v[POZNAMKY1] = r_.pick(kNotes);

        // Six percent of deals stop here with only the typed inputs and a seller percentage of 10;
        // every derived amount stays NULL.
        if (unfinished) {
            // Only what was typed; the derived amounts and commissions are still empty.
            if (r_.chance(0.5)) v[BONUSY] = bonus;
            if (mounting) v[DODMONT] = mountCost;
            if (leasing) v[LSPROV] = lsProv;
            v[PROCPRODEJ] = 10;
            return;
        }

        // Intermediary by percentage, by a fixed amount, or none (the seller gets a percentage).
        const int mode = r_.chance(0.8) ? 0 : (r_.chance(0.5) ? 1 : 2);
        const int sellerPct = r_.between(5, 15);
        const int zprPct = mode == 1 ? r_.between(3, 10) : 0;
        const double zprFixed = mode == 2 ? r_.hundreds(2000, 10000) : 0.0;
        // Two booleans mark the mode: PROVZPRO for a percentage intermediary, PROVZPRO1 for a
        // fixed one, both false in mode 0.
        v[PROVZPRO] = mode == 1;
        v[PROVZPRO1] = mode == 2;
        v[PROCPRODEJ] = sellerPct;
        v[PROCZPROST] = zprPct;
        v[ZPRPROV1] = zprFixed;
        if (mode != 0)
            v[ZPROSTREDK] = r_.pick(kIntermediaries);

        // Support actually received: not yet, in full, in part, or more than expected.
        std::optional<double> received;
        // For settled deals with expected support: 75 percent receive it in full, 15 percent part
        // of it (between 1000 and support minus 1000; support is at least 5000), 5 percent more,
        // and the last 5 percent nothing yet, leaving received empty.
        if (settled && support > 0) {
            const double p = r_.real(0, 1);
            if (p < 0.75) received = support;
            else if (p < 0.9) received = r_.hundreds(1000, support - 1000);
            else if (p < 0.95) received = support + r_.hundreds(500, 3000);
        } else if (settled && r_.chance(0.5)) {
            received = support;
        }

        // The amounts as one full recalculation of the edit form leaves them.
        const double supportUsed = received ? *received : support;
        // E.g. sale 500 000, bonus 10 000, purchase 440 000 and no mounting give a basic margin of
        // 70 000.
        const double basic = (sale + bonus) - (purchase + mountCost);
        double zpr = 0, prod = 0;
        if (mode == 0) {
            // With sellerPct 10, basic 70 000, pojProv 3000, support 20 000 and no leasing: 10 %
            // of 93 000 gives 9300.
            prod = sellerPct / 100.0 * (basic + lsProv + pojProv + supportUsed);
        } else {
            prod = fixedSellerAmount(st_, branch);
            // In mode 1 the percentage applies to revenues less purchase, mounting and the fixed
            // seller amount: revenues 533 000, purchase 440 000, seller 3000 and 5 percent give
            // 4500.
            zpr = mode == 2 ? zprFixed
                            : zprPct / 100.0 * ((bonus + sale + supportUsed + lsProv + pojProv) - (purchase + mountCost + prod));
        }
        const double costs = purchase + mountCost + zpr + prod;
        const double revenues = bonus + sale + supportUsed + lsProv + pojProv;

        double lsDos = 0, pojDos = 0, zprDos = 0, prodDos = 0;
        // Paid-out amounts exist only for settled deals: leasing commission in full 90 % of the
        // time, otherwise part of it; the seller's amount is off by up to 1000 in 5 % of deals.
        if (settled) {
            lsDos = r_.chance(0.9) ? lsProv : r_.hundreds(0, lsProv);
            pojDos = pojProv;
            zprDos = zpr;
            prodDos = r_.chance(0.95) ? prod : prod + r_.hundreds(-1000, 1000);
        }
        const double provNak = zpr + prod, provNakSk = zprDos + prodDos;
        const double provVyn = lsProv + pojProv, provVynSk = lsDos + pojDos;
        const double nakRoz = std::fabs(provNakSk - provNak), vynRoz = std::fabs(provVynSk - provVyn);
        // A shortfall, or nothing paid, lowers the costs by the difference, and an excess raises
        // them. E.g. planned commissions of 9300 with nothing paid yet give nakRoz 9300 and
        // skutNak equal to costs minus 9300.
        const double skutNak = (provNakSk < provNak || provNakSk == 0) ? costs - nakRoz : costs + nakRoz;
        const double skutVyn = (provVynSk < provVyn || provVynSk == 0) ? revenues - vynRoz : revenues + vynRoz;
        const double total = skutVyn - skutNak;
        // r4 adds the expected support even when a different amount was received; only ZAKLADMARZ
        // and the totals use supportUsed.
        const double r4 = basic + support + lsProv + pojProv;
        const double r5 = r4 - zpr - prod;

        v[BONUSY] = bonus;
        v[DODMONT] = mountCost;
        v[DODMONT1] = mountRevenue;
        v[DODMONTROZ] = mountRevenue - mountCost;
        v[LSPROV] = lsProv;
        v[POJPROV] = pojProv;
        v[LSPROVDOS] = lsDos;
        v[POJPROVDOS] = pojDos;
        v[ZPRPROV] = zpr;
        v[ZPRPROVDOS] = zprDos;
        v[PRODPROV] = prod;
        v[PRODPROVDO] = prodDos;
        if (received)
            v[PODPORADOS] = *received;
        v[NAKLAD_CEL] = costs;
        v[VYNOS_CEL] = revenues;
        v[ZAKLADMAR1] = basic;
        v[ROZDIL1] = revenues - costs;
        v[ZAKLADMARZ] = basic + lsProv + pojProv + supportUsed;
        v[PROVNAK] = provNak;
        v[PROVNAKSK] = provNakSk;
        v[SKUTNAKROZ] = nakRoz;
        v[SKUTNAK] = skutNak;
        v[PROVVYN] = provVyn;
        v[PROVVYNSK] = provVynSk;
        v[SKUTVYNROZ] = vynRoz;
        v[SKUTVYN] = skutVyn;
        v[TOTAL] = total;
        v[ROZDIL2] = basic;
        v[ROZDIL3] = basic + support;
        v[ROZDIL4] = r4;
        v[ROZDIL5] = r5;
        v[ROZDIL6] = total - r5;
        // Comparing rounded amounts keeps tiny floating differences from setting the flag: support
        // 20 000 with 15 000 received sets it, while 0 or the full amount does not.
        if (received && *received != 0 && std::nearbyint(*received) < std::nearbyint(support))
            v[CISLO9] = 1;
        // Half of the settled deals are locked, with the lock text in ZAMEK1.
        if (settled && r_.chance(0.5)) {
            v[ZAMEK] = true;
            v[ZAMEK1] = "Obchod je uzamčen";
        }
    }

private:
    const Model &pickModel()
    {
        // Škoda sells most, then VW, commercial and used cars.
        const double p = r_.real(0, 1);
        // Branch shares: p below 0.45 picks index 0 (S, 45 %), then 25 %, 15 % and 15 % for the
        // other three codes in the order of codes.
        const int b = p < 0.45 ? 0 : p < 0.7 ? 1 : p < 0.85 ? 2 : 3;
        // Built once on the first call, grouping pointers into kModels by branch; every group has
        // at least one model in kModels, so between(0, size - 1) is a valid range.
        static const std::array<std::vector<const Model *>, 4> byBranch = [] {
            std::array<std::vector<const Model *>, 4> out;
            const char *const codes[] = {"S", "VW", "VWU", "O"};
            for (const Model &m : kModels)
                for (size_t k = 0; k < out.size(); ++k)
                    if (qstrcmp(m.branch, codes[k]) == 0)
                        out[k].push_back(&m);
            return out;
        }();
        const std::vector<const Model *> &of = byBranch[size_t(b)];
        return *of[size_t(r_.between(0, int(of.size()) - 1))];
    }

    // A reference: draws advance the caller's Rng, which must outlive the maker.
    Rng &r_;
    Settings st_;
    QDate today_;
};

// The state every writing step shares: the connection, the dialect, the caller's result tally and
// error string. Steps report failure through fail and stop at the first one.
class Writer {
public:
    Writer(const QSqlDatabase &db, Dialect d, DemoResult *res, QString *error)
        : db_(db), d_(d), res_(res), error_(error) {}

    // Reads the first column of the first row as an int; a query error or an empty result goes
    // through fail.
    bool count(const QString &sql, int *n)
    {
        QSqlQuery q(db_);
        if (!q.exec(sql) || !q.next())
            return fail(q.lastError().text());
        *n = q.value(0).toInt();
        return true;
    }

    // Puts the simplified text into the caller's error string and returns false, so callers can
    // write return w.fail(...).
    bool fail(const QString &text)
    {
        *error_ = text.simplified();
        return false;
    }

    // Adds the names that the list does not hold yet.
    bool pickList(Dataset list, const FieldId &column, const QStringList &names)
    {
        // auxTables is indexed by the Dataset value, giving the table name and column definitions.
        const TableDef &def = catalogue::auxTables()[size_t(list)];
        const QString &table = def.table;
        QSet<QString> present;
        QSqlQuery q(db_);
        // Reads every existing value so that running the demo again adds only the names still
        // missing.
        if (!q.exec(QStringLiteral("SELECT %1 FROM %2").arg(column.str(), table)))
            return fail(q.lastError().text());
        while (q.next())
            present.insert(q.value(0).toString());
        RowWriter w(db_, d_, def, {column});
        int added = 0;
        for (const QString &name : names) {
            if (present.contains(name))
                continue;
            if (!w.insert({name}))
                return fail(w.error());
            ++added;
        }
        // Records the number of names added for each table, zero when all of them were already
        // there.
        res_->rows.emplace_back(table, added);
        return true;
    }

    const QSqlDatabase &db() const { return db_; }
    Dialect dialect() const { return d_; }
    DemoResult *result() { return res_; }

private:
    QSqlDatabase db_;
    Dialect d_;
    DemoResult *res_;
    QString *error_;
};

// Existing logins are left as they are and reported with an empty password and created false. A
// new account gets a random password, stored as a hash and kept in plain text only in the result.
bool writeUsers(Writer &w)
{
    int added = 0;
    for (const DemoAccount &a : kAccounts) {
        DemoUser u{QString::fromLatin1(a.login), QString::fromUtf8(a.fullName), QString::fromLatin1(a.role), {}, false};
        bool exists = false;
        QString err;
        if (!loginExists(w.db(), u.login, &exists, &err))
            return w.fail(err);
        if (!exists) {
            u.password = readablePassword();
            UserRow row{u.fullName, u.login, password::hash(u.password), a.adm, a.adm1, a.usr,
                        a.s, a.vw, a.vwu, a.o, a.tel};
            // An empty hash counts as a failure, so no account is stored without a usable
            // password.
            if (row.passwordHash.isEmpty())
                return w.fail(QStringLiteral("password hashing failed"));
            if (!insertUser(w.db(), w.dialect(), row, &err))
                return w.fail(err);
            u.created = true;
            ++added;
        }
        w.result()->users.push_back(u);
    }
    // Recorded under the name of the account table, with the count of accounts created.
    w.result()->rows.emplace_back(QStringLiteral("pass"), added);
    return true;
}

bool readSettings(Writer &w, Settings *st)
{
    QSqlQuery q(w.db());
    // The column order S, O, VW, VWU matches the field order of Settings. Only the row with the
    // lowest ID is used, and with no row the defaults stay.
    if (!q.exec(QStringLiteral("SELECT %1, %2, %3, %4 FROM %5 ORDER BY %6")
                    .arg(setup::S.str(), setup::O.str(), setup::VW.str(), setup::VWU.str(),
                         catalogue::auxTables()[size_t(Dataset::Setup)].table, setup::ID.str())))
        return w.fail(q.lastError().text());
    if (q.next())
        *st = {q.value(0).toDouble(), q.value(1).toDouble(), q.value(2).toDouble(), q.value(3).toDouble()};
    return true;
}

// --- writing the deals ---------------------------------------------------------

// A value as the column stores it (what toDb gives), pointing at its bytes.
struct Stored {
    enum Kind : uint8_t { Null, Real, Int, Bool, Text };
    Kind kind = Null;
    double d = 0;
    qint64 i = 0;
    const char *s = nullptr;
    int len = 0;
};

// Bytes of the longest start of a UTF-8 text that holds at most units UTF-16
// units: the column's limit counted as QString::left() counts it.
int utf8Left(const char *s, int len, int units)
{
    // The lead byte gives the length: below 0x80 one byte, below 0xE0 two, below 0xF0 three, else
    // four; a four-byte character counts as two UTF-16 units. E.g. units 3 over 'a', 'b' and then
    // a four-byte character: u reaches 4 at the third, so the result is 2 bytes.
    int b = 0;
    for (int u = 0; b < len;) {
        const auto c = static_cast<unsigned char>(s[b]);
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        u += n == 4 ? 2 : 1;
        if (u > units)
            break;
        // min keeps a sequence cut short by the end of the text from counting bytes past len.
        b = std::min(len, b + n);
    }
    return b;
}

// The conversion of toDb() for the kinds of value the generator makes; scratch
// holds a text made for the value until the next one of the same column.
Stored store(Dialect d, const ColumnDef &c, const Cell &v, QByteArray &scratch)
{
    // Handles directly the pairings DealMaker produces, with no QVariant; anything else drops
    // through to toDb at the end.
    Stored out;
    if (v.kind == Cell::Null)
        return out;
    switch (c.type) {
    case FieldType::Text:
    case FieldType::Memo:
        if (v.kind == Cell::Text) {
            const int len = int(std::strlen(v.s));
            out.kind = Stored::Text;
            out.s = v.s;
            // Text columns are cut to their size in UTF-16 units, as QString::left() would cut
            // them; Memo columns keep the whole text.
            out.len = c.type == FieldType::Text ? utf8Left(v.s, len, c.size) : len;
            return out;
        }
        break;
    case FieldType::Float:
        if (v.kind == Cell::Real || v.kind == Cell::Int) {
            out.kind = Stored::Real;
            out.d = v.kind == Cell::Real ? v.d : double(v.i);
            return out;
        }
        break;
    case FieldType::Int16:
    case FieldType::Int32:
        if (v.kind == Cell::Int) {
            out.kind = Stored::Int;
            out.i = v.i;
            return out;
        }
        break;
    case FieldType::Bool:
        if (v.kind == Cell::Bool || v.kind == Cell::Int) {
            // On SQLite a boolean is stored as the integer 0 or 1; PostgreSQL gets a real boolean.
            out.kind = d == Dialect::SQLite ? Stored::Int : Stored::Bool;
            out.i = v.i != 0;
            return out;
        }
        break;
    case FieldType::DateTime:
        if (v.kind == Cell::Date) {
            int y = 0, m = 0, day = 0;
            v.date.getDate(&y, &m, &day);
            // The date text lives in this column's scratch buffer, so out.s stays valid until the
            // next value of the same column is stored. Each date becomes YYYY-MM-DD followed by
            // midnight, 19 characters.
            scratch.resize(32);
            out.kind = Stored::Text;
            out.len = std::snprintf(scratch.data(), size_t(scratch.size()), "%04d-%02d-%02d 00:00:00", y, m, day);
            out.s = scratch.constData();
            return out;
        }
        break;
    }
    // Any other pairing as the generic writer converts it.
    const QVariant q = toDb(d, c, v.toVariant());
    if (q.isNull())
        return out;
    switch (q.typeId()) {
    case QMetaType::Double: out.kind = Stored::Real; out.d = q.toDouble(); break;
    case QMetaType::Int: out.kind = Stored::Int; out.i = q.toInt(); break;
    case QMetaType::Bool: out.kind = d == Dialect::SQLite ? Stored::Int : Stored::Bool; out.i = q.toBool(); break;
    default:
        scratch = q.toString().toUtf8();
        out.kind = Stored::Text;
        out.s = scratch.constData();
        out.len = int(scratch.size());
    }
    return out;
}

// Where the deals of one table go: added one by one, then finished.
class DealSink {
public:
    // Picks the fastest writer the connection allows, falling back to QtSink.
    static std::unique_ptr<DealSink> open(const QSqlDatabase &db, Dialect d, const TableDef &table);
    virtual ~DealSink() = default;
    bool ok() const { return error_.isEmpty(); }
    QString error() const { return error_; }
    virtual bool add(DealRow &row) = 0;
    virtual bool finish() { return ok(); }

protected:
    // Checks that the table has every generated column and records them in DealCol order, so index
    // c in cols_ and names_ matches row.v[c]. At the first missing column the sink keeps an error
    // and ok() is false.
    DealSink(Dialect d, const TableDef &table) : dialect_(d), table_(table.table)
    {
        for (const FieldId &f : dealColumnFields()) {
            if (std::find(table.columns.begin(), table.columns.end(), f.def) == table.columns.end()) {
                error_ = QStringLiteral("table %1 has no column %2").arg(table.table, f.str());
                return;
            }
            cols_.push_back(f.def);
            names_ << f.str();
        }
    }
    bool failed(const QString &why)
    {
        error_ = QStringLiteral("writing to %1 failed: %2").arg(table_, why.simplified());
        return false;
    }
    // Each column has its own scratch buffer, so converting one column never overwrites the text
    // of another in the same row.
    Stored value(const DealRow &row, size_t c) { return store(dialect_, *cols_[c], row.v[c], scratch_[c]); }

    Dialect dialect_;
    QString table_;
    std::vector<const ColumnDef *> cols_;
    QStringList names_;
    QString error_;
    QByteArray scratch_[kDealColCount];
};

// Any server: Qt's prepared insert with the values as QVariants.
class QtSink : public DealSink {
public:
    // The base class's column error is kept first; the RowWriter's error is used only when the
    // columns were all found.
    QtSink(const QSqlDatabase &db, Dialect d, const TableDef &table)
        : DealSink(d, table), writer_(db, d, table, dealColumnFields())
    {
        if (ok() && !writer_.ok())
            error_ = writer_.error();
    }
    // Converts every cell to a QVariant and leaves the conversion for the database to RowWriter.
    bool add(DealRow &row) override
    {
        QVariantList v;
        v.reserve(kDealColCount);
        for (const Cell &c : row.v)
            v << c.toVariant();
        if (writer_.insert(v))
            return true;
        error_ = writer_.error();
        return false;
    }

private:
    RowWriter writer_;
};

// SQLite: one statement prepared on the connection's own handle, the values bound as they are.
class SqliteSink : public DealSink {
public:
    SqliteSink(sqlite3 *db, const TableDef &table) : DealSink(Dialect::SQLite, table), db_(db)
    {
        // When a column is missing no statement is prepared; st_ stays null and the sink reports
        // the column error.
        if (!ok())
            return;
        QStringList marks;
        for (qsizetype i = 0; i < names_.size(); ++i)
            marks << QStringLiteral("?");
        // One ? per column, bound by position 1 to n in DealCol order.
        const QByteArray sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(table_, names_.join(QLatin1Char(',')), marks.join(QLatin1Char(',')))
                                   .toUtf8();
        if (sqlite3_prepare_v2(db_, sql.constData(), int(sql.size()), &st_, nullptr) != SQLITE_OK)
            error_ = QStringLiteral("%1: %2").arg(table_, QString::fromUtf8(sqlite3_errmsg(db_)));
    }
    // sqlite3_finalize is a harmless no-op on a null statement, so a sink whose preparation failed
    // still destroys cleanly.
    ~SqliteSink() override { sqlite3_finalize(st_); }
    bool add(DealRow &row) override
    {
        // Every column is bound for every row, so no binding from the previous deal remains.
        for (size_t c = 0; c < cols_.size(); ++c) {
            const Stored v = value(row, c);
            const int k = int(c) + 1;
            switch (v.kind) {
            case Stored::Null: sqlite3_bind_null(st_, k); break;
            case Stored::Real: sqlite3_bind_double(st_, k, v.d); break;
            case Stored::Int:
            case Stored::Bool: sqlite3_bind_int64(st_, k, v.i); break;
            // With SQLITE_STATIC SQLite does not copy the bytes; they must stay unchanged until
            // the step below, which runs before the row or any scratch buffer is touched again.
            case Stored::Text: sqlite3_bind_text(st_, k, v.s, v.len, SQLITE_STATIC); break;
            }
        }
        const int rc = sqlite3_step(st_);
        // reset makes the statement ready for the next row whatever the step returned.
        sqlite3_reset(st_);
        return rc == SQLITE_DONE || failed(QString::fromUtf8(sqlite3_errmsg(db_)));
    }

private:
    sqlite3 *db_;
    sqlite3_stmt *st_ = nullptr;
};

// PostgreSQL: COPY FROM STDIN in the text format on the connection's own session.
class PgCopySink : public DealSink {
public:
    PgCopySink(PGconn *pg, const TableDef &table) : DealSink(Dialect::PostgreSQL, table), pg_(pg) {}
    bool add(DealRow &row) override
    {
        // A sink with a missing column refuses every row.
        if (!ok())
            return false;
        // COPY starts with the first row, so a table given no deals never enters copy mode.
        if (!started_ && !start())
            return false;
        for (size_t c = 0; c < cols_.size(); ++c) {
            if (c)
                buf_ += '\t';
            const Stored v = value(row, c);
            switch (v.kind) {
            // In the COPY text format \N is NULL, tabs separate columns and a newline ends the
            // row.
            case Stored::Null: buf_ += "\\N"; break;
            case Stored::Real: number(v.d); break;
            case Stored::Int: number(v.i); break;
            case Stored::Bool: buf_ += v.i ? 't' : 'f'; break;
            case Stored::Text: text(v.s, v.len); break;
            }
        }
        buf_ += '\n';
        // Rows gather in buf_ and go to the server once it holds at least kChunk bytes (262 144).
        return buf_.size() < kChunk || send();
    }
    bool finish() override
    {
        if (!ok())
            return false;
        // With no rows added there is no COPY to end.
        if (!started_)
            return true;
        if (!send())
            return false;
        // Cleared before ending, so a later add would open a new COPY.
        started_ = false;
        if (PQputCopyEnd(pg_, nullptr) != 1)
            return failed(QString::fromUtf8(PQerrorMessage(pg_)));
        return collect();
    }

private:
    static constexpr size_t kChunk = 1 << 18;

    // PQexec reports PGRES_COPY_IN when the server is waiting for data.
    bool start()
    {
        const QByteArray sql = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table_, names_.join(QLatin1Char(','))).toUtf8();
        PGresult *r = PQexec(pg_, sql.constData());
        const bool copying = PQresultStatus(r) == PGRES_COPY_IN;
        const QString why = copying ? QString() : message(r);
        PQclear(r);
        if (!copying) {
            // Drains any results still pending so the session can run further statements after the
            // failure.
            collect();
            return failed(why);
        }
        started_ = true;
        return true;
    }
    bool send()
    {
        // PQputCopyData returns 1 when the data was queued; anything else is reported with the
        // connection's message.
        if (!buf_.empty() && PQputCopyData(pg_, buf_.data(), int(buf_.size())) != 1)
            return failed(QString::fromUtf8(PQerrorMessage(pg_)));
        buf_.clear();
        return true;
    }
    // The results that end the statement; the first error among them.
    bool collect()
    {
        QString why;
        while (PGresult *r = PQgetResult(pg_)) {
            const ExecStatusType st = PQresultStatus(r);
            if (st != PGRES_COMMAND_OK && st != PGRES_COPY_IN && why.isEmpty())
                why = message(r);
            PQclear(r);
        }
        return why.isEmpty() || failed(why);
    }
    QString message(const PGresult *r) const
    {
        // A null result, such as PQexec may return when it fails, falls back to the connection's
        // message.
        const char *m = r ? PQresultErrorMessage(r) : "";
        return QString::fromUtf8(*m ? m : PQerrorMessage(pg_));
    }
    template <typename T> void number(T x)
    {
        // Non-finite doubles are written with the spellings PostgreSQL accepts for float input.
        if constexpr (std::is_floating_point_v<T>) {
            if (!std::isfinite(x)) {
                buf_ += std::isnan(x) ? "NaN" : x > 0 ? "Infinity" : "-Infinity";
                return;
            }
        }
        char tmp[32];
        // to_chars writes the shortest text that reads back as the same value, independent of the
        // locale.
        const auto res = std::to_chars(tmp, tmp + sizeof tmp, x);
        buf_.append(tmp, size_t(res.ptr - tmp));
    }
    void text(const char *s, int len)
    {
        // Only backslash, tab, newline and carriage return need escaping in the text format; other
        // bytes, UTF-8 included, pass unchanged.
        for (int k = 0; k < len; ++k) {
            switch (s[k]) {
            case '\\': buf_ += "\\\\"; break;
            case '\t': buf_ += "\\t"; break;
            case '\n': buf_ += "\\n"; break;
            case '\r': buf_ += "\\r"; break;
            default: buf_ += s[k];
            }
        }
    }

    PGconn *pg_;
    bool started_ = false;
    std::string buf_;
};

std::unique_ptr<DealSink> DealSink::open(const QSqlDatabase &db, Dialect d, const TableDef &table)
{
    if (d == Dialect::SQLite) {
        // The Qt SQLite driver hands out its sqlite3 pointer in a QVariant named sqlite3*; a null
        // pointer falls through to QtSink.
        const QVariant h = db.driver()->handle();
        if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
            if (sqlite3 *handle = *static_cast<sqlite3 *const *>(h.constData()))
                return std::make_unique<SqliteSink>(handle, table);
    } else if (d == Dialect::PostgreSQL) {
        PGconn *pg = pg::sessionOf(db);
        // COPY is used only when pg::sessionIdle reports the session idle; otherwise the rows go
        // through QtSink.
        if (pg::sessionIdle(pg))
            return std::make_unique<PgCopySink>(pg, table);
    }
    return std::make_unique<QtSink>(db, d, table);
}

// Adds count generated deals to the table of year, with invoice numbers continuing after the rows
// already there, and records the count in the result.
bool writeDeals(Writer &w, Rng &rng, const Settings &st, QDate today, int year, int count)
{
    const TableDef table = catalogue::dealTable(year);
    int existing = 0;
    if (!w.count(QStringLiteral("SELECT COUNT(*) FROM ") + table.table, &existing))
        return false;
    // Year 0 is the trial table; its deals are dated in today's year.
    const int y = year == 0 ? today.year() : year;
    const QDate first(y, 1, 1);
    // The current year runs only up to today. Any other year covers 1 January to 31 December, a
    // span of 364 days (365 in a leap year).
    const QDate last = y == today.year() ? today : QDate(y, 12, 31);
    const int span = int(first.daysTo(last));
    std::vector<int> days(static_cast<size_t>(count));
    for (int &d : days)
        d = rng.between(0, span);
    // Sorting makes invoice numbers rise with the dates.
    std::sort(days.begin(), days.end());   // entered in the order they happened

    std::unique_ptr<DealSink> rows = DealSink::open(w.db(), w.dialect(), table);
    if (!rows->ok())
        return w.fail(rows->error());
    DealMaker maker(rng, st, today);
    DealRow row;
    char invoice[24];
    for (int i = 0; i < count; ++i) {
        // The year and the running number of the sales invoices, e.g. 2026000123.
        std::snprintf(invoice, sizeof invoice, "%d%06d", y, existing + i + 1);
        maker.make(first.addDays(days[size_t(i)]), invoice, row);
        if (!rows->add(row))
            return w.fail(rows->error());
    }
    if (!rows->finish())
        return w.fail(rows->error());
    w.result()->rows.emplace_back(table.table, count);
    return true;
}

struct Address {
    QString street, town;
    int psc;
};

Address address(Rng &r)
{
    const Town &t = kTowns[r.between(0, int(std::size(kTowns)) - 1)];
    // A street name and a house number from 1 to 1600.
    return {QStringLiteral("%1 %2").arg(QString::fromUtf8(r.pick(kStreets))).arg(r.between(1, 1600)),
            QString::fromUtf8(t.name), t.psc};
}

QString slug(const QString &name)
{
    // Decomposition splits accented letters into a base letter and a combining mark above 127,
    // which the loop drops, so an accented letter keeps its plain letter. Spaces and punctuation
    // go too, and the result is cut to 20 characters.
    QString s = name.normalized(QString::NormalizationForm_D).toLower();
    QString out;
    for (QChar c : s)
        if (c.isLetterOrNumber() && c.unicode() < 128)
            out += c;
    return out.left(20);
}

// Holder (company) fields and recipient (person) fields of one planner-style row.
struct Party {
    QString name, street, town, mail, web, dic;
    double psc, tel, mobil, ico;
};

Party company(Rng &r, const QString &name)
{
    const Address a = address(r);
    // An eight-digit company number, also used for the tax number CZ plus the same digits.
    const double ico = r.between(10000000, 99999999);
    return {name, a.street, a.town, QStringLiteral("info@%1.cz").arg(slug(name)),
            QStringLiteral("www.%1.cz").arg(slug(name)), QStringLiteral("CZ%1").arg(qint64(ico)),
            double(a.psc), double(r.between(321000000, 321999999)), double(r.between(602000000, 608999999)), ico};
}

Party person(Rng &r, const QString &name)
{
    const Address a = address(r);
    // People get no web address, tax number, landline or company number; nz and ne turn these
    // zeros and empty strings into NULL.
    return {name, a.street, a.town, QStringLiteral("%1@email.cz").arg(slug(name)), QString(), QString(),
            double(a.psc), 0, double(r.between(720000000, 739999999)), 0};
}

// Zero and empty become NULL so the optional fields stay blank instead of showing 0 or "".
QVariant nz(double v) { return v == 0 ? QVariant() : QVariant(v); }
QVariant ne(const QString &s) { return s.isEmpty() ? QVariant() : QVariant(s); }

// Both lists follow the order of partyValues, so the same values fill either the holder or the
// recipient columns.
const std::vector<FieldId> kHolderCols = {office::Zakaznik, office::Ulice, office::Mesto, office::PSC, office::Tel,
                                          office::Mobil, office::Mail, office::Inet, office::Ico, office::Dic};
const std::vector<FieldId> kRecipientCols = {office::Klient, office::Ulice_k, office::Mesto_k, office::PSC_K,
                                             office::Tel_k, office::Mobil_k, office::Mail_k, office::Inet_k,
                                             office::Ico_k, office::Dic_k};

QVariantList partyValues(const Party &p)
{
    // psc goes through unchanged, never turned into NULL.
    return {p.name, p.street, p.town, p.psc, nz(p.tel), nz(p.mobil), ne(p.mail), ne(p.web), nz(p.ico), ne(p.dic)};
}

bool writeAddressBook(Writer &w, const QString &table, bool holders, Rng &r)
{
    int n = 0;
    if (!w.count(QStringLiteral("SELECT COUNT(*) FROM ") + table, &n))
        return false;
    // An address book that already has rows is left alone and reported with 0 added.
    if (n > 0) {
        w.result()->rows.emplace_back(table, 0);
        return true;
    }
    RowWriter rows(w.db(), w.dialect(), *catalogue::auxTable(table), holders ? kHolderCols : kRecipientCols);
    int added = 0;
    if (holders) {
        // Holders are the customers at even indexes, half of them rounded up; added is counted in
        // the loop step.
        for (size_t i = 0; i < std::size(kCustomers); i += 2, ++added)
            if (!rows.insert(partyValues(company(r, QString::fromUtf8(kCustomers[i])))))
                return w.fail(rows.error());
    } else {
        for (const char *p : kPeople) {
            if (!rows.insert(partyValues(person(r, QString::fromUtf8(p)))))
                return w.fail(rows.error());
            ++added;
        }
    }
    w.result()->rows.emplace_back(table, added);
    return true;
}

bool writeOffice(Writer &w, Rng &r, QDate today)
{
    int n = 0;
    if (!w.count(QStringLiteral("SELECT COUNT(*) FROM eoffice"), &n))
        return false;
    if (n > 0) {
        w.result()->rows.emplace_back(QStringLiteral("eoffice"), 0);
        return true;
    }
    // The column order must match the order in which v is built below: date, holder fields,
    // recipient fields, then the thirteen record fields.
    std::vector<FieldId> cols = {office::Datum};
    cols.insert(cols.end(), kHolderCols.begin(), kHolderCols.end());
    cols.insert(cols.end(), kRecipientCols.begin(), kRecipientCols.end());
    for (const FieldId &f : {office::Cislo_poj, office::Financ_leasing, office::Financ_hotov, office::Model,
                             office::Oznaceni, office::Barva, office::VIN, office::CisloTP, office::Poznamky,
                             office::Alarm, office::AlarmTxt, office::Alarm2, office::AlarmTxt2})
        cols.push_back(f);
    RowWriter rows(w.db(), w.dialect(), catalogue::auxTables()[size_t(Dataset::Office)], cols);
    const int count = 36;
    for (int i = 0; i < count; ++i) {
        const Model &m = kModels[r.between(0, int(std::size(kModels)) - 1)];
        const bool lease = r.chance(0.5);
        QVariantList v{today.addDays(-r.between(0, 400))};
        // Customers and people are taken by index, wrapping round when there are more records than
        // names.
        v << partyValues(company(r, QString::fromUtf8(kCustomers[size_t(i) % std::size(kCustomers)])));
        v << partyValues(person(r, QString::fromUtf8(kPeople[size_t(i) % std::size(kPeople)])));
        // lease and !lease fill the leasing and cash flags, so each record is exactly one of the
        // two.
        v << double(r.between(1000000000, 2000000000)) << lease << !lease << QString::fromUtf8(m.name)
          << QStringLiteral("%1%2%3").arg(r.between(1, 9)).arg(QLatin1Char("ABCFGHJKNPR"[r.between(0, 10)])).arg(r.between(100, 999))
          << QString::fromUtf8(r.pick(kColours)) << vin(r, m.vinPrefix)
          << QStringLiteral("U%1 %2").arg(QLatin1Char("ABCDEF"[r.between(0, 5)])).arg(r.between(100000, 999999))
          << (r.chance(0.4) ? QVariant(QString::fromUtf8(r.pick(kNotes))) : QVariant());
        // A sixth of the records remind today, others later, earlier or never.
        QVariant alarm;
        // With 36 records, i = 0, 6, …, 30 remind today (6 records); i % 3 == 0 otherwise (3, 9,
        // …) gives no reminder.
        if (i % 6 == 0) {
            alarm = today;
            ++w.result()->alarmsToday;
        } else if (i % 3 == 1) {
            alarm = today.addDays(r.between(1, 90));
        } else if (i % 3 == 2) {
            alarm = today.addDays(-r.between(1, 90));
        }
        v << alarm << (alarm.isValid() ? QVariant(QString::fromUtf8(r.pick(kAlarmTexts))) : QVariant());
        // A second reminder, 100 to 365 days ahead, comes only with a first one and in 30 percent
        // of those.
        const bool second = alarm.isValid() && r.chance(0.3);
        v << (second ? QVariant(today.addDays(r.between(100, 365))) : QVariant())
          << (second ? QVariant(QString::fromUtf8(r.pick(kAlarmTexts))) : QVariant());
        if (!rows.insert(v))
            return w.fail(rows.error());
    }
    w.result()->rows.emplace_back(QStringLiteral("eoffice"), count);
    return true;
}

} // namespace

// Runs the steps in order on one transaction. The whole fill is committed or, on any failure,
// rolled back, with error holding the first failure's message.
bool fillDemo(const QSqlDatabase &db, Dialect d, const DemoOptions &opt, DemoResult *result, QString *error)
{
    const QDate today = opt.today.isValid() ? opt.today : QDate::currentDate();
    // By default the deals cover the current year and the two before it.
    const int from = opt.fromYear ? opt.fromYear : today.year() - 2;
    const int to = opt.toYear ? opt.toYear : today.year();

    const QStringList present = db.tables(QSql::Tables);
    QStringList needed{QStringLiteral("pass"), QStringLiteral("nastaveni"), QStringLiteral("eoffice")};
    for (int y = from; y <= to; ++y)
        needed << catalogue::dealTableName(y);
    if (opt.trialDeals > 0)
        needed << catalogue::dealTableName(0);
    // Every table is checked case-insensitively before the transaction starts, so a missing one
    // fails before anything is written.
    for (const QString &t : needed)
        if (!present.contains(t, Qt::CaseInsensitive)) {
            *error = QStringLiteral("table %1 does not exist (run qordb init first, or choose other years)").arg(t);
            return false;
        }

    // A copy of the handle to the same connection, used for the transaction calls.
    QSqlDatabase conn = db;
    if (!conn.transaction()) {
        *error = conn.lastError().text().simplified();
        return false;
    }
    Writer w(db, d, result, error);
    Rng rng(opt.seed);
    Settings st;
    QStringList models;
    for (const Model &m : kModels)
        models << QString::fromUtf8(m.name);
    bool ok = w.pickList(Dataset::Odber, odber::ODBERATEL, names(kCustomers))
              && w.pickList(Dataset::Vozy, vozy::MODEL, models)
              && w.pickList(Dataset::Rady, rady::MODELRADA, names(kLines))
              && w.pickList(Dataset::Zpr, zpr::ZPROSTRED, names(kIntermediaries))
              && w.pickList(Dataset::Ls, ls::LS, names(kLeasing))
              && writeUsers(w) && readSettings(w, &st);
    for (int y = from; ok && y <= to; ++y) {
        // Each year draws from its own seed, so a year's deals stay the same whatever range of
        // years is filled.
        Rng yearRng(opt.seed + quint32(y));
        ok = writeDeals(w, yearRng, st, today, y, opt.dealsPerYear);
    }
    // Trial deals only once: they are for trying the program, not for volume.
    int trial = 0;
    // The assignment inside the condition makes a failed count end the run. Trial deals are added
    // only while the trial table is empty.
    if (ok && opt.trialDeals > 0 && (ok = w.count(QStringLiteral("SELECT COUNT(*) FROM qor"), &trial)) && trial == 0)
        ok = writeDeals(w, rng, st, today, 0, opt.trialDeals);
    ok = ok && writeAddressBook(w, QStringLiteral("drz"), true, rng)
         && writeAddressBook(w, QStringLiteral("prij"), false, rng) && writeOffice(w, rng, today);
    if (!ok) {
        // Undoes every step, the accounts and pick lists included.
        conn.rollback();
        return false;
    }
    if (!conn.commit()) {
        *error = conn.lastError().text().simplified();
        return false;
    }
    return true;
}

} // namespace qor::qordb
