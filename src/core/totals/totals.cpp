/*
 * Sums columns of the listed deals into the one totals record and derives further totals from sums
 * already stored there. Each named step pairs a deal field with a totals field. columnSums reads
 * several columns in one pass with bound controls disabled, restores the user's place, then hands
 * each sum to store, which rounds, posts and fires changed. PodporaNaCeste needs CISLO1 and
 * PODDOSTOT stored, and PodporaNaCesteRoz needs CELKEMTOT and the CISLO9 that PodporaNaCeste
 * leaves, so sumActual and PrepocitejSoucty run them in that order after the column sums.
 */
#include "totals/totals.h"

#include "data/values.h"

#include <QLocale>

namespace qor {

Totals::Totals(ClientDataset &deals, ClientDataset &total, Cursor *cursor)
    : deals_(deals), total_(total), cursor_(cursor)
{
}

// Wraps one column as a one-element span, so a single sum gets the same pass, restore and rounding
// as the grouped steps.
void Totals::columnSum(const DealField &dealField, const DealField &totalField, bool whole)
{
    const ColumnTotal one{dealField, totalField, whole};
    columnSums({&one, 1});
}

void Totals::columnSums(std::span<const ColumnTotal> columns)
{
    // Sized to the columns up front, so when the deals are not active every total is still stored,
    // from a default Amount, instead of being skipped.
    std::vector<Amount> sums(columns.size());
    {
        // Keep the user's place and keep bound grids still, also when the pass fails.
        struct Restore {
            ClientDataset &ds;
            ClientDataset::Bookmark mark;
            // Runs on leaving the block, also by an exception, so controls are enabled and the
            // place restored before any store touches the totals record.
            ~Restore()
            {
                // The pass reads the rows in place, so the cursor only moves back if something else moved it.
                if (ds.bookmark() != mark)
                    ds.gotoBookmark(mark);
                ds.enableControls();
            }
        } restore{deals_, deals_.bookmark()};
        deals_.disableControls();
        if (deals_.isActive()) {
            std::vector<int> fields;
            for (const ColumnTotal &c : columns)
                fields.push_back(deals_.field(c.deal));
            sums = deals_.sums(fields);   // read side by side: one pass for several columns
        }
    }
    // sums come back in column order, so k pairs each sum with its column.
    size_t k = 0;
    for (const ColumnTotal &c : columns)
        store(c.total, sums[k++], c.whole);
}

void Totals::store(const DealField &totalField, const Amount &v, bool whole)
{
    // The sum to 15 significant digits, or to whole crowns; halves away from zero.
    const Amount stored = whole ? v.roundedToWhole(Rounding::HalfAwayFromZero)
                                : v.roundedToDigits(15, Rounding::HalfAwayFromZero);
    // Posted per value, so changed fires once for each stored total.
    total_.edit();   // an empty record set gets its record here
    total_.setValue(totalField, stored.toDouble());
    total_.post();
    if (changed)
        changed();
}

double Totals::value(const DealField &field) const
{
    // Reads through an inactive or empty totals record give 0.
    return total_.isActive() && !total_.isEmpty() ? total_.asFloat(field) : 0.0;
}

Amount Totals::amount(const DealField &field) const
{
    // A double that fromDouble cannot represent becomes a default Amount.
    return Amount::fromDouble(value(field)).value_or(Amount());
}

QString Totals::display(const DealField &field) const
{
    if (!total_.isActive() || total_.isEmpty())
        return {};
    const double v = value(field);
    bool panel = false;
    for (const FieldId &f : kPanelFields)
        panel = panel || f == field;
    // Currency only for the ten panel fields once currency_ is set; any other case gets 15 digits,
    // as store rounds.
    if (currency_ && panel)
        return QLocale(QLocale::Czech, QLocale::CzechRepublic).toCurrencyString(v, QStringLiteral("Kč"));
    return values::formatFloat(v, 15);
}

void Totals::PodporaDoslaTotal() { columnSum(deal::PODPORADOS, deal::PODDOSTOT); }
void Totals::PodporaTotalPredpoklad() { columnSum(deal::PODORA, deal::CISLO1); }
void Totals::NakladyTotal() { columnSum(deal::SKUTNAK, deal::SKUTNAKTOT); }
void Totals::NakladyTotalPredpoklad() { columnSum(deal::NAKLAD_CEL, deal::CISLO2); }
void Totals::VynosyTotal() { columnSum(deal::SKUTVYN, deal::SKUTVYNTOT); }
void Totals::VynosyTotalPredpoklad() { columnSum(deal::VYNOS_CEL, deal::CISLO3); }
void Totals::CenikCenaTotR() { columnSum(deal::CENACENIK, deal::CENACENIK); }
void Totals::SlevaTotR() { columnSum(deal::SLEVA, deal::SLEVA); }
void Totals::CelkemTotal() { columnSum(deal::TOTAL, deal::CELKEMTOT); }
void Totals::CelkemTotalPredpoklad() { columnSum(deal::ROZDIL5, deal::CISLO4); }
void Totals::NakupniCenaTot() { columnSum(deal::NAKCENABEZ, deal::NAKCENABEZ); }
void Totals::BonusyTot() { columnSum(deal::BONUSY, deal::BONUSY); }
void Totals::VynosDodMontTot() { columnSum(deal::DODMONTROZ, deal::DODMONTROZ); }
void Totals::ProdejniCenaTot() { columnSum(deal::PRODCENACE, deal::PRODCENACE); }
void Totals::Rozdil2Tot() { columnSum(deal::ROZDIL2, deal::ROZDIL2); }
void Totals::PodporaTot() { columnSum(deal::PODORA, deal::PODORA); }
void Totals::Rozdil3Tot() { columnSum(deal::ROZDIL3, deal::ROZDIL3); }
void Totals::LSProvizeTot() { columnSum(deal::LSPROV, deal::LSPROV); }
void Totals::PojProvizeTot() { columnSum(deal::POJPROV, deal::POJPROV); }
void Totals::Rozdil4Tot() { columnSum(deal::ROZDIL4, deal::ROZDIL4); }
void Totals::ZprProvizeTot() { columnSum(deal::ZPRPROV, deal::ZPRPROV); }
void Totals::ProdProvizeTot() { columnSum(deal::PRODPROV, deal::PRODPROV); }
// These two are the only named sums rounded to whole crowns.
void Totals::Rozdil5Tot() { columnSum(deal::ROZDIL5, deal::ROZDIL5, true); }
void Totals::Rozdil6Tot() { columnSum(deal::ROZDIL6, deal::ROZDIL6, true); }
void Totals::LsPrTotR() { columnSum(deal::LSPROVDOS, deal::LSPRTOTR); }
void Totals::PojPrTotR() { columnSum(deal::POJPROVDOS, deal::POJPRTOTR); }
void Totals::ZprPrTotR() { columnSum(deal::ZPRPROVDOS, deal::ZPRPRTOTR); }
void Totals::ProdPrToR() { columnSum(deal::PRODPROVDO, deal::PRODPRTOR); }
void Totals::DMNak() { columnSum(deal::DODMONT, deal::DODMONT); }
void Totals::DMVyn() { columnSum(deal::DODMONT1, deal::DODMONT1); }

// Adds totals stored earlier, so LsPrTotR and PojPrTotR must run first, or an empty record counts
// as 0.
void Totals::TotProVyn() { store(deal::TOTPROVYN, amount(deal::LSPRTOTR) + amount(deal::POJPRTOTR)); }
void Totals::TotProNak() { store(deal::TOTPROVNAK, amount(deal::ZPRPRTOTR) + amount(deal::PRODPRTOR)); }

void Totals::PodporaNaCeste()
{
    currency_ = false;
    // Example: CISLO1 100 and PODDOSTOT 130 store -30, then the branch below stores 30 and the
    // caption "Vyděláno navíc: ". changed fires per store and once more at the end.
    store(deal::CISLO9, amount(deal::CISLO1) - amount(deal::PODDOSTOT));
    if (amount(deal::CISLO9).sign() >= 0) {
        naCeste_ = QStringLiteral("Podpory na cestě: ");
    } else {
        store(deal::CISLO9, amount(deal::CISLO9).abs());
        naCeste_ = QStringLiteral("Vyděláno navíc: ");
    }
    currency_ = true;
    if (changed)
        changed();
}

void Totals::PodporaNaCesteRoz()
{
    currency_ = false;
    // Uses CISLO9 as PodporaNaCeste left it, already made non-negative. Example: CELKEMTOT 500 and
    // CISLO9 30 give 470.
    store(deal::CISLO8, amount(deal::CELKEMTOT) - amount(deal::CISLO9));
    currency_ = true;
    if (changed)
        changed();
}

// The steps sum their columns together; each column goes where its named sum above puts it.
void Totals::sumExpected()
{
    BusyCursor busy(cursor_);
    columnSums(kExpected);
}

void Totals::sumActual()
{
    BusyCursor busy(cursor_);
    columnSums(kActual);
    PodporaNaCeste();
    PodporaNaCesteRoz();
}

void Totals::PrepocitejSoucty()
{
    // Both steps in one: their eight columns are read side by side.
    BusyCursor busy(cursor_);
    // Expected columns first, then actual; one pass sums all eight before the derived totals,
    // which need the actual sums.
    std::vector<ColumnTotal> both(std::begin(kExpected), std::end(kExpected));
    both.insert(both.end(), std::begin(kActual), std::end(kActual));
    columnSums(both);
    PodporaNaCeste();
    PodporaNaCesteRoz();
}

} // namespace qor
