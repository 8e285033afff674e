#include "calc/dealcalc.h"

namespace qor {

const QString DealCalc::kSupportMissing = QStringLiteral(
    "Nebyl vyplněn údaj - \"Podpora VOS\". Bude zapsána 0. Stiskněte ENTER v poli Podpora VOS ještě jednou.");

DealCalc::DealCalc(ClientDataset &deals, Messages &messages, TypedInputs *typed)
    : rec_(deals, typed), msgs_(messages)
{
}

bool DealCalc::attempt(const std::function<void()> &action)
{
    try {
        action();
        return true;
    } catch (const AbortError &) {
        return false;
    } catch (const DatasetError &e) {
        msgs_.show(e.message(), MsgKind::Error);
        return false;
    }
}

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
    step({"SLEVA", "NAKCENABEZ", "DODMONT", "ZPRPROV", "PRODPROV"}, "NAKLAD_CEL",
         [&] { return n("NAKCENABEZ") + n("DODMONT") + n("ZPRPROV") + n("PRODPROV"); });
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
    const long double received = n("PODPORADOS");
    const long double expected = n("PODORA");
    if (received == expected)
        SectiVynosy_podpora_dosla_rovnase_podpora();
    else if (received > expected)
        SectiVynosy_podpora_dosla_je_vetsi_nez_podpora();
    else
        SectiVynosy_podpora_dosla_je_mensi_nez_podpora();
}

void DealCalc::SectiVynosy()
{
    step({"DODMONT1", "BONUSY", "PRODCENACE", "PODORA", "LSPROV", "POJPROV"}, "VYNOS_CEL",
         [&] { return n("BONUSY") + n("PRODCENACE") + n("PODORA") + n("LSPROV") + n("POJPROV"); });
}

void DealCalc::SectiVynosy_podpora_dosla_rovnase_podpora() { SectiVynosy(); }

void DealCalc::SectiVynosy_podpora_dosla_je_vetsi_nez_podpora()
{
    step({"DODMONT1", "BONUSY", "PRODCENACE", "LSPROV", "POJPROV"}, "VYNOS_CEL",
         [&] { return n("BONUSY") + n("PRODCENACE") + n("PODPORADOS") + n("LSPROV") + n("POJPROV"); });
}

void DealCalc::SectiVynosy_podpora_dosla_je_mensi_nez_podpora()
{
    SectiVynosy_podpora_dosla_je_vetsi_nez_podpora();
}

void DealCalc::SectiRozdil1()
{
    step({"NAKLAD_CEL", "VYNOS_CEL"}, "ROZDIL1", [&] { return n("VYNOS_CEL") - n("NAKLAD_CEL"); });
}

void DealCalc::Rozdil2()
{
    step({}, "ROZDIL2", [&] { return (n("PRODCENACE") + n("BONUSY")) - (n("NAKCENABEZ") + n("DODMONT")); });
}

void DealCalc::Rozdil2a()
{
    step({}, "ZAKLADMAR1", [&] { return (n("PRODCENACE") + n("BONUSY")) - (n("NAKCENABEZ") + n("DODMONT")); });
}

void DealCalc::Rozdil3()
{
    step({}, "ROZDIL3", [&] { return n("ROZDIL2") + n("PODORA"); });
}

void DealCalc::Rozdil4()
{
    step({}, "ROZDIL4", [&] { return n("ROZDIL3") + n("LSPROV") + n("POJPROV"); });
}

void DealCalc::Rozdil5()
{
    step({}, "ROZDIL5", [&] { return n("ROZDIL4") - n("ZPRPROV") - n("PRODPROV"); });
}

void DealCalc::Rozdil6()
{
    step({}, "ROZDIL6", [&] { return n("TOTAL") - n("ROZDIL5"); });
}

void DealCalc::SectiRozdilDodMont()
{
    step({"DODMONT", "DODMONT1"}, "DODMONTROZ", [&] { return n("DODMONT1") - n("DODMONT"); });
}

void DealCalc::MarzeSPodporou()
{
    if (rec_.isEmpty("PODORA")) {
        rec_.edit();
        rec_.write("PODORA", 0);
        rec_.save();
    }
    step({}, "ZAKLADMARZ", [&] {
        long double support = n("PODORA");
        if (!rec_.isEmpty("PODPORADOS")) {
            const long double received = n("PODPORADOS");
            if (received != support)
                support = received;
        }
        return n("ZAKLADMAR1") + n("LSPROV") + n("POJPROV") + support;
    });
}

// --- actual figures --------------------------------------------------------------

void DealCalc::SectiProvizeNaklady()
{
    step({"ZPRPROV", "PRODPROV"}, "PROVNAK", [&] { return n("ZPRPROV") + n("PRODPROV"); });
}

void DealCalc::SecitProvizeSkutNaklady()
{
    step({"ZPRPROVDOS", "PRODPROVDO"}, "PROVNAKSK", [&] { return n("ZPRPROVDOS") + n("PRODPROVDO"); });
}

void DealCalc::SectiProvizeVynosy()
{
    step({"LSPROV", "POJPROV"}, "PROVVYN", [&] { return n("LSPROV") + n("POJPROV"); });
}

void DealCalc::SecitProvizeSkutVynosy()
{
    step({"LSPROVDOS", "POJPROVDOS"}, "PROVVYNSK", [&] { return n("LSPROVDOS") + n("POJPROVDOS"); });
}

// The size only: which way it goes is decided again from the two sums.
void DealCalc::absoluteDifference(const char *actual, const char *expected, const char *result)
{
    step({}, result, [&] { return n(actual) - n(expected); });
    if (rec_.dataset().asFloat(QString::fromLatin1(result)) < 0) {
        rec_.edit();
        rec_.setText(result, rec_.text(result).mid(1));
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
    const long double act = n(actual);
    const long double exp = n(expected);
    if (act < exp || act == 0)
        step({}, result, [&] { return n(base) - n(difference); });
    else
        step({}, result, [&] { return n(base) + n(difference); });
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
    step({}, "TOTAL", [&] { return n("SKUTVYN") - n("SKUTNAK"); });
}

Rgb DealCalc::colourTotal()
{
    const Rgb c = rec_.dataset().asFloat(QStringLiteral("TOTAL")) >= 0 ? kGreen : kRed;
    colours_.total = c;
    return c;
}

} // namespace qor
