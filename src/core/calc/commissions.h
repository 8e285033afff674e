#pragma once
// The intermediary's and the seller's commissions (ZPRPROV, PRODPROV) of the
// current deal, by the deal's commission mode, and the commission area of the
// edit form as the mode sets it.

#include "calc/dealcalc.h"
#include "platform/cursor.h"

namespace qor {

// The two mode check boxes: PROVZPRO (percentage) and PROVZPRO1 (fixed amount).
struct ModeBoxes {
    bool percentage = false;
    bool fixedAmount = false;
    friend bool operator==(const ModeBoxes &, const ModeBoxes &) = default;
};

// A click on a box; `boxes` already shows the clicked box's new state.
// Never both checked; both unchecked is the mode without intermediary.
ModeBoxes percentageBoxClicked(ModeBoxes boxes);    // the percentage box
ModeBoxes fixedAmountBoxClicked(ModeBoxes boxes);   // the fixed-amount box

enum class CommissionMode { Percentage, FixedAmount, NoIntermediary };
CommissionMode commissionMode(ModeBoxes boxes);

// Enabled and visible states of the commission area. Controls not listed keep
// their state; the intermediary spinner stays visible in the fixed mode, the
// amount field covers it.
struct CommissionArea {
    bool intermediaryPercentEnabled;   // spinner of PROCZPROST
    bool fixedAmountVisible;           // field of ZPRPROV1 with its " kč"
    bool intermediaryLabelVisible;     // "% provize" beside the PROCZPROST spinner
    bool intermediaryLabelEnabled;
    bool sellerPercentEnabled;         // spinner of PROCPRODEJ
    bool sellerLabelEnabled;           // "% provize" beside the PROCPRODEJ spinner (always shown)
    friend bool operator==(const CommissionArea &, const CommissionArea &) = default;
};
CommissionArea commissionArea(CommissionMode mode);

class Commissions {
public:
    // settings: the open settings dataset (nastaveni); its current row gives the
    // seller's fixed amount per branch at the moment a step runs.
    Commissions(DealCalc &calc, ClientDataset &settings, Cursor *cursor);

    // The seller's fixed amount of the branch in the two intermediary modes;
    // without intermediary, all commission amounts cleared to 0.
    void ProvizeProcenta();
    // The mode's percentage or fixed amount.
    void VypoctiProvize();
    // The button " &Sečíst vše + Výpočet provize ": negative percentages reset,
    // commissions, then costs, revenues, margins and differences with them, under
    // the wait cursor. An error is shown through Messages; false when it failed.
    bool runCommissions();

    // The boxes as the record holds them, and writing them (the boxes are bound:
    // a change puts the deal into editing state; no save).
    ModeBoxes modeBoxes() const;
    void setModeBoxes(ModeBoxes boxes);

private:
    DealCalc &calc_;
    DealRecord &rec_;
    ClientDataset &settings_;
    Cursor *cursor_;

    void zeroIfBelowZero(const DealField &field);
};

} // namespace qor
