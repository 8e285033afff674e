// Built by the fieldcheck tests, one case at a time: the correct use must
// compile and each wrong one must not.

#include "calc/dealrecord.h"

namespace qor {

Amount price(const DealRecord &rec)
{
#if defined(FIELDCHECK_ok)
    return rec.number(deal::PRODCENACE);
#elif defined(FIELDCHECK_typo)
    return rec.number(deal::PRODCENAC);   // no such column
#elif defined(FIELDCHECK_othertable)
    return rec.number(office::Datum);     // a planner column is no deal field
#elif defined(FIELDCHECK_name)
    return rec.number("PRODCENACE");      // a name is not taken where a handle is
#endif
}

} // namespace qor
