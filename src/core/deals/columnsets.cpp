#include "deals/columnsets.h"

#include "data/catalogue.h"
#include "data/dataset.h"

namespace qor {

namespace {

const char *const kForecast[] = {
    "PROVOZ", "DATUM", "ODBERATEL", "LISSPOL", "MODELVOZU", "NAKCENABEZ", "BONUSY", "CISFAKSKOD",
    "CISFAKADP", "CISLOKOMIS", "PRODEJCE", "ZPROSTREDK", "DODMONT", "PRODCENACE", "ROZDIL2", "PODORA",
    "ROZDIL3", "LSPROV", "POJPROV", "ROZDIL4", "ZPRPROV", "PRODPROV", "ROZDIL5",
};
const char *const kActual[] = {
    "PROVOZ", "DATUM", "ODBERATEL", "LISSPOL", "MODELVOZU", "NAKCENABEZ", "BONUSY", "CISFAKSKOD",
    "CISFAKADP", "CISLOKOMIS", "PRODEJCE", "ZPROSTREDK", "DODMONT1", "PRODCENACE", "ROZDIL2", "PODPORADOS",
    "LSPROVDOS", "POJPROVDOS", "ZPRPROVDOS", "PRODPROVDO", "TOTAL", "ROZDIL6",
};
const char *const kStatistics[] = {
    "PROVOZ", "DATUM", "ODBERATEL", "LISSPOL", "MODELVOZU", "CENACENIK", "SLEVA", "NAKCENABEZ", "BONUSY",
    "DODMONT", "DODMONT1", "DODMONTROZ", "PRODCENACE", "PODPORADOS", "LSPROVDOS", "POJPROVDOS", "ZPRPROVDOS",
    "PRODPROVDO", "TOTAL",
};

template <size_t N> bool listed(const char *const (&names)[N], const QString &field)
{
    for (const char *n : names)
        if (field.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

bool columnSetShows(ColumnSet set, const QString &field)
{
    switch (set) {
    case ColumnSet::Vyp_f_pr:
    case ColumnSet::Vyp_f_u:
        return listed(kForecast, field);
    case ColumnSet::Vyp_f_sk:
        return listed(kActual, field);
    case ColumnSet::Vyp_f_st:
        return listed(kStatistics, field);
    case ColumnSet::Zap_f:
        return !catalogue::dealFieldNormallyHidden(field);
    }
    return false;
}

void applyColumnSet(ClientDataset &deals, ColumnSet set)
{
    for (int f = 0; f < deals.fieldCount(); ++f)
        deals.setFieldVisible(f, columnSetShows(set, deals.fieldDef(f).nameStr()));
}

QStringList visibleFields(const ClientDataset &ds)
{
    QStringList out;
    for (int f = 0; f < ds.fieldCount(); ++f)
        if (ds.fieldVisible(f))
            out << ds.fieldDef(f).nameStr();
    return out;
}

} // namespace qor
