/*
 * Calls SQLite through function pointers fetched by entry name, so the codes and signatures it
 * needs are declared here by hand. Two paths lead to the library: a connection that caches
 * statements by their SQL text and copies whole results into memory, and a single prepared
 * statement that its caller binds and steps row by row. Failed calls on either path end in the
 * connection's RaiseError, which joins the code's text to the library's own message. Statements
 * must be finalized before their connection closes. The last functions turn dates into fixed-width
 * text and back.
 */
#include "hashdup/uSQLiteTable3.h"

#include "platform/uPathBytes.h"
#include "platform/uSQLiteLibrary.h"

#include <QDateTime>

namespace {

constexpr int SQLITE_OK = 0;
constexpr int SQLITE_ROW = 100;
constexpr int SQLITE_DONE = 101;
constexpr int SQLITE_INTEGER = 1;
constexpr int SQLITE_FLOAT = 2;
constexpr int SQLITE_NULL = 5;
// The library copies bound text at once.
void *const SQLITE_TRANSIENT = reinterpret_cast<void *>(-1);

using TOpen = int (*)(const char *, sqlite3 **);
using TClose = int (*)(sqlite3 *);
using TErrmsg = const char *(*)(sqlite3 *);
using TPrepareV2 = int (*)(sqlite3 *, const char *, int, sqlite3_stmt **, const char **);
using TStep = int (*)(sqlite3_stmt *);
using TFinalize = int (*)(sqlite3_stmt *);
using TReset = int (*)(sqlite3_stmt *);
using TColumnCount = int (*)(sqlite3_stmt *);
using TColumnName = const char *(*)(sqlite3_stmt *, int);
using TColumnType = int (*)(sqlite3_stmt *, int);
using TColumnInt64 = qint64 (*)(sqlite3_stmt *, int);
using TColumnDouble = double (*)(sqlite3_stmt *, int);
using TColumnText = const unsigned char *(*)(sqlite3_stmt *, int);
using TColumnBytes = int (*)(sqlite3_stmt *, int);
using TBindText = int (*)(sqlite3_stmt *, int, const char *, int, void *);
using TBindInt64 = int (*)(sqlite3_stmt *, int, qint64);
using TBindDouble = int (*)(sqlite3_stmt *, int, double);
using TBindNull = int (*)(sqlite3_stmt *, int);

// The constructor of TSQLiteDatabase checks this list before its first call. An entry newly used
// through SqliteFn belongs here too, or its absence from a library would go unnoticed until the
// call itself.
const std::initializer_list<TSqliteEntry> KUsedEntries = {
    sqeOpen, sqeClose, sqeErrmsg, sqePrepareV2, sqeStep, sqeFinalize, sqeReset, sqeColumnCount,
    sqeColumnName, sqeColumnType, sqeColumnInt64, sqeColumnDouble, sqeColumnText, sqeColumnBytes,
    sqeBindText, sqeBindInt64, sqeBindDouble, sqeBindNull};

} // namespace

ESQLiteException::ESQLiteException(const QString &message, int code)
    : std::runtime_error(message.toStdString()), FMessage(message), FCode(code)
{
}

QString SqliteResultCodeText(int code)
{
    // The position in the array is the result code, so the order must not change: code 5 gives
    // "The database file is locked". The table covers 0 to 26; 100 and 101 are handled apart
    // below.
    static const char *const texts[] = {
        "Successful result",
        "SQL error or missing database",
        "An internal logic error in SQLite",
        "Access permission denied",
        "Callback routine requested an abort",
        "The database file is locked",
        "A table in the database is locked",
        "A malloc() failed",
        "Attempt to write a readonly database",
        "Operation terminated by sqlite3_interrupt()",
        "Some kind of disk I/O error occurred",
        "The database disk image is malformed",
        "(Internal Only) Table or record not found",
        "Insertion failed because database is full",
        "Unable to open the database file",
        "Database lock protocol error",
        "Database is empty",
        "The database schema changed",
        "Too much data for one row of a table",
        "Abort due to contraint violation",
        "Data type mismatch",
        "Library used incorrectly",
        "Uses OS features not supported on host",
        "Authorization denied",
        "Auxiliary database format error",
        "2nd parameter to sqlite3_bind out of range",
        "File opened that is not a database file",
    };
    if (code >= 0 && code < int(std::size(texts)))
        return QString::fromLatin1(texts[code]);
    if (code == SQLITE_ROW)
        return QStringLiteral("sqlite3_step() has another row ready");
    if (code == SQLITE_DONE)
        return QStringLiteral("sqlite3_step() has finished executing");
    return QStringLiteral("Unknown SQLite Error Code \"%1\"").arg(code);
}

// --- TSQLiteTable ------------------------------------------------------------

