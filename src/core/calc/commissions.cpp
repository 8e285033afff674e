/*
 * Maps the two mode check boxes to a commission mode and to the form's commission area, and
 * computes the deal's commissions on the record of the DealCalc it is given. runCommissions chains
 * the steps in order: it resets percentages below zero, fills or clears the amounts, computes the
 * expected figures whose margins serve as bases, then the commissions, then every sum that
 * contains them.
 */
#include "calc/commissions.h"

namespace qor {

// The clicked box wins when it is checked and unchecks the other; when unchecked, it leaves the
// other as it is, so {true, true} gives {true, false}.
ModeBoxes percentageBoxClicked(ModeBoxes boxes)
{
    if (boxes.percentage)
        boxes.fixedAmount = false;
    if (boxes.fixedAmount)
        boxes.percentage = false;
    return boxes;
}

ModeBoxes fixedAmountBoxClicked(ModeBoxes boxes)
{
    if (boxes.fixedAmount)
        boxes.percentage = false;
    if (boxes.percentage)
        boxes.fixedAmount = false;
    return boxes;
}

// Percentage is tested first; with neither box checked the deal has no intermediary.
CommissionMode commissionMode(ModeBoxes boxes)
{
    if (boxes.percentage)
        return CommissionMode::Percentage;
    if (boxes.fixedAmount)
        return CommissionMode::FixedAmount;
    return CommissionMode::NoIntermediary;
}

CommissionArea commissionArea(CommissionMode mode)
{
    switch (mode) {
    case CommissionMode::Percentage:
        return {true, false, true, true, false, false};
    case CommissionMode::FixedAmount:
        return {false, true, false, false, false, false};
    case CommissionMode::NoIntermediary:
        break;
    }
    return {false, false, true, false, true, true};
}

Commissions::Commissions(DealCalc &calc, ClientDataset &settings, Cursor *cursor)
    : calc_(calc), rec_(calc.record()), settings_(settings), cursor_(cursor)
{
}

ModeBoxes Commissions::modeBoxes() const
{
    return {rec_.flag(deal::PROVZPRO), rec_.flag(deal::PROVZPRO1)};
}

void Commissions::setModeBoxes(ModeBoxes boxes)
{
    rec_.edit();
    rec_.setValue(deal::PROVZPRO, boxes.percentage);
    rec_.setValue(deal::PROVZPRO1, boxes.fixedAmount);
}

void Commissions::ProvizeProcenta()
{
    // Either intermediary mode: the amount is copied only when PROVOZ equals a column name; with
    // no match nothing is written and PRODPROV keeps its value.
    if (rec_.flag(deal::PROVZPRO) || rec_.flag(deal::PROVZPRO1)) {
        const QString branch = rec_.text(deal::PROVOZ);
        // The settings hold the seller's amount in a column named after each branch code.
        for (const Field<Columns::Setup> &amount : {setup::VW, setup::VWU, setup::S, setup::O}) {
            if (branch != amount.latin1())
                continue;
            rec_.edit();
            // Copied as it stands; an empty amount leaves PRODPROV empty.
            rec_.setValue(deal::PRODPROV, settings_.value(amount));
            rec_.save();
        }
        return;
    }
    rec_.edit();
    rec_.write(deal::PRODPROV, 0);
    rec_.write(deal::ZPRPROV, 0);
    rec_.write(deal::ZPRPROV1, 0);
    rec_.save();
}

void Commissions::VypoctiProvize()
{
    rec_.edit();
    // Percentage mode: PROCZPROST 5 and ROZDIL1 20000 give 0.05 * 20000 = 1000; ROZDIL1 is the
    // margin last saved by SectiRozdil1.
    if (rec_.flag(deal::PROVZPRO)) {
        rec_.zeroIfEmpty({deal::PROCZPROST});
        const Amount percent = rec_.number(deal::PROCZPROST);
        const Amount base = rec_.number(deal::ROZDIL1);
        rec_.write(deal::ZPRPROV, (percent / 100) * base);
    } else if (rec_.flag(deal::PROVZPRO1)) {
        rec_.zeroIfEmpty({deal::ZPRPROV1});
        rec_.write(deal::ZPRPROV, rec_.number(deal::ZPRPROV1));
    } else {
        rec_.zeroIfEmpty({deal::PROCPRODEJ});
        const Amount percent = rec_.number(deal::PROCPRODEJ);
        const Amount base = rec_.number(deal::ZAKLADMARZ);
        rec_.write(deal::PRODPROV, (percent / 100) * base);
    }
    rec_.save();
}

// Empty and negative percentages compare below "0" as text.
void Commissions::zeroIfBelowZero(const DealField &field)
{
    if (rec_.text(field) < QLatin1String("0")) {
        rec_.edit();
        rec_.write(field, 0);
        rec_.save();
    }
}

bool Commissions::runCommissions()
{
    // The guard lives inside: the cursor is back before an error is shown.
    return calc_.attempt([&] {
        BusyCursor busy(cursor_);
        zeroIfBelowZero(deal::PROCZPROST);
        zeroIfBelowZero(deal::PROCPRODEJ);
        // ProvizeProcenta sets the amounts that SectiPredpoklad's costs add, and VypoctiProvize
        // needs the ROZDIL1 and ZAKLADMARZ that SectiPredpoklad writes. The sums after it repeat
        // all but Rozdil2a, whose result holds no commission.
        ProvizeProcenta();
        calc_.SectiPredpoklad();
        ProvizeProcenta();
        VypoctiProvize();
        calc_.SectiNaklady();
        calc_.Secti_Vsechny_Vynosy();
        calc_.SectiRozdil1();
        calc_.MarzeSPodporou();
        calc_.SectiRozdilDodMont();
        calc_.SectiSkutecnost();
        calc_.SectiRozdily();
    });
}

} // namespace qor
