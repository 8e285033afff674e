#include "deals/search.h"

#include "data/dataset.h"
#include "platform/messages.h"

#include <vector>

namespace qor {

const QStringList &dealSearchFields()
{
    static const QStringList fields{
        QStringLiteral("DATUM"),     QStringLiteral("ODBERATEL"), QStringLiteral("VIN"),
        QStringLiteral("ZPROSTREDK"), QStringLiteral("CISLOKOMIS"), QStringLiteral("CISFAKADP"),
        QStringLiteral("CISFAKSKOD"), QStringLiteral("CISFAKSER"), QStringLiteral("CISLISSML"),
        QStringLiteral("LISSPOL"),   QStringLiteral("MODELVOZU"),
    };
    return fields;
}

bool searchList(ClientDataset &ds, const QStringList &fields, const QString &text, SearchStart start,
                Messages &messages)
{
    const QString wanted = text.toUpper();
    int found = -1;
    if (ds.isActive() && !wanted.isEmpty()) {
        std::vector<int> idx;
        for (const QString &name : fields)
            idx.push_back(ds.field(name));
        // The pass reads rows by position, so the cursor and the grid stay put until a match.
        const int from = start == SearchStart::First ? 0 : ds.recNo() + 1;
        for (int pos = std::max(from, 0); pos < ds.recordCount() && found < 0; ++pos)
            for (int f : idx)
                if (ds.textAt(pos, f).toUpper().contains(wanted)) {
                    found = pos;
                    break;
                }
    }
    if (found < 0) {
        messages.show(texts::kNotFound);
        return false;
    }
    ds.setRecNo(found);
    return true;
}

} // namespace qor
