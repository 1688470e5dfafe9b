/*
 * Opens the SQLite shared library with dlopen and fills a table of addresses, one slot per
 * TSqliteEntry, from which SqliteEntry answers. Loading and unloading run under one mutex, while
 * lookups read the atomic slots without it. A lookup gives null before the load and after the
 * unload; an address fetched earlier must not be called once the library is released.
 */
#include "platform/uSQLiteLibrary.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace {

// The order must match TSqliteEntry, whose values index both this table and Entries: sqeClose is 2
// and picks "sqlite3_close". A name out of place would hand callers another function's address
// under the wrong type.
const char *const KEntryNames[sqeEntryCount] = {
    "sqlite3_open", "sqlite3_open16", "sqlite3_close", "sqlite3_exec", "sqlite3_libversion", "sqlite3_errmsg",
    "sqlite3_errcode", "sqlite3_free", "sqlite3_get_table", "sqlite3_free_table", "sqlite3_complete",
    "sqlite3_last_insert_rowid", "sqlite3_interrupt", "sqlite3_busy_handler", "sqlite3_busy_timeout",
    "sqlite3_changes", "sqlite3_total_changes", "sqlite3_prepare", "sqlite3_prepare_v2", "sqlite3_prepare16",
    "sqlite3_prepare16_v2", "sqlite3_column_count", "sqlite3_column_name", "sqlite3_column_name16",
    "sqlite3_column_decltype", "sqlite3_column_decltype16", "sqlite3_step", "sqlite3_data_count",
    "sqlite3_column_blob", "sqlite3_column_bytes", "sqlite3_column_bytes16", "sqlite3_column_double",
    "sqlite3_column_int", "sqlite3_column_text", "sqlite3_column_text16", "sqlite3_column_type",
    "sqlite3_column_int64", "sqlite3_finalize", "sqlite3_reset", "sqlite3_backup_init", "sqlite3_backup_step",
    "sqlite3_backup_finish", "sqlite3_backup_remaining", "sqlite3_backup_pagecount", "sqlite3_bind_blob",
    "sqlite3_bind_text", "sqlite3_bind_text16", "sqlite3_bind_double", "sqlite3_bind_int", "sqlite3_bind_int64",
    "sqlite3_bind_null", "sqlite3_bind_parameter_index", "sqlite3_enable_shared_cache",
    "sqlite3_create_collation",
};

std::mutex LibraryLock;
void *LibraryHandle = nullptr;
// Read without the lock by every call; written only under it.
std::atomic<void *> Entries[sqeEntryCount];

} // namespace

const char *SqliteEntryName(TSqliteEntry entry)
{
    return entry >= 0 && entry < sqeEntryCount ? KEntryNames[entry] : "";
}

bool LoadSqliteLibrary(const QString &path, QString *error)
{
    std::lock_guard lock(LibraryLock);
    // A later call keeps the library already loaded, even when it names another path.
    if (LibraryHandle)
        return true;
    const QByteArray file = path.isEmpty() ? QByteArrayLiteral("libsqlite3.so.0") : path.toLocal8Bit();
    // RTLD_NOW makes unresolved function symbols fail here instead of at a first call; RTLD_LOCAL
    // keeps the library's symbols from resolving those of libraries loaded later.
    void *handle = dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (error)
            *error = QString::fromLocal8Bit(dlerror());
        return false;
    }
    // A name that is not found leaves its slot null and does not fail the load.
    for (int i = 0; i < sqeEntryCount; ++i)
        Entries[i] = dlsym(handle, KEntryNames[i]);
    LibraryHandle = handle;
    return true;
}

bool SqliteLibraryLoaded()
{
    std::lock_guard lock(LibraryLock);
    return LibraryHandle != nullptr;
}

void *SqliteEntry(TSqliteEntry entry)
{
    return entry >= 0 && entry < sqeEntryCount ? Entries[entry].load() : nullptr;
}

QStringList MissingSqliteEntries(std::initializer_list<TSqliteEntry> entries)
{
    QStringList missing;
    for (const TSqliteEntry entry : entries)
        if (!SqliteEntry(entry))
            missing << QString::fromLatin1(SqliteEntryName(entry));
    return missing;
}

void UnloadSqliteLibrary()
{
    std::lock_guard lock(LibraryLock);
    // Cleared before dlclose, so a lookup made from then on gets null and not an address in an
    // unmapped library.
    for (auto &entry : Entries)
        entry = nullptr;
    if (LibraryHandle)
        dlclose(LibraryHandle);
    LibraryHandle = nullptr;
}
