#pragma once
// Small classes over the run-time SQLite binding: a database connection that
// runs statements with their values bound as parameters, and a result set
// read forward. Every failure raises ESQLiteException with the library's
// message and the text of its result code.
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

class ESQLiteException : public std::runtime_error
{
public:
    ESQLiteException(const QString &message, int code = 1);
    QString Message() const { return FMessage; }
    int Code() const { return FCode; }

private:
    QString FMessage;
    int FCode;
};

// English text of an SQLite result code.
QString SqliteResultCodeText(int code);

// A result set read forward: Count rows, one current row.
class TSQLiteTable
{
public:
    int Count() const { return FRows.size(); }
    bool Eof() const { return FRow >= FRows.size(); }
    void Next() { ++FRow; }
    int ColumnCount() const { return FColumns.size(); }
    // Index of a column by name (letter case ignored); -1 when there is none.
    int FieldIndex(const QString &name) const;
    bool FieldIsNull(int column) const;
    QVariant FieldValue(int column) const { return Cell(column); }
    qint64 FieldAsInteger(int column) const;
    QString FieldAsString(int column) const;
    qint64 FieldAsInteger(const QString &name) const { return FieldAsInteger(RequireField(name)); }
    QString FieldAsString(const QString &name) const { return FieldAsString(RequireField(name)); }

private:
    friend class TSQLiteDatabase;
    int RequireField(const QString &name) const;
    const QVariant &Cell(int column) const;
    QStringList FColumns;
    QVector<QVector<QVariant>> FRows;
    int FRow = 0;
};

class TSQLiteDatabase
{
public:
    // Opens (creating) the database file, or an in-memory one for ":memory:".
    // The library must be loaded (LoadSqliteLibrary); without it, or when it
    // lacks an entry point used here, raises ESQLiteException.
    explicit TSQLiteDatabase(const QString &path);
    ~TSQLiteDatabase();
    TSQLiteDatabase(const TSQLiteDatabase &) = delete;
    TSQLiteDatabase &operator=(const TSQLiteDatabase &) = delete;

    // Runs one statement; "?" in its text take the values in order (QString
    // as text, integers as 64-bit integers, a null QVariant as NULL). Text
    // goes in and comes back in the byte form of uPathBytes.h, so a path
    // holding bytes that are not UTF-8 is stored and compared by its bytes.
    void ExecSQL(const QString &sql, const QVariantList &params = {});
    TSQLiteTable GetTable(const QString &sql, const QVariantList &params = {});
    void BeginTransaction();
    void Commit();
    bool IsTransactionOpen() const { return FInTransaction; }
    QString Path() const { return FPath; }

private:
    friend class TSQLiteStatement;
    sqlite3_stmt *Prepare(const QString &sql, const QVariantList &params);
    [[noreturn]] void RaiseError(const QString &what, int code);

    QString FPath;
    sqlite3 *FDB = nullptr;
    bool FInTransaction = false;
    // Prepared statements by their text, reused for the many inserts and
    // updates of a run.
    QHash<QString, sqlite3_stmt *> FStatements;
};

// One statement prepared once and run for many rows, its values bound as
// they stand: for bulk inserts, updates and forward reads, where ExecSQL's
// look-up by text and QVariant values would cost more than the row itself.
// Text is bound and read as bytes (the byte form of uPathBytes.h). Owned by
// the thread that uses its database; failures raise ESQLiteException.
class TSQLiteStatement
{
public:
    TSQLiteStatement(TSQLiteDatabase &db, const char *sql);
    ~TSQLiteStatement();
    TSQLiteStatement(const TSQLiteStatement &) = delete;
    TSQLiteStatement &operator=(const TSQLiteStatement &) = delete;

    // Parameters count from 1; the text is copied at once.
    void Bind(int index, qint64 value);
    void Bind(int index, QByteArrayView text);
    void BindNull(int index);
    // Runs the statement to its end and makes it ready for new values.
    void Run();
    // Steps a read: true while a row is ready; at the end the statement is
    // ready for new values.
    bool NextRow();
    // Columns of the current row, counted from 0; the text lives until the
    // next step.
    qint64 ColumnInt(int column) const;
    QByteArrayView ColumnText(int column) const;

private:
    [[noreturn]] void Raise(int code);
    TSQLiteDatabase &FDB;
    sqlite3_stmt *FStatement = nullptr;
    const char *FSql;
};

// Date text of the duplicate database: "yyyymmddhhnnss", local time, whole seconds.
QString DupDateTimeToStr(const QDateTime &dateTime);
// Raises std::invalid_argument when the text is not 14 digits of a valid moment.
QDateTime StrToDupDateTime(const QString &text);
inline QDateTime DupDbTextToDateTime(const QString &text) { return StrToDupDateTime(text); }
