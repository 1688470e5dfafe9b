#pragma once
// The SQLite library, loaded at run time: one process-wide handle and one
// address per C entry point, looked up by its exported name. A name the
// library does not export stays null; callers check what they need through
// MissingSqliteEntries before the first call.
#include <QString>
#include <QStringList>

// Opaque handles of the library.
struct sqlite3;
struct sqlite3_stmt;

enum TSqliteEntry : int {
    sqeOpen, sqeOpen16, sqeClose, sqeExec, sqeLibversion, sqeErrmsg, sqeErrcode, sqeFree, sqeGetTable,
    sqeFreeTable, sqeComplete, sqeLastInsertRowid, sqeInterrupt, sqeBusyHandler, sqeBusyTimeout, sqeChanges,
    sqeTotalChanges, sqePrepare, sqePrepareV2, sqePrepare16, sqePrepare16V2, sqeColumnCount, sqeColumnName,
    sqeColumnName16, sqeColumnDecltype, sqeColumnDecltype16, sqeStep, sqeDataCount, sqeColumnBlob,
    sqeColumnBytes, sqeColumnBytes16, sqeColumnDouble, sqeColumnInt, sqeColumnText, sqeColumnText16,
    sqeColumnType, sqeColumnInt64, sqeFinalize, sqeReset, sqeBackupInit, sqeBackupStep, sqeBackupFinish,
    sqeBackupRemaining, sqeBackupPagecount, sqeBindBlob, sqeBindText, sqeBindText16, sqeBindDouble, sqeBindInt,
    sqeBindInt64, sqeBindNull, sqeBindParameterIndex, sqeEnableSharedCache, sqeCreateCollation,
    sqeEntryCount
};

// Exported name of an entry point.
const char *SqliteEntryName(TSqliteEntry entry);

// Loads the library once per process: the given file when it is not empty,
// else the system's "libsqlite3.so.0". True when loaded (now or before);
// false with the loader's message in *error otherwise, and nothing resolved.
bool LoadSqliteLibrary(const QString &path = {}, QString *error = nullptr);
bool SqliteLibraryLoaded();
// Address of an entry point; null when the library is not loaded or lacks it.
void *SqliteEntry(TSqliteEntry entry);
// Names among the given entries that are not available.
QStringList MissingSqliteEntries(std::initializer_list<TSqliteEntry> entries);
// Releases the library; entry points become null.
void UnloadSqliteLibrary();

// Typed access: SqliteFn<int (*)(sqlite3 *)>(sqeClose)(db).
template <typename TFn>
TFn SqliteFn(TSqliteEntry entry)
{
    return reinterpret_cast<TFn>(SqliteEntry(entry));
}
