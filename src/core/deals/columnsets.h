#pragma once
// Column sets of the deal dataset: which fields are visible, and so which the
// spreadsheet export writes, in the field order of Table1.

#include <QStringList>

namespace qor {

class ClientDataset;

enum class ColumnSet { Vyp_f_pr, Vyp_f_sk, Vyp_f_st, Vyp_f_u, Zap_f };

// Whether the set shows the field (any letter case).
bool columnSetShows(ColumnSet set, const QString &field);
// Sets the visibility flag of every field of the dataset as the set says.
void applyColumnSet(ClientDataset &deals, ColumnSet set);
// Names of the visible fields, in the dataset's field order.
QStringList visibleFields(const ClientDataset &ds);

} // namespace qor
