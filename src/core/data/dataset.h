#pragma once
// The client dataset: one table (or query) held in memory with a cursor, a
// filter, named indexes, bookmarks and a list of pending changes that is
// written back to the server on request.

#include "data/amount.h"
#include "data/connection.h"
#include "data/catalogue.h"
#include "data/errors.h"
#include "data/filterexpr.h"
#include "data/hook.h"
#include "data/storage.h"

#include <QObject>
#include <QVariant>
#include <functional>
#include <span>
#include <unordered_map>

namespace qor {

enum class DatasetState { Inactive, Browse, Edit, Insert };
// Answer of an edit, post or delete error handler.
enum class ErrorAction { Fail, Abort, Retry };
// Answer of the reconcile handler: keep the refused change pending and go on,
// stop, or send the same change again now.
enum class ReconcileAction { KeepPending, Abort, Retry };
enum class ChangeKind { Insert, Update, Delete };
// Why the server did not take a change.
enum class ReconcileReason {
    Conflict,      // the row is not on the server as last read: another user changed or deleted it
    Busy,          // the database is locked by another program for now; the write-back stops unless retried
    ReadOnly,      // the database or table may not be written; the write-back stops
    NotPermitted,  // the user's rights on the server refuse this row (row-level security); the others are tried
    ServerError,   // the server refused the change for another reason
};

struct IndexOptions {
    bool descending = false;
    bool caseInsensitive = false;
};

struct ReconcileInfo {
    QString message;      // the server's text, or why the row was not found
    ChangeKind kind;
    qint64 bookmark;      // the refused row
    ReconcileReason reason = ReconcileReason::Conflict;
};

// What a check run inside a change's transaction sees: the statement has run and
// affected its row, COMMIT has not been sent. before: the values as read (none for an
// insert); after: the values sent (none for a delete); by field index; key: the row's
// key on the server (an insert's new one).
struct CommitCheck {
    ChangeKind kind;
    const std::vector<QVariant> *before;
    const std::vector<QVariant> *after;
    Connection &conn;
    qint64 key = 0;
};

struct ApplyResult {
    int applied = 0;
    int refused = 0;
    bool stopped = false;          // the reconcile handler or the error limit ended it
    bool connectionLost = false;   // the server could not be reached; nothing was lost
    QString lastError;
    bool ok() const { return refused == 0 && !connectionLost; }
};

class ClientDataset : public QObject {
    Q_OBJECT
public:
    using Bookmark = qint64;
    static constexpr Bookmark kNoBookmark = -1;
    static constexpr int kNoLimit = -1;   // applyUpdates: try every change

    explicit ClientDataset(TableDef def, QObject *parent = nullptr);
    ~ClientDataset() override;

    const TableDef &def() const { return def_; }
    QString name() const { return def_.dataset; }

    // --- opening -------------------------------------------------------------
    // Runs the statement (values bound to '?') and loads every row. Throws
    // DatasetError with the server's text. Changes are later written to
    // updateTable(), by default the catalogue's table.
    void open(Connection &conn, const QString &sql, const QVariantList &params = {});
    void open(Connection &conn) { open(conn, def_.selectAll()); }
    void close();
    bool isActive() const { return state_ != DatasetState::Inactive; }
    QString statement() const { return sql_; }
    void setUpdateTable(const QString &table) { updateTable_ = table; }
    QString updateTable() const { return updateTable_; }
    // Re-reads from the server; pending changes are kept and laid over the new rows.
    void refresh();
    // Drops every row from memory without recording deletions.
    void emptyDataSet();

    // --- fields --------------------------------------------------------------
    int fieldCount() const { return int(def_.fields.size()); }
    int fieldIndex(const QString &name) const { return def_.fieldIndex(name); }
    int field(const QString &name) const;   // throws DatasetError when unknown
    int field(const FieldId &f) const;      // throws DatasetError when the table has no such field
    const ColumnDef &fieldDef(int f) const { return *def_.fields[size_t(f)]; }
    // Visibility flag of each field (all visible at start); exports write the visible ones.
    bool fieldVisible(int f) const { return fieldVisible_[size_t(f)]; }
    void setFieldVisible(int f, bool on) { fieldVisible_[size_t(f)] = on; }

    // --- cursor --------------------------------------------------------------
    DatasetState state() const { return state_; }
    int recordCount() const { return int(view_.size()); }
    bool isEmpty() const { return view_.empty(); }
    int recNo() const { return pos_; }    // position in the list, -1 when empty
    bool bof() const { return bof_; }
    bool eof() const { return eof_; }
    void first();
    void last();
    void next();
    void prior();
    void moveBy(int n);
    void setRecNo(int pos);

