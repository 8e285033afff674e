#pragma once
// Filter expressions over a client dataset: field names and keywords without
// regard to case; = <> != < > <= >=; and, or, not, parentheses; 'quoted' texts
// with '' for a quote; null. Compiled once, then run over the typed columns.
//
// Empty values: an empty text compares as ''; an empty number, date or boolean
// makes every comparison false except "= null" (true) and "<> null" (false).
// A date field compared with a text without a time compares by day.

#include "data/catalogue.h"
#include "data/storage.h"

#include <QString>
#include <memory>
#include <vector>

namespace qor {

class FilterExpr {
public:
    FilterExpr();
    ~FilterExpr();
    FilterExpr(FilterExpr &&) noexcept;
    FilterExpr &operator=(FilterExpr &&) noexcept;

    // Throws FilterError with a message for the user.
    static FilterExpr compile(const QString &text, const std::vector<const ColumnDef *> &fields,
                              const std::vector<Column> *columns);

    bool isEmpty() const { return !root_; }
    bool matches(uint32_t row) const;
    // Every row below n that matches and whose status byte is at most maxStatus, in order.
    void select(uint32_t n, const uint8_t *status, uint8_t maxStatus, std::vector<uint32_t> &out) const;

    struct Node;

private:
    std::unique_ptr<Node> root_;
};

// A text as a quoted string of the filter syntax, a quote inside doubled.
QString filterLiteral(const QString &text);

} // namespace qor
