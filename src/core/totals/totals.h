#pragma once
// The totals record: sums of the listed deals kept in one in-memory record
// that is never written to the server.

#include "data/dataset.h"
#include "platform/cursor.h"

#include <functional>
#include <span>

namespace qor {

class Totals {
public:
    Totals(ClientDataset &deals, ClientDataset &total, Cursor *cursor = nullptr);

    // Column sums: one pass over the listed deals each, stored in the totals record.
    void PodporaDoslaTotal();
    void PodporaTotalPredpoklad();
    void NakladyTotal();
    void NakladyTotalPredpoklad();
    void VynosyTotal();
    void VynosyTotalPredpoklad();
    void CenikCenaTotR();
    void SlevaTotR();
    void CelkemTotal();
    void CelkemTotalPredpoklad();
    void NakupniCenaTot();
    void BonusyTot();
    void VynosDodMontTot();
    void ProdejniCenaTot();
    void Rozdil2Tot();
    void PodporaTot();
    void Rozdil3Tot();
    void LSProvizeTot();
    void PojProvizeTot();
    void Rozdil4Tot();
    void ZprProvizeTot();
    void ProdProvizeTot();
    void Rozdil5Tot();
    void Rozdil6Tot();
    void LsPrTotR();
    void PojPrTotR();
    void ZprPrTotR();
    void ProdPrToR();
    void DMNak();
    void DMVyn();
    // Combined totals, from totals already stored.
    void TotProVyn();
    void TotProNak();
    void PodporaNaCeste();
    void PodporaNaCesteRoz();
    // The expected and the actual step, and both.
    void sumExpected();
    void sumActual();
    void PrepocitejSoucty();

    // A value of the totals record (0 when there is none yet).
    double value(const DealField &field) const;
    // The text the totals panel shows for a field: currency for the ten panel
    // fields once the actual step has run, a plain number before.
    QString display(const DealField &field) const;
    bool currency() const { return currency_; }
    // Caption of the label beside CISLO9.
    QString naCesteCaption() const { return naCeste_; }
    // Runs after every step that changed the record.
    std::function<void()> changed;

    static constexpr DealField kPanelFields[] = {deal::PODDOSTOT, deal::SKUTNAKTOT, deal::SKUTVYNTOT, deal::CELKEMTOT,
                                                 deal::CISLO1, deal::CISLO2, deal::CISLO3, deal::CISLO4, deal::CISLO8,
                                                 deal::CISLO9};

private:
    ClientDataset &deals_;
    ClientDataset &total_;
    Cursor *cursor_;
    bool currency_ = false;
    QString naCeste_ = QStringLiteral("Podpory na cestě:");

    struct ColumnTotal {
        DealField deal, total;
        bool whole;   // rounded to whole crowns
    };
    static constexpr ColumnTotal kExpected[] = {{deal::PODORA, deal::CISLO1, false},
                                                {deal::NAKLAD_CEL, deal::CISLO2, false},
                                                {deal::VYNOS_CEL, deal::CISLO3, false},
                                                {deal::ROZDIL5, deal::CISLO4, false}};
    static constexpr ColumnTotal kActual[] = {{deal::PODPORADOS, deal::PODDOSTOT, false},
                                              {deal::SKUTNAK, deal::SKUTNAKTOT, false},
                                              {deal::SKUTVYN, deal::SKUTVYNTOT, false},
                                              {deal::TOTAL, deal::CELKEMTOT, false}};
    void columnSum(const DealField &dealField, const DealField &totalField, bool whole = false);
    // Sums the columns in one go and stores each sum in turn.
    void columnSums(std::span<const ColumnTotal> columns);
    void store(const DealField &totalField, const Amount &v, bool whole = false);
    // A stored total as the decimal it shows.
    Amount amount(const DealField &field) const;
};

} // namespace qor
