#pragma once
// Every derived amount of the current deal: costs, revenues, margins, the
// differences between expected and actual commissions and the final total.
//
// Each step is its own edit-and-save cycle on the current record of the deal
// dataset (so its before-post handling runs at every step): editing state, the
// step's empty inputs set to 0 in the listed order, the formula in its operand
// order, post. The steps and sequences throw DatasetError (ConversionError for
// an input that is empty without a default or not a number) and leave the record
// in editing state with what was already written; attempt() is where an action
// of the edit form shows that error and stops.

#include "calc/dealrecord.h"
#include "platform/messages.h"

#include <array>
#include <functional>
#include <optional>

namespace qor {

struct Rgb {
    int red = 0, green = 0, blue = 0;
    friend bool operator==(const Rgb &, const Rgb &) = default;
};
inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kGreen{0, 128, 0};

// Text colours of the read-only labels of SKUTNAKROZ, SKUTVYNROZ and TOTAL as
// the steps last set them; empty until a step coloured the label.
struct LabelColours {
    std::optional<Rgb> costDifference;      // SKUTNAKROZ
    std::optional<Rgb> revenueDifference;   // SKUTVYNROZ
    std::optional<Rgb> total;               // TOTAL
};

class DealCalc {
public:
    // typed may be null (no editors: only stored values are read).
    DealCalc(ClientDataset &deals, Messages &messages, TypedInputs *typed = nullptr);

    DealRecord &record() { return rec_; }
    Messages &messages() { return msgs_; }

    // Runs an action of the form; a DatasetError is shown through Messages and
    // ends the action (a user's "give up" ends it silently). False when it failed.
    bool attempt(const std::function<void()> &action);

    // --- sequences -------------------------------------------------------
    void SectiPredpoklad();   // expected figures
    void SectiSkutecnost();   // actual figures
    void SectiRozdily();      // differences
    void SectiVse();          // all three, colouring the total after the actual figures

    // --- steps -----------------------------------------------------------
    void SectiNaklady();
    void Secti_Vsechny_Vynosy();   // chooses the revenue sum by the support state
    void SectiVynosy();
    void SectiVynosy_podpora_dosla_rovnase_podpora();
    void SectiVynosy_podpora_dosla_je_vetsi_nez_podpora();
    void SectiVynosy_podpora_dosla_je_mensi_nez_podpora();
    void SectiRozdil1();
    void Rozdil2();
    void Rozdil2a();
    void Rozdil3();
    void Rozdil4();
    void Rozdil5();
    void Rozdil6();
    void SectiRozdilDodMont();
    void MarzeSPodporou();
    void SectiProvizeNaklady();
    void SecitProvizeSkutNaklady();
    void SectiRozdilSkutNakldau();
    Rgb SectiSkutecneNakldy();   // colour of the SKUTNAKROZ label
    void SectiProvizeVynosy();
    void SecitProvizeSkutVynosy();
    void SectiRozdilSkutVynosu();
    Rgb SectiSkutecneVynosy();   // colour of the SKUTVYNROZ label
    void SectiTotal();
    // Green when TOTAL >= 0 (empty counts as 0), red below.
    Rgb colourTotal();

    const LabelColours &colours() const { return colours_; }

    static const QString kSupportMissing;

private:
    DealRecord rec_;
    Messages &msgs_;
    LabelColours colours_;

    template <typename Formula>
    void step(std::initializer_list<DealField> zeros, const DealField &result, Formula formula);
    Amount n(const DealField &field) const { return rec_.number(field); }
    // The fields' numbers read left to right, so that the first bad one is the one reported.
    template <size_t N>
    std::array<Amount, N> read(const DealField (&fields)[N]) const
    {
        std::array<Amount, N> v;
        for (size_t i = 0; i < N; ++i)
            v[i] = n(fields[i]);
        return v;
    }
    void absoluteDifference(const DealField &actual, const DealField &expected, const DealField &result);
    Rgb actualFigure(const DealField &actual, const DealField &expected, const DealField &base,
                     const DealField &difference, const DealField &result);
};

} // namespace qor
