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

template <typename Formula>
void DealCalc::step(std::initializer_list<const char *> zeros, const char *result, Formula formula)
{
    rec_.edit();
    rec_.zeroIfEmpty(zeros);
    rec_.write(result, formula());
    rec_.save();
}

// --- sequences -----------------------------------------------------------------

void DealCalc::SectiPredpoklad()
{
    SectiNaklady();
    Secti_Vsechny_Vynosy();
    Rozdil2a();
    SectiRozdil1();
    MarzeSPodporou();
}

void DealCalc::SectiSkutecnost()
{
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
    step({"SLEVA", "NAKCENABEZ", "DODMONT", "ZPRPROV", "PRODPROV"}, "NAKLAD_CEL", [&] {
        const auto [a, b, c, d] = read({"NAKCENABEZ", "DODMONT", "ZPRPROV", "PRODPROV"});
        return a + b + c + d;
    });
}

void DealCalc::Secti_Vsechny_Vynosy()
{
    if (rec_.isEmpty("PODPORADOS")) {
        SectiVynosy();
        return;
    }
    if (rec_.isEmpty("PODORA")) {
        // MarzeSPodporou, next in every sequence, writes the 0.
        msgs_.show(kSupportMissing, MsgKind::Information);
        return;
    }
    const auto [received, expected] = read({"PODPORADOS", "PODORA"});
    if (received == expected)
        SectiVynosy_podpora_dosla_rovnase_podpora();
    else if (received > expected)
        SectiVynosy_podpora_dosla_je_vetsi_nez_podpora();
    else
        SectiVynosy_podpora_dosla_je_mensi_nez_podpora();
}

void DealCalc::SectiVynosy()
{
    step({"DODMONT1", "BONUSY", "PRODCENACE", "PODORA", "LSPROV", "POJPROV"}, "VYNOS_CEL", [&] {
        const auto [a, b, c, d, e] = read({"BONUSY", "PRODCENACE", "PODORA", "LSPROV", "POJPROV"});
        return a + b + c + d + e;
    });
}

void DealCalc::SectiVynosy_podpora_dosla_rovnase_podpora() { SectiVynosy(); }

void DealCalc::SectiVynosy_podpora_dosla_je_vetsi_nez_podpora()
{
    step({"DODMONT1", "BONUSY", "PRODCENACE", "LSPROV", "POJPROV"}, "VYNOS_CEL", [&] {
        const auto [a, b, c, d, e] = read({"BONUSY", "PRODCENACE", "PODPORADOS", "LSPROV", "POJPROV"});
        return a + b + c + d + e;
    });
}

void DealCalc::SectiVynosy_podpora_dosla_je_mensi_nez_podpora()
{
    SectiVynosy_podpora_dosla_je_vetsi_nez_podpora();
}

void DealCalc::SectiRozdil1()
{
    step({"NAKLAD_CEL", "VYNOS_CEL"}, "ROZDIL1", [&] {
        const auto [a, b] = read({"VYNOS_CEL", "NAKLAD_CEL"});
        return a - b;
    });
}

void DealCalc::Rozdil2()
{
    step({}, "ROZDIL2", [&] {
        const auto [a, b, c, d] = read({"PRODCENACE", "BONUSY", "NAKCENABEZ", "DODMONT"});
        return (a + b) - (c + d);
    });
}

void DealCalc::Rozdil2a()
{
    step({}, "ZAKLADMAR1", [&] {
        const auto [a, b, c, d] = read({"PRODCENACE", "BONUSY", "NAKCENABEZ", "DODMONT"});
        return (a + b) - (c + d);
    });
}

void DealCalc::Rozdil3()
{
    step({}, "ROZDIL3", [&] {
        const auto [a, b] = read({"ROZDIL2", "PODORA"});
        return a + b;
    });
}

void DealCalc::Rozdil4()
{
    step({}, "ROZDIL4", [&] {
        const auto [a, b, c] = read({"ROZDIL3", "LSPROV", "POJPROV"});
        return a + b + c;
    });
}

void DealCalc::Rozdil5()
{
    step({}, "ROZDIL5", [&] {
        const auto [a, b, c] = read({"ROZDIL4", "ZPRPROV", "PRODPROV"});
        return a - b - c;
    });
}