    // --- values of the current record (the edit buffer while editing) ---------
    bool isNull(int f) const;
    QVariant value(int f) const;   // QString, double, int, bool, QDateTime; null QVariant when empty
    QString text(int f) const;     // the field's text form
    double asFloat(int f) const;   // empty is 0
    int asInt(int f) const;
    bool asBool(int f) const;
    QDateTime asDateTime(int f) const;
    void setValue(int f, const QVariant &v);   // converts; texts are cut to the field's length
    void setText(int f, const QString &text);  // throws ConversionError; empty text clears
    void clear(int f);
    bool isNull(const QString &n) const { return isNull(field(n)); }
    QVariant value(const QString &n) const { return value(field(n)); }
    QString text(const QString &n) const { return text(field(n)); }
    double asFloat(const QString &n) const { return asFloat(field(n)); }
    bool asBool(const QString &n) const { return asBool(field(n)); }
    void setValue(const QString &n, const QVariant &v) { setValue(field(n), v); }
    void setText(const QString &n, const QString &t) { setText(field(n), t); }
    bool isNull(const FieldId &f) const { return isNull(field(f)); }
    QVariant value(const FieldId &f) const { return value(field(f)); }
    QString text(const FieldId &f) const { return text(field(f)); }
    double asFloat(const FieldId &f) const { return asFloat(field(f)); }
    int asInt(const FieldId &f) const { return asInt(field(f)); }
    bool asBool(const FieldId &f) const { return asBool(field(f)); }
    QDateTime asDateTime(const FieldId &f) const { return asDateTime(field(f)); }
    void setValue(const FieldId &f, const QVariant &v) { setValue(field(f), v); }
    void setText(const FieldId &f, const QString &t) { setText(field(f), t); }
    void clear(const FieldId &f) { clear(field(f)); }
    // Values of any listed row without moving the cursor (grids, passes).
    QVariant valueAt(int pos, int f) const;
    QString textAt(int pos, int f) const;
    bool isNullAt(int pos, int f) const;
    // The key (Id / ID) of the current row; null when the row is not yet on the server.
    QVariant key() const;
    // The key of a listed row; null when the row is not yet on the server.
    QVariant keyAt(int pos) const;
    // Position in the list of the row with this key, -1 when it is not listed.
    int positionOfKey(qint64 key) const;

    // --- editing -------------------------------------------------------------
    void edit();
    void insert();
    void append();
    void post();
    void cancel();
    void deleteRecord();

    // --- filter and order ----------------------------------------------------
    void setFilter(const QString &expr);   // throws FilterError; applies at once when filtered
    QString filter() const { return filterText_; }
    void setFiltered(bool on);             // moves to the first record
    bool filtered() const { return filtered_; }
    void addIndex(const QString &name, const QString &fields, IndexOptions options = {});
    void addIndex(const QString &name, const std::vector<FieldId> &fields, IndexOptions options = {});
    void setIndexName(const QString &name);   // empty: the order the server returned
    QString indexName() const { return activeIndex_ < 0 ? QString() : indexes_[size_t(activeIndex_)].name; }
    QStringList indexNames() const;

    // --- bookmarks and bound views -------------------------------------------
    Bookmark bookmark() const;
    bool bookmarkValid(Bookmark b) const;
    bool gotoBookmark(Bookmark b);   // false when the row is not in the list
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return disabled_ > 0; }

    // --- pending changes -----------------------------------------------------
    int changeCount() const;
    bool hasPendingChanges() const { return changeCount() > 0; }
    // Sends the pending changes, each in its own transaction. maxErrors 0 stops
    // at the first refused change, kNoLimit tries all; a busy or read-only
    // database stops it at once. A change whose COMMIT got no answer is looked
    // up on the server before it is sent again.
    ApplyResult applyUpdates(int maxErrors);
    void cancelUpdates();

    // --- fast passes ---------------------------------------------------------
    // Exact sum of a float field over the listed rows, each value read as its
    // 15-digit decimal; empty values left out.
    Amount sum(int f) const;
    // The sums of several float fields, read side by side in as few passes as they allow.
    std::vector<Amount> sums(std::span<const int> fields) const;
    // Physical rows of the list in order (for passes that must not move the cursor).
    const std::vector<uint32_t> &viewRows() const { return view_; }
    const Column &column(int f) const { return cols_[size_t(f)]; }
    size_t memoryBytes() const;

    // --- handlers ------------------------------------------------------------
    // Who owns what: the Session owns the connection and every dataset and
    // outlives the windows. The rules that handle a dataset's events (the deal
    // lifecycle, the pick lists' write-back) belong to the window that made
    // them; each keeps the HookConnection of every handler it installs as a
    // member, so a rule that ends takes its handlers with it and the session's
    // datasets never call into a closed window. A handler may throw, or answer
    // an error event with Retry or Abort.
    Hook<void()> beforeInsert, afterInsert, beforeEdit, beforePost, afterPost,
        beforeDelete, afterDelete, afterScroll, beforeRefresh, afterRefresh, afterOpen;
    Hook<ErrorAction(const DatasetError &)> onEditError, onPostError, onDeleteError;
    Hook<ReconcileAction(const ReconcileInfo &)> onReconcileError;
    // Asked before each COMMIT of the write-back: a non-empty answer refuses the change
    // (rolled back, handed to the reconcile handler with that text); a failed statement
    // of the check sets *error and counts as the server's refusal or loss.
    Hook<QString(const CommitCheck &, QSqlError *error)> beforeCommit;
    // Writes what goes with a change into its transaction (the change history), once
    // beforeCommit let it pass. False, with the server's *error, rolls the change back
    // as a failed statement of its own.
    Hook<bool(const CommitCheck &, QSqlError *error)> writeAlong;

signals:
    // For bound views; not emitted while the controls are disabled.
    void dataReset();
    void currentChanged(int pos);

private:
    enum RowStatus : uint8_t { Unchanged, Modified, Inserted, Deleted, Dead };
    struct IndexDef {
        QString name;
        std::vector<int> fields;   // field index, or -1 for the key
        IndexOptions options;
        mutable std::vector<uint32_t> sorted;   // the list in this order when it was last built
        mutable uint64_t sortedGen = ~uint64_t(0);
    };

