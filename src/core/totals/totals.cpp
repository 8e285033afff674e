#include "totals/totals.h"

#include "data/values.h"

#include <QLocale>

namespace qor {

Totals::Totals(ClientDataset &deals, ClientDataset &total, Cursor *cursor)
    : deals_(deals), total_(total), cursor_(cursor)
{
}

void Totals::columnSum(const char *dealField, const char *totalField, bool whole)
{
    Amount sum;
    {
        // Keep the user's place and keep bound grids still, also when the pass fails.
        struct Restore {
            ClientDataset &ds;
            ClientDataset::Bookmark mark;
            ~Restore()
            {
                // The pass reads the rows in place, so the cursor only moves back if something else moved it.
                if (ds.bookmark() != mark)
                    ds.gotoBookmark(mark);
                ds.enableControls();
            }
        } restore{deals_, deals_.bookmark()};
        deals_.disableControls();
        if (deals_.isActive())
            sum = deals_.sum(deals_.field(QLatin1String(dealField)));
    }
    store(totalField, sum, whole);
}

void Totals::store(const char *totalField, const Amount &v, bool whole)
{
    // The sum to 15 significant digits, or to whole crowns; halves away from zero.
    const Amount stored = whole ? v.roundedToWhole(Rounding::HalfAwayFromZero)
                                : v.roundedToDigits(15, Rounding::HalfAwayFromZero);
    total_.edit();   // an empty record set gets its record here
    total_.setValue(QLatin1String(totalField), stored.toDouble());
    total_.post();
    if (changed)
        changed();
}

double Totals::value(const char *field) const
{
    return total_.isActive() && !total_.isEmpty() ? total_.asFloat(QLatin1String(field)) : 0.0;
}

Amount Totals::amount(const char *field) const
{
    return Amount::fromDouble(value(field)).value_or(Amount());
}

QString Totals::display(const char *field) const
{
    if (!total_.isActive() || total_.isEmpty())
        return {};
    const double v = value(field);
    bool panel = false;
    for (const char *f : kPanelFields)
        panel = panel || qstrcmp(f, field) == 0;
    if (currency_ && panel)
        return QLocale(QLocale::Czech, QLocale::CzechRepublic).toCurrencyString(v, QStringLiteral("Kč"));
    return values::formatFloat(v, 15);
}

void Totals::PodporaDoslaTotal() { columnSum("PODPORADOS", "PODDOSTOT"); }
void Totals::PodporaTotalPredpoklad() { columnSum("PODORA", "CISLO1"); }
void Totals::NakladyTotal() { columnSum("SKUTNAK", "SKUTNAKTOT"); }
void Totals::NakladyTotalPredpoklad() { columnSum("NAKLAD_CEL", "CISLO2"); }
void Totals::VynosyTotal() { columnSum("SKUTVYN", "SKUTVYNTOT"); }
void Totals::VynosyTotalPredpoklad() { columnSum("VYNOS_CEL", "CISLO3"); }
void Totals::CenikCenaTotR() { columnSum("CENACENIK", "CENACENIK"); }
void Totals::SlevaTotR() { columnSum("SLEVA", "SLEVA"); }
void Totals::CelkemTotal() { columnSum("TOTAL", "CELKEMTOT"); }
void Totals::CelkemTotalPredpoklad() { columnSum("ROZDIL5", "CISLO4"); }
void Totals::NakupniCenaTot() { columnSum("NAKCENABEZ", "NAKCENABEZ"); }
void Totals::BonusyTot() { columnSum("BONUSY", "BONUSY"); }
void Totals::VynosDodMontTot() { columnSum("DODMONTROZ", "DODMONTROZ"); }
void Totals::ProdejniCenaTot() { columnSum("PRODCENACE", "PRODCENACE"); }
void Totals::Rozdil2Tot() { columnSum("ROZDIL2", "ROZDIL2"); }
void Totals::PodporaTot() { columnSum("PODORA", "PODORA"); }
void Totals::Rozdil3Tot() { columnSum("ROZDIL3", "ROZDIL3"); }
void Totals::LSProvizeTot() { columnSum("LSPROV", "LSPROV"); }
void Totals::PojProvizeTot() { columnSum("POJPROV", "POJPROV"); }
void Totals::Rozdil4Tot() { columnSum("ROZDIL4", "ROZDIL4"); }
void Totals::ZprProvizeTot() { columnSum("ZPRPROV", "ZPRPROV"); }
void Totals::ProdProvizeTot() { columnSum("PRODPROV", "PRODPROV"); }
void Totals::Rozdil5Tot() { columnSum("ROZDIL5", "ROZDIL5", true); }
void Totals::Rozdil6Tot() { columnSum("ROZDIL6", "ROZDIL6", true); }
void Totals::LsPrTotR() { columnSum("LSPROVDOS", "LSPRTOTR"); }
void Totals::PojPrTotR() { columnSum("POJPROVDOS", "POJPRTOTR"); }
void Totals::ZprPrTotR() { columnSum("ZPRPROVDOS", "ZPRPRTOTR"); }
void Totals::ProdPrToR() { columnSum("PRODPROVDO", "PRODPRTOR"); }
void Totals::DMNak() { columnSum("DODMONT", "DODMONT"); }
void Totals::DMVyn() { columnSum("DODMONT1", "DODMONT1"); }

void Totals::TotProVyn() { store("TOTPROVYN", amount("LSPRTOTR") + amount("POJPRTOTR")); }
void Totals::TotProNak() { store("TOTPROVNAK", amount("ZPRPRTOTR") + amount("PRODPRTOR")); }

void Totals::PodporaNaCeste()
{
    currency_ = false;
    store("CISLO9", amount("CISLO1") - amount("PODDOSTOT"));
    if (amount("CISLO9").sign() >= 0) {
        naCeste_ = QStringLiteral("Podpory na cestě: ");
    } else {
        store("CISLO9", amount("CISLO9").abs());
        naCeste_ = QStringLiteral("Vyděláno navíc: ");
    }
    currency_ = true;
    if (changed)
        changed();
}

void Totals::PodporaNaCesteRoz()
{
    currency_ = false;
    store("CISLO8", amount("CELKEMTOT") - amount("CISLO9"));
    currency_ = true;
    if (changed)
        changed();
}

void Totals::sumExpected()
{
    BusyCursor busy(cursor_);
    PodporaTotalPredpoklad();
    NakladyTotalPredpoklad();
    VynosyTotalPredpoklad();
    CelkemTotalPredpoklad();
}

void Totals::sumActual()
{
    BusyCursor busy(cursor_);
    PodporaDoslaTotal();
    NakladyTotal();
    VynosyTotal();
    CelkemTotal();
    PodporaNaCeste();
    PodporaNaCesteRoz();
}

void Totals::PrepocitejSoucty()
{
    sumExpected();
    sumActual();
}

} // namespace qor
