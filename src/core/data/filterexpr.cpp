/*
 * Compiles a filter text of comparisons joined by and, or, not and parentheses into a tree of
 * nodes that read the dataset's columns directly by row number. A recursive-descent Parser
 * tokenises the text and builds one node per comparison, choosing its kind from the field's type.
 * Chains of and collapse into one AllNode, which also merges date ranges on the same field.
 * FilterExpr::matches tests one row through eval. select builds the list of rows whose status is
 * at most maxStatus, letting nodes use a column's row list for a text value, or per-block date
 * bounds, to skip rows without reading them.
 */
#include "data/filterexpr.h"

#include "data/errors.h"
#include "data/values.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>

namespace qor {

// The six comparisons; Parser::flip mirrors the ordered ones when the literal is written first.
enum class Op { Eq, Ne, Lt, Gt, Le, Ge };

// The rows whose dates are in [lo, hi).
struct DateRange {
    const Column *col = nullptr;
    const int64_t *dt = nullptr;   // col's dates, read once for the passes over the rows
    int64_t lo = 0, hi = 0;
    // Uses bitwise & rather than && so the test has no branch. Ranges built by DateNode start
    // above wallclock::kNull, so a null date is never in them.
    bool has(uint32_t r) const { return (dt[r] >= lo) & (dt[r] < hi); }
    enum Fit { None, All, Some };
    // Decides from the block's stored min and max: None when all its dates lie outside the range,
    // All when all lie inside, otherwise Some. A block with no bounds entry is treated as Some, so
    // each of its rows is tested.
    Fit fit(std::span<const Column::DateBounds> blocks, size_t block) const
    {
        if (block >= blocks.size())
            return Some;
        const Column::DateBounds &b = blocks[block];
        if (b.max < lo || b.min >= hi)
            return None;
        return b.min >= lo && b.max < hi ? All : Some;
    }
};

// Base of the filter tree. eval answers for one row. The default keep and scan call eval row by
// row, and subclasses override them with batch passes when their column allows it.
struct FilterExpr::Node {
    virtual ~Node() = default;
    virtual bool eval(uint32_t row) const = 0;
    // The rows that match whatever their status, in order, when the term has such a list.
    virtual std::optional<std::span<const uint32_t>> rowList() const { return std::nullopt; }
    // Whether the term is a range of dates, and that range.
    virtual bool dateRange(DateRange *) const { return false; }
    // Keeps the rows that match, in their order.
    virtual void keep(std::vector<uint32_t> &rows) const
    {
        std::erase_if(rows, [this](uint32_t r) { return !eval(r); });
    }
    // The rows below n that match and whose status is at most maxStatus, in order.
    virtual void scan(uint32_t n, const uint8_t *status, uint8_t maxStatus, std::vector<uint32_t> &out) const
    {
        // The reference pass: status is checked first, so eval runs only on rows that can be kept,
        // and out comes out in row order.
        out.clear();
        for (uint32_t r = 0; r < n; ++r)
            if (status[r] <= maxStatus && eval(r))
                out.push_back(r);
    }
};

namespace {

// Branch-free passes: a row is written always and kept by advancing the end.
template <typename P>
void keepIf(std::vector<uint32_t> &rows, P &&pred)
{
    // Compacts in place: k never passes the read position, so writing rows[k] loses no unread row.
    // For example, with rows {3,5,8} and only 5 passing: 3 is written at 0 (k stays 0), 5 at 0 (k
    // becomes 1), 8 at 1 (k stays 1), and the resize leaves {5}.
    size_t k = 0;
    for (const uint32_t r : rows) {
        rows[k] = r;
        k += pred(r) ? 1 : 0;
    }
    rows.resize(k);
}

template <typename P>
void scanIf(uint32_t n, const uint8_t *status, uint8_t maxStatus, std::vector<uint32_t> &out, P &&pred)
{
    // out is first sized for the worst case, so each row can be written at out[k] without a check;
    // the final resize drops the unused tail.
    out.resize(n);
    size_t k = 0;
    for (uint32_t r = 0; r < n; ++r) {
        out[k] = r;
        k += (status[r] <= maxStatus) & pred(r);
    }
    out.resize(k);
}

// The rows of a list below n whose status is at most maxStatus and that pass, in the list's order.
template <typename P>
void listIf(std::span<const uint32_t> list, uint32_t n, const uint8_t *status, uint8_t maxStatus,
            std::vector<uint32_t> &out, P &&pred)
{
    out.resize(list.size());
    size_t k = 0;
    for (const uint32_t r : list) {
        out[k] = r;
        // Rows at or beyond n, which the list may hold, are dropped even when they match.
        k += (r < n) & (status[r] <= maxStatus) & pred(r);
    }
    out.resize(k);
}

// The rows of the list, or every row below n without one, whose status is at most maxStatus and
// whose date is in range. Deals are mostly entered in the order they happen, so most blocks of
// rows lie wholly in the range or wholly out of it: those are decided without reading a date.
void datePass(const std::optional<std::span<const uint32_t>> &list, uint32_t n, const uint8_t *status,
              uint8_t maxStatus, std::vector<uint32_t> &out, const DateRange &date)
{
    constexpr unsigned shift = Column::kDateBlockShift;
    const std::span<const Column::DateBounds> blocks = date.col->dateBlocks();
    size_t k = 0;
    if (list) {
        const std::span<const uint32_t> rows = *list;   // in row order
        out.resize(rows.size());
        size_t i = 0;
        // The list is in row order, so its rows fall into blocks one after another. Each round
        // handles one block, and the loop stops at the first row not below n.
        while (i < rows.size() && rows[i] < n) {
            const size_t block = rows[i] >> shift;
            // end is the first row past the block, capped at n, and is worked out in 64 bits so
            // the shift cannot overflow. With 16-row blocks (if the shift were 4), row 37 is in
            // block 2 and end is 48, unless n is smaller.
            const uint32_t end = uint32_t(std::min<uint64_t>(uint64_t(block + 1) << shift, n));
            const DateRange::Fit fit = date.fit(blocks, block);
            if (fit == DateRange::None) {
                // A block wholly out of range is skipped by a binary search past its rows instead
                // of visiting them.
                i = size_t(std::lower_bound(rows.begin() + ptrdiff_t(i), rows.end(), end) - rows.begin());
                continue;
            }
            for (; i < rows.size() && rows[i] < end; ++i) {
                out[k] = rows[i];
                // In a block wholly inside the range no date is read; status is still checked per
                // row.
                k += (status[rows[i]] <= maxStatus) & (fit == DateRange::All || date.has(rows[i]));
            }
        }
    } else {
        out.resize(n);
        // Without a list, every row below n is walked block by block; out is sized to n first, so
        // the writes need no check.
        for (uint32_t from = 0; from < n; from += 1u << shift) {
            const uint32_t end = uint32_t(std::min<uint64_t>(uint64_t(from) + (1u << shift), n));
            const DateRange::Fit fit = date.fit(blocks, from >> shift);
            if (fit == DateRange::None)
                continue;
            for (uint32_t r = from; r < end; ++r) {
                out[k] = r;
                k += (status[r] <= maxStatus) & (fit == DateRange::All || date.has(r));
            }
        }
    }
    out.resize(k);
}

template <typename T>
bool compare(Op op, const T &a, const T &b)
{
    switch (op) {
    case Op::Eq: return a == b;
    case Op::Ne: return a != b;
    case Op::Lt: return a < b;
    case Op::Gt: return a > b;
    case Op::Le: return a <= b;
    case Op::Ge: return a >= b;
    }
    return false;
}

// Or and not have no batch pass of their own: they fall back on Node's row-by-row keep and scan.
struct OrNode : FilterExpr::Node {
    std::unique_ptr<Node> a, b;
    bool eval(uint32_t r) const override { return a->eval(r) || b->eval(r); }
};
struct NotNode : FilterExpr::Node {
    std::unique_ptr<Node> a;
    bool eval(uint32_t r) const override { return !a->eval(r); }
};
// With v left false it matches no row; the Parser makes one for an ordered comparison against
// null.
struct ConstNode : FilterExpr::Node {
    bool v = false;
    bool eval(uint32_t) const override { return v; }
};

struct FieldNode : FilterExpr::Node {
    // Points at the column vector rather than holding a copy, so the node reads the values as they
    // are when it is evaluated; field indexes into that vector.
    const std::vector<Column> *cols = nullptr;
    int field = 0;
    const Column &col() const { return (*cols)[size_t(field)]; }
};

struct IsNullNode : FieldNode {
    bool negate = false;
    bool eval(uint32_t r) const override
    {
        const Column &c = col();
        bool empty = c.isNull(r);
        // A text that is present but is empty in the dictionary also counts as empty, so is null
        // matches both.
        if (!empty && c.isText())
            empty = c.dict.view(c.t[r]).empty();
        return empty != negate;
    }
};

struct TextEqNode : FieldNode {
    std::string literal;
    bool negate = false;
    // The dictionary grows when values are posted: the literal is looked up again then.
    mutable uint32_t id = StringDict::kNone;
    // Starts at the largest 32-bit value, which currentId compares against the dictionary's size
    // to trigger the first lookup.
    mutable uint32_t seenSize = 0xFFFFFFFFu;
    bool eval(uint32_t r) const override
    {
        const uint32_t v = col().t[r];
        // A missing text (kNone) equals only the empty literal. When the literal is not in the
        // dictionary, currentId is kNone, and no present value v equals it.
        const bool eq = v == StringDict::kNone ? literal.empty() : v == currentId();
        return eq != negate;
    }
    uint32_t currentId() const
    {
        const Column &c = col();
        // The literal is looked up again only when the dictionary's size has changed, for example
        // after a post added a text the literal may now match.
        if (seenSize != c.dict.size()) {
            id = c.dict.find(literal);
            seenSize = c.dict.size();
        }
        return id;
    }
    // One code compare per row; the empty literal also matches the empty value.
    template <typename Pass> void batch(Pass &&pass) const
    {
        const uint32_t *t = col().t.data();
        const uint32_t want = currentId(), none = StringDict::kNone;
        const bool neg = negate;
        // want != none covers a literal not in the dictionary. The empty literal then matches only
        // missing values, and a non-empty literal matches nothing, or everything when negated.
        if (literal.empty())
            pass([=](uint32_t r) { return ((t[r] == none) | (t[r] == want && want != none)) != neg; });
        else
            pass([=](uint32_t r) { return (t[r] == want && want != none) != neg; });
    }
    void keep(std::vector<uint32_t> &rows) const override
    {
        batch([&](auto pred) { keepIf(rows, pred); });
    }
    // The column's list of the rows with this text: the other rows need not be looked at.
    std::optional<std::span<const uint32_t>> rowList() const override
    {
        // A negated or empty literal also matches rows that are in no text's list, so no list is
        // offered.
        if (negate || literal.empty())
            return std::nullopt;
        const uint32_t want = currentId();
        // An unknown literal gives an empty list: this term, and any and-chain it leads, selects
        // nothing.
        return want == StringDict::kNone ? std::span<const uint32_t>() : col().rowsOf(want);
    }
    void scan(uint32_t n, const uint8_t *status, uint8_t maxStatus, std::vector<uint32_t> &out) const override
    {
        if (const auto rows = rowList())
            listIf(*rows, n, status, maxStatus, out, [](uint32_t) { return true; });
        else
            batch([&](auto pred) { scanIf(n, status, maxStatus, out, pred); });
    }
};

struct TextCmpNode : FieldNode {
    std::string literal;
    Op op = Op::Lt;
    bool eval(uint32_t r) const override
    {
        const Column &c = col();
        const uint32_t v = c.t[r];
        // A missing text compares as the empty string, so < with any non-empty literal matches it.
        // The comparison is byte by byte, as std::string_view compares, and ignores locale.
        const std::string_view s = v == StringDict::kNone ? std::string_view() : c.dict.view(v);
        return compare(op, s, std::string_view(literal));
    }
};

struct FloatNode : FieldNode {
    double literal = 0;
    Op op = Op::Eq;
    bool eval(uint32_t r) const override
    {
        const double v = col().floatAt(r);
        // A NaN value matches no comparison, not even <>.
        return !std::isnan(v) && compare(op, v, literal);
    }
};

struct IntNode : FieldNode {
    double literal = 0;
    Op op = Op::Eq;
    bool eval(uint32_t r) const override
    {
        const int32_t v = col().i[r];
        // kNullInt fails every comparison. The literal stays a double, so > 2.5 on an integer
        // field keeps 3 and up.
        return v != Column::kNullInt && compare(op, double(v), literal);
    }
};

struct BoolNode : FieldNode {
    uint8_t literal = 0;
    Op op = Op::Eq;
    bool eval(uint32_t r) const override
    {
        const uint8_t v = col().b[r];
        // kNullBool never matches; true is 1 and false is 0, so true > false holds.
        return v != Column::kNullBool && compare(op, v, literal);
    }
};

struct DateNode : FieldNode {
    int64_t literal = 0;
    bool byDay = true;
    Op op = Op::Eq;
    // All but <> are a range of instants [lo, hi): the day of each value need not be worked out.
    bool ranged = false;
    int64_t lo = 0, hi = 0;
    // Turns the comparison into the half-open interval [lo, hi) of stored milliseconds. By day,
    // literal is a day number: = d covers [d*kMsPerDay, (d+1)*kMsPerDay), < d ends where the day
    // begins, and <= d runs to the day's end. With a time, one millisecond is the unit, so = t is
    // [t, t+1).
    void makeRange()
    {
        const int64_t first = byDay ? literal * wallclock::kMsPerDay : literal;
        const int64_t end = byDay ? first + wallclock::kMsPerDay : literal + 1;
        // min starts just above kNull, so null dates fall outside every range. <> has no single
        // interval and is left to eval.
        const int64_t min = wallclock::kNull + 1, max = std::numeric_limits<int64_t>::max();
        ranged = true;
        switch (op) {
        case Op::Eq: lo = first, hi = end; return;
        case Op::Lt: lo = min, hi = first; return;
        case Op::Le: lo = min, hi = end; return;
        case Op::Gt: lo = end, hi = max; return;
        case Op::Ge: lo = first, hi = max; return;
        case Op::Ne: break;
        }
        ranged = false;
    }
    // Both this and other: one pass over the dates instead of two.
    bool narrowTo(const DateNode &other)
    {
        // Only two ranges on the same field can merge. The intersection may be empty (lo >= hi),
        // and then it keeps nothing.
        if (!ranged || !other.ranged || other.field != field)
            return false;
        lo = std::max(lo, other.lo);
        hi = std::min(hi, other.hi);
        return true;
    }
    bool dateRange(DateRange *range) const override
    {
        if (!ranged)
            return false;
        *range = {&col(), col().dt.data(), lo, hi};
        return true;
    }
    bool eval(uint32_t r) const override
    {
        const int64_t v = col().dt[r];
        if (ranged)
            return v >= lo && v < hi;
        if (v == wallclock::kNull)
            return false;
        // Only <> gets here: a null value never differs. By day, the value is reduced to its day
        // number before the comparison.
        return byDay ? compare(op, wallclock::day(v), literal) : compare(op, v, literal);
    }
    void keep(std::vector<uint32_t> &rows) const override
    {
        DateRange range;
        if (!dateRange(&range))
            return Node::keep(rows);
        keepIf(rows, [=](uint32_t r) { return range.has(r); });
    }
    void scan(uint32_t n, const uint8_t *status, uint8_t maxStatus, std::vector<uint32_t> &out) const override
    {
        DateRange range;
        if (!dateRange(&range))
            return Node::scan(n, status, maxStatus, out);
        // With no row list, datePass walks every row below n block by block.
        datePass(std::nullopt, n, status, maxStatus, out, range);
    }
};

// Terms joined by "and". A term that lists its rows picks them; the others only thin them out.
struct AllNode : FilterExpr::Node {
    std::vector<std::unique_ptr<Node>> terms;
    void add(std::unique_ptr<Node> term)
    {
        // Nested chains, for example from a and (b and c), are flattened into this node so their
        // terms can lead or merge.
        if (auto *all = dynamic_cast<AllNode *>(term.get())) {
            for (auto &t : all->terms)
                add(std::move(t));
            return;
        }
        // A date range on a field that already has one is intersected into that term instead of
        // being added, so x >= a and x < b on one field costs a single pass.
        if (const auto *date = dynamic_cast<const DateNode *>(term.get()))
            for (auto &t : terms)
                if (auto *same = dynamic_cast<DateNode *>(t.get()); same && same->narrowTo(*date))
                    return;
        terms.push_back(std::move(term));
    }
    bool eval(uint32_t r) const override
    {
        return std::all_of(terms.begin(), terms.end(), [r](const auto &t) { return t->eval(r); });
    }
    void keep(std::vector<uint32_t> &rows) const override
    {
        for (const auto &t : terms)
            t->keep(rows);
    }
    // A term with a list of its rows picks them, or else every row is looked at. One date range
    // is tested in that same pass; the other terms then thin out what it kept, each in a pass
    // of its own, which reads less than testing them all on every row picked.
    void scan(uint32_t n, const uint8_t *status, uint8_t maxStatus, std::vector<uint32_t> &out) const override
    {
        std::optional<std::span<const uint32_t>> lead;
        size_t leadTerm = terms.size(), dateTerm = terms.size();
        // The first term that offers a row list leads; any later list terms only thin out its
        // rows, like the other terms.
        for (size_t k = 0; k < terms.size() && !lead; ++k)
            if ((lead = terms[k]->rowList()))
                leadTerm = k;
        DateRange date;
        // Then the first date range among the remaining terms, to be tested in the same pass as
        // the lead.
        for (size_t k = 0; k < terms.size() && dateTerm == terms.size(); ++k)
            if (k != leadTerm && terms[k]->dateRange(&date))
                dateTerm = k;
        // With neither a list nor a date range, term 0 runs its own scan over all rows, and the
        // others filter its output.
        if (!lead && dateTerm == terms.size())
            leadTerm = 0;   // the first term scans every row
        // For example, a text = term with a date range sends the text's list through datePass
        // block by block; a list alone goes through listIf, which tests only n and status.
        if (leadTerm < terms.size() && !lead)
            terms[leadTerm]->scan(n, status, maxStatus, out);
        else if (dateTerm < terms.size())
            datePass(lead, n, status, maxStatus, out, date);
        else
            listIf(*lead, n, status, maxStatus, out, [](uint32_t) { return true; });
        // keep does not look at status: the first pass has already dropped rows above maxStatus.
        for (size_t k = 0; k < terms.size(); ++k)
            if (k != leadTerm && k != dateTerm)
                terms[k]->keep(out);
    }
};

enum class Tok { End, Ident, String, Number, Op, LParen, RParen };

struct Token {
    Tok kind = Tok::End;
    QString text;
    Op op = Op::Eq;
};

// Recursive descent with one token of lookahead in tok_. Precedence from lowest to highest is or,
// and, not, then a parenthesised expression or a single comparison. It keeps references to the
// text and the field list, so both must outlive parse.
class Parser {
public:
    Parser(const QString &text, const std::vector<const ColumnDef *> &fields,
           const std::vector<Column> *cols)
        : s_(text), fields_(fields), cols_(cols)
    {
        advance();
    }

