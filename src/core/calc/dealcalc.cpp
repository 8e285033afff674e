/*
 * Computes the deal's derived amounts as a chain of steps, each reading fields that earlier steps
 * saved, so the call order inside the sequences is what makes the figures agree. Each step runs
 * through step() with exact decimal arithmetic. SectiPredpoklad gives the expected costs, revenues
 * and margins. SectiSkutecnost compares expected with actual commissions and sets the label
 * colours, and SectiRozdily derives the difference chain, ending with TOTAL against ROZDIL5.
 */
#include "calc/dealcalc.h"

#include "data/attempt.h"

namespace qor {

const QString DealCalc::kSupportMissing = QStringLiteral(
    "Nebyl vyplněn údaj - \"Podpora VOS\". Bude zapsána 0. Stiskněte ENTER v poli Podpora VOS ještě jednou.");

DealCalc::DealCalc(ClientDataset &deals, Messages &messages, TypedInputs *typed)
    : rec_(deals, typed), msgs_(messages)
{
}

bool DealCalc::attempt(const std::function<void()> &action) { return qor::attempt(msgs_, action); }

// Defaults are written before the formula runs, so a listed empty input reads as 0, while an input
// that is read but not listed must hold a number or number() throws. The two lists may differ:
// SectiNaklady zeroes SLEVA without adding it.
template <typename Formula>
void DealCalc::step(std::initializer_list<DealField> zeros, const DealField &result, Formula formula)
{
    rec_.edit();
    rec_.zeroIfEmpty(zeros);
    rec_.write(result, formula());
    rec_.save();
}

// --- sequences -----------------------------------------------------------------

void DealCalc::SectiPredpoklad()
{
    // MarzeSPodporou reads the ZAKLADMAR1 that Rozdil2a writes, and SectiRozdil1 reads both totals
    // just written.
    SectiNaklady();
    Secti_Vsechny_Vynosy();
    Rozdil2a();
    SectiRozdil1();
    MarzeSPodporou();
}

void DealCalc::SectiSkutecnost()
{
    // Each actual figure reads the difference computed just before it, and SectiTotal reads both
    // actual figures.
    SectiProvizeNaklady();
    SecitProvizeSkutNaklady();
    SectiRozdilSkutNakldau();
    SectiSkutecneNakldy();
    SectiProvizeVynosy();
    SecitProvizeSkutVynosy();
    SectiRozdilSkutVynosu();
    SectiSkutecneVynosy();
    SectiTotal();
}

void DealCalc::SectiRozdily()
{
    // Each step reads the previous step's result; Rozdil6 also reads TOTAL from SectiSkutecnost.
    Rozdil2();
    Rozdil3();
    Rozdil4();
    Rozdil5();
    Rozdil6();
}

void DealCalc::SectiVse()
{
    SectiPredpoklad();
    SectiSkutecnost();
    colourTotal();
    SectiRozdily();
}

// --- expected figures ------------------------------------------------------------

void DealCalc::SectiNaklady()
{
    step({deal::SLEVA, deal::NAKCENABEZ, deal::DODMONT, deal::ZPRPROV, deal::PRODPROV}, deal::NAKLAD_CEL, [&] {
        const auto [a, b, c, d] = read({deal::NAKCENABEZ, deal::DODMONT, deal::ZPRPROV, deal::PRODPROV});
        return a + b + c + d;
    });
}

void DealCalc::Secti_Vsechny_Vynosy()
{
    // With no received support, the sum uses the expected PODORA, which step() sets to 0 when it
    // is empty.
    if (rec_.isEmpty(deal::PODPORADOS)) {
        SectiVynosy();
        return;
    }
    // Only the message is shown; VYNOS_CEL keeps its old value in this run.
    if (rec_.isEmpty(deal::PODORA)) {
        // MarzeSPodporou, next in every sequence, writes the 0.
        msgs_.show(kSupportMissing, MsgKind::Information);
        return;
    }
    const auto [received, expected] = read({deal::PODPORADOS, deal::PODORA});
    // The comparison is exact and decimal. Equal amounts use PODORA; either unequal case adds the
    // received PODPORADOS instead, so PODORA 10000 and PODPORADOS 8000 add 8000.
    if (received == expected)
        SectiVynosy_podpora_dosla_rovnase_podpora();
    else if (received > expected)
        SectiVynosy_podpora_dosla_je_vetsi_nez_podpora();
    else
        SectiVynosy_podpora_dosla_je_mensi_nez_podpora();
}

void DealCalc::SectiVynosy()
{
    step({deal::DODMONT1, deal::BONUSY, deal::PRODCENACE, deal::PODORA, deal::LSPROV, deal::POJPROV}, deal::VYNOS_CEL, [&] {
        const auto [a, b, c, d, e] = read({deal::BONUSY, deal::PRODCENACE, deal::PODORA, deal::LSPROV, deal::POJPROV});
        return a + b + c + d + e;
    });
}

void DealCalc::SectiVynosy_podpora_dosla_rovnase_podpora() { SectiVynosy(); }

void DealCalc::SectiVynosy_podpora_dosla_je_vetsi_nez_podpora()
{
    step({deal::DODMONT1, deal::BONUSY, deal::PRODCENACE, deal::LSPROV, deal::POJPROV}, deal::VYNOS_CEL, [&] {
        const auto [a, b, c, d, e] = read({deal::BONUSY, deal::PRODCENACE, deal::PODPORADOS, deal::LSPROV, deal::POJPROV});
        return a + b + c + d + e;
    });
}

void DealCalc::SectiVynosy_podpora_dosla_je_mensi_nez_podpora()
{
    SectiVynosy_podpora_dosla_je_vetsi_nez_podpora();
}

void DealCalc::SectiRozdil1()
{
    step({deal::NAKLAD_CEL, deal::VYNOS_CEL}, deal::ROZDIL1, [&] {
        const auto [a, b] = read({deal::VYNOS_CEL, deal::NAKLAD_CEL});
        return a - b;
    });
}

void DealCalc::Rozdil2()
{
    // Same formula as Rozdil2a with a different target: 100000 + 5000 - (80000 + 3000) = 22000.
    // There are no defaults, so an empty input throws.
    step({}, deal::ROZDIL2, [&] {
        const auto [a, b, c, d] = read({deal::PRODCENACE, deal::BONUSY, deal::NAKCENABEZ, deal::DODMONT});
        return (a + b) - (c + d);
    });
}

void DealCalc::Rozdil2a()
{
    step({}, deal::ZAKLADMAR1, [&] {
        const auto [a, b, c, d] = read({deal::PRODCENACE, deal::BONUSY, deal::NAKCENABEZ, deal::DODMONT});
        return (a + b) - (c + d);
    });
}

void DealCalc::Rozdil3()
{
    step({}, deal::ROZDIL3, [&] {
        const auto [a, b] = read({deal::ROZDIL2, deal::PODORA});
        return a + b;
    });
}

void DealCalc::Rozdil4()
{
    step({}, deal::ROZDIL4, [&] {
        const auto [a, b, c] = read({deal::ROZDIL3, deal::LSPROV, deal::POJPROV});
        return a + b + c;
    });
}

void DealCalc::Rozdil5()
{
    step({}, deal::ROZDIL5, [&] {
        const auto [a, b, c] = read({deal::ROZDIL4, deal::ZPRPROV, deal::PRODPROV});
        return a - b - c;
    });
}

void DealCalc::Rozdil6()
{
    step({}, deal::ROZDIL6, [&] {
        const auto [a, b] = read({deal::TOTAL, deal::ROZDIL5});
        return a - b;
    });
}

void DealCalc::SectiRozdilDodMont()
{
    step({deal::DODMONT, deal::DODMONT1}, deal::DODMONTROZ, [&] {
        const auto [a, b] = read({deal::DODMONT1, deal::DODMONT});
        return a - b;
    });
}

void DealCalc::MarzeSPodporou()
{
    // PODORA gets its 0 in a save of its own, before ZAKLADMARZ is computed.
    if (rec_.isEmpty(deal::PODORA)) {
        rec_.edit();
        rec_.write(deal::PODORA, 0);
        rec_.save();
    }
    step({}, deal::ZAKLADMARZ, [&] {
        // The received support replaces the expected one whenever it is filled, so 10000 expected
        // and 8000 received add 8000.
        Amount support = n(deal::PODORA);
        if (!rec_.isEmpty(deal::PODPORADOS)) {
            const Amount received = n(deal::PODPORADOS);
            if (received != support)
                support = received;
        }
        const auto [a, b, c] = read({deal::ZAKLADMAR1, deal::LSPROV, deal::POJPROV});
        return a + b + c + support;
    });
}

// --- actual figures --------------------------------------------------------------

void DealCalc::SectiProvizeNaklady()
{
    step({deal::ZPRPROV, deal::PRODPROV}, deal::PROVNAK, [&] {
        const auto [a, b] = read({deal::ZPRPROV, deal::PRODPROV});
        return a + b;
    });
}

void DealCalc::SecitProvizeSkutNaklady()
{
    step({deal::ZPRPROVDOS, deal::PRODPROVDO}, deal::PROVNAKSK, [&] {
        const auto [a, b] = read({deal::ZPRPROVDOS, deal::PRODPROVDO});
        return a + b;
    });
}

void DealCalc::SectiProvizeVynosy()
{
    step({deal::LSPROV, deal::POJPROV}, deal::PROVVYN, [&] {
        const auto [a, b] = read({deal::LSPROV, deal::POJPROV});
        return a + b;
    });
}

void DealCalc::SecitProvizeSkutVynosy()
{
    step({deal::LSPROVDOS, deal::POJPROVDOS}, deal::PROVVYNSK, [&] {
        const auto [a, b] = read({deal::LSPROVDOS, deal::POJPROVDOS});
        return a + b;
    });
}

// The size only: which way it goes is decided again from the two sums. A
// negative difference is saved, then replaced by the size of its shown value.
void DealCalc::absoluteDifference(const DealField &actual, const DealField &expected, const DealField &result)
{
    // The sign is tested on the value read back after the save; actual 800 against expected 1000
    // saves -200, then 200.
    step({}, result, [&] { return n(actual) - n(expected); });
    const Amount saved = n(result);
    if (saved.sign() < 0) {
        rec_.edit();
        rec_.write(result, saved.abs());
        rec_.save();
    }
}

void DealCalc::SectiRozdilSkutNakldau() { absoluteDifference(deal::PROVNAKSK, deal::PROVNAK, deal::SKUTNAKROZ); }
void DealCalc::SectiRozdilSkutVynosu() { absoluteDifference(deal::PROVVYNSK, deal::PROVVYN, deal::SKUTVYNROZ); }

// Actual = expected total moved by the size of the difference: down when the
// actual commissions are below the expected ones or nothing has come yet, up otherwise.
Rgb DealCalc::actualFigure(const DealField &actual, const DealField &expected, const DealField &base,
                           const DealField &difference, const DealField &result)
{
    // act and exp are read before the step. Expected 1000 and actual 800, with NAKLAD_CEL 50000
    // and SKUTNAKROZ 200, give SKUTNAK 49800 in green; actual 1200 gives 50200 in red; equal sums
    // are green.
    const auto [act, exp] = read({actual, expected});
    const bool down = act < exp || act == 0;
    step({}, result, [&] {
        const auto [a, b] = read({base, difference});
        return down ? a - b : a + b;
    });
    return act > exp ? kRed : kGreen;
}

Rgb DealCalc::SectiSkutecneNakldy()
{
    const Rgb c = actualFigure(deal::PROVNAKSK, deal::PROVNAK, deal::NAKLAD_CEL, deal::SKUTNAKROZ, deal::SKUTNAK);
    colours_.costDifference = c;
    return c;
}

Rgb DealCalc::SectiSkutecneVynosy()
{
    const Rgb c = actualFigure(deal::PROVVYNSK, deal::PROVVYN, deal::VYNOS_CEL, deal::SKUTVYNROZ, deal::SKUTVYN);
    colours_.revenueDifference = c;
    return c;
}

void DealCalc::SectiTotal()
{
    step({}, deal::TOTAL, [&] {
        const auto [a, b] = read({deal::SKUTVYN, deal::SKUTNAK});
        return a - b;
    });
}

Rgb DealCalc::colourTotal()
{
    // Reads the stored value, not a typed text, so it colours TOTAL as SectiTotal saved it.
    const Rgb c = rec_.dataset().asFloat(deal::TOTAL) >= 0 ? kGreen : kRed;
    colours_.total = c;
    return c;
}

} // namespace qor
