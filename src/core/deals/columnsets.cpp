/*
 * Decides which deal columns each column set shows and applies that choice to a dataset's field
 * visibility. Four sets use fixed lists of deal fields, matched by name without regard to case.
 * Zap_f shows every field the catalogue does not normally hide. visibleFields reads the result
 * back in field order.
 */
#include "deals/columnsets.h"

#include "data/catalogue.h"
#include "data/dataset.h"

namespace qor {

namespace {

// Used by both Vyp_f_pr and Vyp_f_u.
const Field<Columns::Deal> kForecast[] = {
    deal::PROVOZ, deal::DATUM, deal::ODBERATEL, deal::LISSPOL, deal::MODELVOZU, deal::NAKCENABEZ,
    deal::BONUSY, deal::CISFAKSKOD, deal::CISFAKADP, deal::CISLOKOMIS, deal::PRODEJCE, deal::ZPROSTREDK,
    deal::DODMONT, deal::PRODCENACE, deal::ROZDIL2, deal::PODORA, deal::ROZDIL3, deal::LSPROV,
    deal::POJPROV, deal::ROZDIL4, deal::ZPRPROV, deal::PRODPROV, deal::ROZDIL5
};
const Field<Columns::Deal> kActual[] = {
    deal::PROVOZ, deal::DATUM, deal::ODBERATEL, deal::LISSPOL, deal::MODELVOZU, deal::NAKCENABEZ,
    deal::BONUSY, deal::CISFAKSKOD, deal::CISFAKADP, deal::CISLOKOMIS, deal::PRODEJCE, deal::ZPROSTREDK,
    deal::DODMONT1, deal::PRODCENACE, deal::ROZDIL2, deal::PODPORADOS, deal::LSPROVDOS,
    deal::POJPROVDOS, deal::ZPRPROVDOS, deal::PRODPROVDO, deal::TOTAL, deal::ROZDIL6
};
const Field<Columns::Deal> kStatistics[] = {
    deal::PROVOZ, deal::DATUM, deal::ODBERATEL, deal::LISSPOL, deal::MODELVOZU, deal::CENACENIK,
    deal::SLEVA, deal::NAKCENABEZ, deal::BONUSY, deal::DODMONT, deal::DODMONT1, deal::DODMONTROZ,
    deal::PRODCENACE, deal::PODPORADOS, deal::LSPROVDOS, deal::POJPROVDOS, deal::ZPRPROVDOS,
    deal::PRODPROVDO, deal::TOTAL
};

template <size_t N> bool listed(const Field<Columns::Deal> (&fields)[N], const QString &field)
{
    // A linear scan over a couple of dozen names. A name not in the list, including an empty one,
    // is hidden.
    for (const FieldId &f : fields)
        if (field.compare(f.latin1(), Qt::CaseInsensitive) == 0)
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
    // Reached only for a value outside the listed enumerators, which then shows nothing.
    return false;
}

void applyColumnSet(ClientDataset &deals, ColumnSet set)
{
    // Every field is given an explicit value, so no visibility from a previously applied set
    // survives a switch.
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