    std::unique_ptr<FilterExpr::Node> parse()
    {
        auto n = parseOr();
        if (tok_.kind != Tok::End)
            fail(QStringLiteral("nečekaný text \"%1\"").arg(tok_.text));
        return n;
    }

private:
    const QString &s_;
    const std::vector<const ColumnDef *> &fields_;
    const std::vector<Column> *cols_;
    qsizetype pos_ = 0;
    Token tok_;
    static constexpr int kMaxDepth = 200;
    int depth_ = 0;

    [[noreturn]] void fail(const QString &what) const
    {
        throw FilterError(QStringLiteral("Chybný výraz filtru (%1): %2").arg(what, s_));
    }

    bool isKeyword(const char *kw) const
    {
        // Keywords are identifiers compared without regard to case, so AND, And and and are the
        // same.
        return tok_.kind == Tok::Ident && tok_.text.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0;
    }

    void advance()
    {
        while (pos_ < s_.size() && s_[pos_].isSpace())
            ++pos_;
        tok_ = Token();
        if (pos_ >= s_.size())
            return;
        const QChar c = s_[pos_];
        if (c.isLetter() || c == QLatin1Char('_')) {
            const qsizetype start = pos_;
            while (pos_ < s_.size() && (s_[pos_].isLetterOrNumber() || s_[pos_] == QLatin1Char('_')))
                ++pos_;
            tok_ = {Tok::Ident, s_.mid(start, pos_ - start)};
        } else if (c == QLatin1Char('\'')) {
            QString out;
            ++pos_;
            for (;;) {
                if (pos_ >= s_.size())
                    fail(QStringLiteral("neukončený text"));
                // Inside quotes a doubled quote stands for one, the rule filterLiteral follows
                // when quoting; 'a''b' yields a'b.
                if (s_[pos_] == QLatin1Char('\'')) {
                    if (pos_ + 1 < s_.size() && s_[pos_ + 1] == QLatin1Char('\'')) {
                        out += QLatin1Char('\'');
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                out += s_[pos_++];
            }
            tok_ = {Tok::String, out};
        } else if (c.isDigit() || ((c == QLatin1Char('-') || c == QLatin1Char('.')) && pos_ + 1 < s_.size() && s_[pos_ + 1].isDigit())) {
            const qsizetype start = pos_++;
            while (pos_ < s_.size() && (s_[pos_].isDigit() || s_[pos_] == QLatin1Char('.')))
                ++pos_;
            tok_ = {Tok::Number, s_.mid(start, pos_ - start)};
        } else if (c == QLatin1Char('(')) {
            ++pos_;
            tok_ = {Tok::LParen, QStringLiteral("(")};
        } else if (c == QLatin1Char(')')) {
            ++pos_;
            tok_ = {Tok::RParen, QStringLiteral(")")};
        } else {
            // Two-character operators are tried first, so <= is not read as < followed by =.
            const QString two = s_.mid(pos_, 2);
            Token t{Tok::Op, {}};
            if (two == QLatin1String("<>") || two == QLatin1String("!=")) t.op = Op::Ne;
            else if (two == QLatin1String("<=")) t.op = Op::Le;
            else if (two == QLatin1String(">=")) t.op = Op::Ge;
            else if (c == QLatin1Char('=')) t.op = Op::Eq;
            else if (c == QLatin1Char('<')) t.op = Op::Lt;
            else if (c == QLatin1Char('>')) t.op = Op::Gt;
            else fail(QStringLiteral("neznámý znak \"%1\"").arg(c));
            // Only the two-character kinds consume two characters; text keeps what was written,
            // for error messages.
            const bool isTwo = t.op == Op::Ne || t.op == Op::Le || t.op == Op::Ge;
            t.text = isTwo ? two : QString(c);
            pos_ += isTwo ? 2 : 1;
            tok_ = t;
        }
    }

    std::unique_ptr<FilterExpr::Node> parseOr()
    {
        auto left = parseAnd();
        while (isKeyword("or")) {
            advance();
            auto n = std::make_unique<OrNode>();
            n->a = std::move(left);
            n->b = parseAnd();
            left = std::move(n);
        }
        return left;
    }

    std::unique_ptr<FilterExpr::Node> parseAnd()
    {
        auto first = parseNot();
        // A single operand is returned unchanged; only a real chain gets an AllNode.
        if (!isKeyword("and"))
            return first;
        auto all = std::make_unique<AllNode>();
        all->add(std::move(first));
        while (isKeyword("and")) {
            advance();
            all->add(parseNot());
        }
        return all;
    }

    std::unique_ptr<FilterExpr::Node> parseNot()
    {
        // Each level of parentheses or "not" is a level of recursion: bound it
        // well below what the stack holds.
        if (++depth_ > kMaxDepth)
            fail(QStringLiteral("výraz je příliš vnořený"));
        auto n = parseNotLevel();
        --depth_;
        return n;
    }

    std::unique_ptr<FilterExpr::Node> parseNotLevel()
    {
        if (isKeyword("not")) {
            advance();
            auto n = std::make_unique<NotNode>();
            n->a = parseNot();
            return n;
        }
        if (tok_.kind == Tok::LParen) {
            advance();
            auto n = parseOr();
            if (tok_.kind != Tok::RParen)
                fail(QStringLiteral("chybí \")\""));
            advance();
            return n;
        }
        return parseComparison();
    }

    struct Operand {
        int field = -1;       // a field, or
        bool isNull = false;  // null, or a literal text
        QString literal;
    };

    Operand parseOperand()
    {
        Operand o;
        if (tok_.kind == Tok::Ident) {
            // Checked before the field names, so a field named null, true or false is read as the
            // keyword here.
            if (isKeyword("null")) {
                o.isNull = true;
            } else if (isKeyword("true") || isKeyword("false")) {
                o.literal = tok_.text;
            } else {
                // Names are matched with sameFieldName, and the first match wins.
                for (size_t k = 0; k < fields_.size() && o.field < 0; ++k)
                    if (sameFieldName(tok_.text, fields_[k]->name))
                        o.field = int(k);
                if (o.field < 0)
                    fail(QStringLiteral("neznámé pole \"%1\"").arg(tok_.text));
            }
        } else if (tok_.kind == Tok::String || tok_.kind == Tok::Number) {
            // Strings and numbers are both kept as text, and valueTest reads them by the field's
            // type, so 5 and '5' mean the same.
            o.literal = tok_.text;
        } else {
            fail(tok_.kind == Tok::End ? QStringLiteral("neúplný výraz")
                                       : QStringLiteral("nečekaný text \"%1\"").arg(tok_.text));
        }
        advance();
        return o;
    }

    static Op flip(Op op)
    {
        switch (op) {
        case Op::Lt: return Op::Gt;
        case Op::Gt: return Op::Lt;
        case Op::Le: return Op::Ge;
        case Op::Ge: return Op::Le;
        default: return op;
        }
    }

    std::unique_ptr<FilterExpr::Node> parseComparison()
    {
        Operand left = parseOperand();
        if (isKeyword("is")) {
            advance();
            bool negate = false;
            if (isKeyword("not")) {
                negate = true;
                advance();
            }
            if (!isKeyword("null"))
                fail(QStringLiteral("za \"is\" chybí null"));
            advance();
            if (left.field < 0)
                fail(QStringLiteral("\"is null\" patří za název pole"));
            return nullTest(left.field, negate);
        }
        if (tok_.kind != Tok::Op)
            fail(QStringLiteral("chybí porovnání"));
        Op op = tok_.op;
        advance();
        Operand right = parseOperand();
        // A literal on the left moves to the right and the comparison is mirrored: 100 < x becomes
        // x > 100.
        if (left.field < 0 && right.field >= 0) {
            std::swap(left, right);
            op = flip(op);
        }
        // Field against field, or literal against literal, is refused.
        if (left.field < 0 || right.field >= 0)
            fail(QStringLiteral("porovnání potřebuje jedno pole a jednu hodnotu"));
        // = null and <> null mean is null and is not null. Any ordered comparison with null
        // becomes a ConstNode that keeps no row.
        if (right.isNull) {
            if (op == Op::Eq || op == Op::Ne)
                return nullTest(left.field, op == Op::Ne);
            auto n = std::make_unique<ConstNode>();
            return n;
        }
        return valueTest(left.field, op, right.literal);
    }

    std::unique_ptr<FilterExpr::Node> nullTest(int field, bool negate)
    {
        auto n = std::make_unique<IsNullNode>();
        n->cols = cols_;
        n->field = field;
        n->negate = negate;
        return n;
    }

    std::unique_ptr<FilterExpr::Node> valueTest(int field, Op op, const QString &lit)
    {
        const ColumnDef *def = fields_[size_t(field)];
        auto bind = [&](auto n) {
            n->cols = cols_;
            n->field = field;
            return n;
        };
        switch (def->type) {
        case FieldType::Text:
        case FieldType::Memo:
            // Text and memo use the dictionary-code test for = and <>, and a string comparison for
            // the ordered operators.
            if (op == Op::Eq || op == Op::Ne) {
                auto n = bind(std::make_unique<TextEqNode>());
                n->literal = lit.toStdString();
                n->negate = op == Op::Ne;
                return n;
            } else {
                auto n = bind(std::make_unique<TextCmpNode>());
                n->literal = lit.toStdString();
                n->op = op;
                return n;
            }
        case FieldType::Float:
        case FieldType::Int16:
        // Both integer sizes share IntNode, which reads the i column; the literal is parsed as a
        // float either way.
        case FieldType::Int32: {
            const auto v = values::parseFloat(lit);
            if (!v)
                fail(QStringLiteral("\"%1\" není číslo").arg(lit));
            if (def->type == FieldType::Float) {
                auto n = bind(std::make_unique<FloatNode>());
                n->literal = *v;
                n->op = op;
                return n;
            }
            auto n = bind(std::make_unique<IntNode>());
            n->literal = *v;
            n->op = op;
            return n;
        }
        case FieldType::Bool: {
            const auto v = values::parseBool(lit);
            if (!v)
                fail(QStringLiteral("\"%1\" není logická hodnota").arg(lit));
            auto n = bind(std::make_unique<BoolNode>());
            n->literal = *v ? 1 : 0;
            n->op = op;
            return n;
        }
        case FieldType::DateTime: {
            bool hasTime = false;
            const auto v = values::parseDateTime(lit, &hasTime);
            if (!v)
                fail(QStringLiteral("\"%1\" není datum").arg(lit));
            auto n = bind(std::make_unique<DateNode>());
            const int64_t ms = wallclock::fromDateTime(*v);
            n->byDay = !hasTime;
            // With no time in the literal the test is by day: the instant is reduced to its day
            // number, and makeRange widens it back to the span of that day.
            n->literal = hasTime ? ms : wallclock::day(ms);
            n->op = op;
            n->makeRange();
            return n;
        }
        }
        fail(QStringLiteral("nepodporovaný typ pole"));
    }
};

} // namespace

// Quotes a text for use in a filter by doubling each quote; a'b becomes 'a''b'.
QString filterLiteral(const QString &text)
{
    QString t = text;
    t.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

FilterExpr::FilterExpr() = default;
FilterExpr::~FilterExpr() = default;
FilterExpr::FilterExpr(FilterExpr &&) noexcept = default;
FilterExpr &FilterExpr::operator=(FilterExpr &&) noexcept = default;

// A blank text gives an expression with no root, which matches every row; a parse error throws
// FilterError from the Parser.
FilterExpr FilterExpr::compile(const QString &text, const std::vector<const ColumnDef *> &fields,
                               const std::vector<Column> *columns)
{
    FilterExpr e;
    if (text.trimmed().isEmpty())
        return e;
    Parser p(text, fields, columns);
    e.root_ = p.parse();
    return e;
}

bool FilterExpr::matches(uint32_t row) const { return !root_ || root_->eval(row); }

// Without a filter, every row below n whose status is at most maxStatus is kept, in row order.
void FilterExpr::select(uint32_t n, const uint8_t *status, uint8_t maxStatus, std::vector<uint32_t> &out) const
{
    if (root_) {
        root_->scan(n, status, maxStatus, out);
        return;
    }
    out.clear();
    for (uint32_t r = 0; r < n; ++r)
        if (status[r] <= maxStatus)
            out.push_back(r);
}

} // namespace qor