    Amount sumWide(const Column &c) const;

    TableDef def_;
    Connection *conn_ = nullptr;
    QString sql_;
    QVariantList params_;
    QString updateTable_;
    DatasetState state_ = DatasetState::Inactive;

    std::vector<Column> cols_;
    std::vector<bool> loaded_;           // fields the statement returned; only these are written
    std::vector<size_t> unloaded_;       // the others, which every loaded row leaves empty
    std::vector<bool> fieldVisible_;
    mutable std::vector<const std::vector<uint32_t> *> rankPtrs_;
    std::vector<int64_t> keys_;          // key per row; kNoKey until the server gave one
    std::vector<uint8_t> status_;
    std::unordered_map<uint32_t, std::vector<QVariant>> originals_;
    // Per changed row, the fields its posts set; without an entry any field may differ from its original.
    std::unordered_map<uint32_t, std::vector<bool>> setFields_;
    std::vector<uint32_t> changeOrder_;

    std::vector<uint32_t> view_;
    uint64_t viewGen_ = 0;   // changes whenever the rows, their values or the filter change
    int pos_ = -1;
    bool bof_ = true, eof_ = true;

    std::vector<QVariant> buffer_;
    std::vector<bool> bufferSet_;   // the fields of an edited row given a value since edit()
    int64_t editRow_ = -1;

    QString filterText_;
    FilterExpr filterExpr_;
    bool filtered_ = false;
    std::vector<IndexDef> indexes_;
    int activeIndex_ = -1;
    int disabled_ = 0;
    bool changedWhileDisabled_ = false;

    static constexpr int64_t kNoKey = std::numeric_limits<int64_t>::min();

    void addIndex(IndexDef idx);
    void load(Connection &conn, const QString &sql, const QVariantList &params);
    void loadSqlite(Connection &conn, const QString &sql, const QVariantList &params);
    void loadPostgres(Connection &conn, const QString &sql, const QVariantList &params);
    void loadGeneric(Connection &conn, const QString &sql, const QVariantList &params);
    std::vector<int> mapResult(const QStringList &names);   // result column -> field, -1 key, -2 none
    void beginRow();
    void resetStorage();
    void requireActive() const;
    void requireBrowse(const char *what);
    void setStored(uint32_t row, int f, const QVariant &v);
    QVariant stored(uint32_t row, int f) const;
    std::vector<QVariant> storedRow(uint32_t row) const;   // every field's value, in field order
    QString storedText(uint32_t row, int f) const;
    QVariant convert(int f, const QVariant &v) const;
    uint32_t currentRow() const { return view_[size_t(pos_)]; }
    bool visible(uint32_t row) const;
    bool lessInIndex(uint32_t a, uint32_t b) const;
    void prepareIndexRanks() const;
    void rebuildView();
    void sortView();
    uint64_t orderKey(int f, uint32_t row) const;
    mutable int sortField_ = 0;
    // Moves the row to its place in the list (hint: where it may be now); its position, -1 when not listed.
    int placeRow(uint32_t row, int hint = -1);
    void removeFromView(uint32_t row);
    void setPos(int pos, bool scroll = true);
    void notifyReset();
    void scrolled();
    void markChanged(uint32_t row, uint8_t newStatus);
    template <typename F> void withRetry(const Hook<ErrorAction(const DatasetError &)> &handler, F &&op);

    // write-back
    struct WriteAttempt;
    // A change whose COMMIT got no answer: the values sent and the key an insert was given.
    struct InDoubt {
        int64_t key;
        std::vector<QVariant> sent;
    };
    std::unordered_map<uint32_t, InDoubt> inDoubt_;
    WriteAttempt applyOne(uint32_t row);
    WriteAttempt settleInDoubt(uint32_t row, bool *settled);
    // withText false: only the values are collected, the text is left empty.
    QString matchRow(int64_t key, const std::vector<QVariant> &values, bool skipEmpty, QVariantList *binds,
                     bool withText = true) const;
    std::unordered_map<std::string, QString> writeStatements_;   // by shape (see applyOne), built once
    void markApplied(uint32_t row, int64_t newKey);
    std::vector<const ColumnDef *> compareColumns() const;
};

} // namespace qor