int TSQLiteTable::FieldIndex(const QString &name) const
{
    // A linear scan in which the first match wins when two columns share a name. Loops over many
    // rows do better to look the index up once and pass the number.
    for (int i = 0; i < FColumns.size(); ++i)
        if (FColumns.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TSQLiteTable::RequireField(const QString &name) const
{
    const int index = FieldIndex(name);
    if (index < 0)
        throw ESQLiteException(QStringLiteral("Field not found: %1").arg(name));
    return index;
}

const QVariant &TSQLiteTable::Cell(int column) const
{
    // An empty result is at Eof from the start, so reading any cell of it raises. The -1 of a
    // failed FieldIndex is caught here as well.
    if (Eof() || column < 0 || column >= FColumns.size())
        throw ESQLiteException(QStringLiteral("Field index out of range: %1").arg(column));
    return FRows.at(FRow).at(column);
}

bool TSQLiteTable::FieldIsNull(int column) const { return Cell(column).isNull(); }
// A NULL cell reads as 0 here and as an empty string in FieldAsString; FieldIsNull tells these
// apart from a stored 0 or empty text.
qint64 TSQLiteTable::FieldAsInteger(int column) const { return Cell(column).toLongLong(); }
QString TSQLiteTable::FieldAsString(int column) const { return Cell(column).toString(); }

// --- TSQLiteDatabase ---------------------------------------------------------

TSQLiteDatabase::TSQLiteDatabase(const QString &path) : FPath(path)
{
    // Code 21 is SQLite's misuse code, "Library used incorrectly" in the table above. Both checks
    // must come before the first SqliteFn call, which needs the entries to be present.
    if (!SqliteLibraryLoaded())
        throw ESQLiteException(QStringLiteral("The SQLite library is not loaded"), 21);
    const QStringList missing = MissingSqliteEntries(KUsedEntries);
    if (!missing.isEmpty())
        throw ESQLiteException(QStringLiteral("The SQLite library lacks: %1").arg(missing.join(QStringLiteral(", "))), 21);
    const int rc = SqliteFn<TOpen>(sqeOpen)(path.toUtf8().constData(), &FDB);
    if (rc != SQLITE_OK) {
        // SQLite usually hands out a connection even when opening fails. Its message has to be
        // read before the close, and the close has to happen here, because a constructor that
        // throws never gets its destructor run.
        const QString message = FDB ? QString::fromUtf8(SqliteFn<TErrmsg>(sqeErrmsg)(FDB)) : QString();
        if (FDB)
            SqliteFn<TClose>(sqeClose)(FDB);
        FDB = nullptr;
        throw ESQLiteException(QStringLiteral("Failed to open database \"%1\": %2 (%3)")
                                   .arg(path, SqliteResultCodeText(rc), message),
                               rc);
    }
}

TSQLiteDatabase::~TSQLiteDatabase()
{
    // sqlite3_close refuses to close a connection that still has unfinalized statements, so the
    // cache goes first. TSQLiteStatement objects finalize their own statements and must therefore
    // be destroyed before this object. A transaction still open at the close is rolled back.
    const auto finalize = SqliteFn<TFinalize>(sqeFinalize);
    for (sqlite3_stmt *statement : std::as_const(FStatements))
        finalize(statement);
    FStatements.clear();
    if (FDB)
        SqliteFn<TClose>(sqeClose)(FDB);
}

void TSQLiteDatabase::RaiseError(const QString &what, int code)
{
    // The message belongs to the latest failed call on the connection, so it is fetched before
    // anything else can run on it.
    const QString message = QString::fromUtf8(SqliteFn<TErrmsg>(sqeErrmsg)(FDB));
    throw ESQLiteException(QStringLiteral("%1.\nError [%2]: %3.\n\"%4\": %5")
                               .arg(what).arg(code).arg(SqliteResultCodeText(code), what, message),
                           code);
}

sqlite3_stmt *TSQLiteDatabase::Prepare(const QString &sql, const QVariantList &params)
{
    // The exact SQL text is the cache key, so values belong in params: text with values written
    // into it would add a new statement for each value, kept until the connection closes.
    sqlite3_stmt *statement = FStatements.value(sql);
    if (!statement) {
        const QByteArray text = sql.toUtf8();
        const int rc = SqliteFn<TPrepareV2>(sqePrepareV2)(FDB, text.constData(), int(text.size()), &statement, nullptr);
        // Text that is empty or holds just a comment compiles to no statement while still
        // returning SQLITE_OK, hence the second test. A failed statement is never cached.
        if (rc != SQLITE_OK || !statement)
            RaiseError(QStringLiteral("Error executing SQL: ") + sql, rc);
        FStatements.insert(sql, statement);
    } else {
        // A statement that has been stepped must be reset before it takes new values. Resetting
        // keeps the earlier bindings, so each call has to supply the full list of values.
        SqliteFn<TReset>(sqeReset)(statement);
    }
    for (int i = 0; i < params.size(); ++i) {
        const QVariant &value = params.at(i);
        int rc;
        // List positions count from 0 and SQLite parameters from 1, hence i + 1. Types other than
        // null, QString and double fall to the last branch and go through toLongLong, so true is
        // stored as 1.
        if (value.isNull()) {
            rc = SqliteFn<TBindNull>(sqeBindNull)(statement, i + 1);
        } else if (value.typeId() == QMetaType::QString) {
            // Paths are stored as the system's bytes: a name that is not
            // UTF-8 stays distinct from its look-alikes ("caf\xE9" vs "caf?").
            const QByteArray text = ZMPathToBytes(value.toString());
            rc = SqliteFn<TBindText>(sqeBindText)(statement, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        } else if (value.typeId() == QMetaType::Double) {
            rc = SqliteFn<TBindDouble>(sqeBindDouble)(statement, i + 1, value.toDouble());
        } else {
            rc = SqliteFn<TBindInt64>(sqeBindInt64)(statement, i + 1, value.toLongLong());
        }
        if (rc != SQLITE_OK)
            RaiseError(QStringLiteral("Error binding a value of: ") + sql, rc);
    }
    return statement;
}

void TSQLiteDatabase::ExecSQL(const QString &sql, const QVariantList &params)
{
    sqlite3_stmt *statement = Prepare(sql, params);
    int rc;
    // Rows that the statement yields are stepped over and dropped; the loop ends on SQLITE_DONE or
    // on an error.
    while ((rc = SqliteFn<TStep>(sqeStep)(statement)) == SQLITE_ROW) {
    }
    // Resetting before the error check releases the statement's locks on both outcomes and leaves
    // the cached statement ready for its next use.
    SqliteFn<TReset>(sqeReset)(statement);
    if (rc != SQLITE_DONE)
        RaiseError(QStringLiteral("Error executing SQL: ") + sql, rc);
}

TSQLiteTable TSQLiteDatabase::GetTable(const QString &sql, const QVariantList &params)
{
    sqlite3_stmt *statement = Prepare(sql, params);
    TSQLiteTable table;
    const int columns = SqliteFn<TColumnCount>(sqeColumnCount)(statement);
    for (int i = 0; i < columns; ++i)
        table.FColumns << QString::fromUtf8(SqliteFn<TColumnName>(sqeColumnName)(statement, i));
    const auto step = SqliteFn<TStep>(sqeStep);
    const auto columnType = SqliteFn<TColumnType>(sqeColumnType);
    int rc;
    // All rows are copied before returning, so the table stays usable after the statement is
    // reset, run again or finalized. The cost is memory for the whole result.
    while ((rc = step(statement)) == SQLITE_ROW) {
        QVector<QVariant> row(columns);
        for (int i = 0; i < columns; ++i) {
            switch (columnType(statement, i)) {
            // The type is asked per cell, since SQLite lets one column hold different types in
            // different rows. A NULL leaves the default QVariant in place, which is what
            // FieldIsNull tests for.
            case SQLITE_NULL:
                break;
            case SQLITE_INTEGER:
                row[i] = SqliteFn<TColumnInt64>(sqeColumnInt64)(statement, i);
                break;
            case SQLITE_FLOAT:
                row[i] = SqliteFn<TColumnDouble>(sqeColumnDouble)(statement, i);
                break;
            default: {
                // Text and blobs both land here. The text is fetched before its byte count because
                // the fetch may convert the value, and the count must describe the converted form.
                // QByteArray copies the bytes, which the library keeps no longer than the next
                // step.
                const auto *text = reinterpret_cast<const char *>(SqliteFn<TColumnText>(sqeColumnText)(statement, i));
                row[i] = ZMPathFromBytes(QByteArray(text, SqliteFn<TColumnBytes>(sqeColumnBytes)(statement, i)));
            }
            }
        }
        table.FRows.append(std::move(row));
    }
    SqliteFn<TReset>(sqeReset)(statement);
    if (rc != SQLITE_DONE)
        RaiseError(QStringLiteral("Error executing SQL: ") + sql, rc);
    return table;
}

void TSQLiteDatabase::BeginTransaction()
{
    // Calls do not nest: a second BeginTransaction does nothing, and the first Commit ends the
    // whole transaction.
    if (FInTransaction)
        return;
    ExecSQL(QStringLiteral("BEGIN TRANSACTION;"));
    // Set after the statement has succeeded, so a BEGIN that raises leaves the flag false. In the
    // same way a COMMIT that raises leaves it true, and Commit can be tried again.
    FInTransaction = true;
}

void TSQLiteDatabase::Commit()
{
    if (!FInTransaction)
        return;
    ExecSQL(QStringLiteral("COMMIT;"));
    FInTransaction = false;
}

// --- TSQLiteStatement ---------------------------------------------------------

TSQLiteStatement::TSQLiteStatement(TSQLiteDatabase &db, const char *sql) : FDB(db), FSql(sql)
{
    // The statement bypasses the connection's cache and belongs to this object. FSql keeps the
    // pointer and not a copy, so the SQL text must outlive the object; a string literal does.
    const int rc = SqliteFn<TPrepareV2>(sqePrepareV2)(FDB.FDB, sql, -1, &FStatement, nullptr);
    if (rc != SQLITE_OK || !FStatement)
        Raise(rc);
}

TSQLiteStatement::~TSQLiteStatement() { SqliteFn<TFinalize>(sqeFinalize)(FStatement); }

void TSQLiteStatement::Raise(int code)
{
    // FStatement is null when the constructor failed to prepare it. Otherwise the reset lets the
    // object be bound and run again after the exception.
    if (FStatement)
        SqliteFn<TReset>(sqeReset)(FStatement);
    FDB.RaiseError(QStringLiteral("Error executing SQL: ") + QString::fromUtf8(FSql), code);
}

void TSQLiteStatement::Bind(int index, qint64 value)
{
    // SQLite refuses to bind while a read is under way, so rows must be read to the end first.
    // Values stay bound after a run until they are replaced.
    if (const int rc = SqliteFn<TBindInt64>(sqeBindInt64)(FStatement, index, value); rc != SQLITE_OK)
        Raise(rc);
}

void TSQLiteStatement::Bind(int index, QByteArrayView text)
{
    // A null view would bind NULL: an empty text stays a text.
    const char *data = text.data() ? text.data() : "";
    if (const int rc = SqliteFn<TBindText>(sqeBindText)(FStatement, index, data, int(text.size()), SQLITE_TRANSIENT);
        rc != SQLITE_OK)
        Raise(rc);
}

void TSQLiteStatement::BindNull(int index)
{
    if (const int rc = SqliteFn<TBindNull>(sqeBindNull)(FStatement, index); rc != SQLITE_OK)
        Raise(rc);
}

void TSQLiteStatement::Run()
{
    while (NextRow()) {
    }
}

bool TSQLiteStatement::NextRow()
{
    const int rc = SqliteFn<TStep>(sqeStep)(FStatement);
    if (rc == SQLITE_ROW)
        return true;
    // Reset at the end as well as on failure, which is what allows binding again. Calling NextRow
    // once more after false starts the statement over from its first row.
    SqliteFn<TReset>(sqeReset)(FStatement);
    if (rc != SQLITE_DONE)
        Raise(rc);
    return false;
}

qint64 TSQLiteStatement::ColumnInt(int column) const
{
    return SqliteFn<TColumnInt64>(sqeColumnInt64)(FStatement, column);
}

QByteArrayView TSQLiteStatement::ColumnText(int column) const
{
    // The view points into the library's memory without a copy. A NULL column gives a null pointer
    // with length 0, while ColumnInt gives 0 for it.
    const auto *text = reinterpret_cast<const char *>(SqliteFn<TColumnText>(sqeColumnText)(FStatement, column));
    return {text, SqliteFn<TColumnBytes>(sqeColumnBytes)(FStatement, column)};
}

// --- Date text ----------------------------------------------------------------

QString DupDateTimeToStr(const QDateTime &dateTime)
{
    // Values in another time zone are converted first. 5 March 2024, 07:08:09 local time, becomes
    // "20240305070809"; "MM" is the month and "mm" the minutes.
    return dateTime.toLocalTime().toString(QStringLiteral("yyyyMMddHHmmss"));
}

QDateTime StrToDupDateTime(const QString &text)
{
    if (text.size() != 14)
        throw std::invalid_argument(
            QStringLiteral("Invalid date format (%1). Expected yyyymmddhhnnss.").arg(text).toStdString());
    bool ok = true;
    // Reads one number and lets any failure stick in ok. The sign test is needed because toInt
    // accepts "+5", which would otherwise pass as day 5 in "202403+5070809".
    auto part = [&](int from, int length) {
        bool partOk = false;
        const int value = text.mid(from, length).toInt(&partOk);
        ok = ok && partOk && !text.mid(from, length).contains(QLatin1Char('-')) && !text.mid(from, length).contains(QLatin1Char('+'));
        return value;
    };
    const QDate date(part(0, 4), part(4, 2), part(6, 2));
    const QTime time(part(8, 2), part(10, 2), part(12, 2));
    // Tested after both values are built, since the calls to part set ok. A date such as 20230229
    // parses as numbers and is refused by isValid.
    if (!ok || !date.isValid() || !time.isValid())
        throw std::invalid_argument(QStringLiteral("'%1' is not a valid date and time").arg(text).toStdString());
    return QDateTime(date, time, Qt::LocalTime);
}