void DealCalc::Rozdil6()
{
    step({}, "ROZDIL6", [&] {
        const auto [a, b] = read({"TOTAL", "ROZDIL5"});
        return a - b;
    });
}

void DealCalc::SectiRozdilDodMont()
{
    step({"DODMONT", "DODMONT1"}, "DODMONTROZ", [&] {
        const auto [a, b] = read({"DODMONT1", "DODMONT"});
        return a - b;
    });
}

void DealCalc::MarzeSPodporou()
{
    if (rec_.isEmpty("PODORA")) {
        rec_.edit();
        rec_.write("PODORA", 0);
        rec_.save();
    }
    step({}, "ZAKLADMARZ", [&] {
        Amount support = n("PODORA");
        if (!rec_.isEmpty("PODPORADOS")) {
            const Amount received = n("PODPORADOS");
            if (received != support)
                support = received;
        }
        const auto [a, b, c] = read({"ZAKLADMAR1", "LSPROV", "POJPROV"});
        return a + b + c + support;
    });
}

// --- actual figures --------------------------------------------------------------

void DealCalc::SectiProvizeNaklady()
{
    step({"ZPRPROV", "PRODPROV"}, "PROVNAK", [&] {
        const auto [a, b] = read({"ZPRPROV", "PRODPROV"});
        return a + b;
    });
}

void DealCalc::SecitProvizeSkutNaklady()
{
    step({"ZPRPROVDOS", "PRODPROVDO"}, "PROVNAKSK", [&] {
        const auto [a, b] = read({"ZPRPROVDOS", "PRODPROVDO"});
        return a + b;
    });
}

void DealCalc::SectiProvizeVynosy()
{
    step({"LSPROV", "POJPROV"}, "PROVVYN", [&] {
        const auto [a, b] = read({"LSPROV", "POJPROV"});
        return a + b;
    });
}

void DealCalc::SecitProvizeSkutVynosy()
{
    step({"LSPROVDOS", "POJPROVDOS"}, "PROVVYNSK", [&] {
        const auto [a, b] = read({"LSPROVDOS", "POJPROVDOS"});
        return a + b;
    });
}

// The size only: which way it goes is decided again from the two sums. A
// negative difference is saved, then replaced by the size of its shown value.
void DealCalc::absoluteDifference(const char *actual, const char *expected, const char *result)
{
    step({}, result, [&] { return n(actual) - n(expected); });
    const Amount saved = n(result);
    if (saved.sign() < 0) {
        rec_.edit();
        rec_.write(result, saved.abs());
        rec_.save();
    }
}

void DealCalc::SectiRozdilSkutNakldau() { absoluteDifference("PROVNAKSK", "PROVNAK", "SKUTNAKROZ"); }
void DealCalc::SectiRozdilSkutVynosu() { absoluteDifference("PROVVYNSK", "PROVVYN", "SKUTVYNROZ"); }

// Actual = expected total moved by the size of the difference: down when the
// actual commissions are below the expected ones or nothing has come yet, up otherwise.
Rgb DealCalc::actualFigure(const char *actual, const char *expected, const char *base, const char *difference,
                           const char *result)
{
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
    const Rgb c = actualFigure("PROVNAKSK", "PROVNAK", "NAKLAD_CEL", "SKUTNAKROZ", "SKUTNAK");
    colours_.costDifference = c;
    return c;
}

Rgb DealCalc::SectiSkutecneVynosy()
{
    const Rgb c = actualFigure("PROVVYNSK", "PROVVYN", "VYNOS_CEL", "SKUTVYNROZ", "SKUTVYN");
    colours_.revenueDifference = c;
    return c;
}

void DealCalc::SectiTotal()
{
    step({}, "TOTAL", [&] {
        const auto [a, b] = read({"SKUTVYN", "SKUTNAK"});
        return a - b;
    });
}

Rgb DealCalc::colourTotal()
{
    const Rgb c = rec_.dataset().asFloat(QStringLiteral("TOTAL")) >= 0 ? kGreen : kRed;
    colours_.total = c;
    return c;
}

} // namespace qor
