#pragma once
// In-memory INI file: the whole file is read when the object is made and is
// written back only by UpdateFile(). A missing file, or a symbolic link whose
// target does not exist yet, reads as empty; writing creates the link's target. Section and key names match without
// regard to case; key order and unparsable lines are kept as they were.
//
// Several processes of the program share one settings file, so UpdateFile()
// takes an exclusive lock, re-reads the file and applies only the changes
// this object made before writing it atomically (temporary file + rename).
// The lock is a file of the user's private runtime folder (LockFilePath), so
// nothing is left beside the file, which may be one the user chose.
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

// Raised when the file exists but cannot be read (a folder, a pipe, a link
// loop or any other thing that is not a regular file; no access), is locked by
// a writer, or cannot be written back.
class EZMIniFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Raised only when another process holds the file's lock: the one case worth waiting for.
class EZMIniFileBusy : public EZMIniFileError
{
public:
    using EZMIniFileError::EZMIniFileError;
};

// Why a file cannot be what this class writes (text of lines), so that the
// settings it would give are not to be trusted. A hand-edited file with
// other faults (no final line break, lines that are not "key=value", bytes
// that are not UTF-8) is read as it is and is not damaged.
enum class TZMIniDamage {
    None,
    NulBytes,   // a NUL character: what a crash leaves of a file not yet written out
    BinaryData, // many control characters no text holds
    LongLine,   // a line longer than MaxLineLength
};

class TZMIniFile
{
public:
    explicit TZMIniFile(const QString &fileName);
    ~TZMIniFile();
    TZMIniFile(const TZMIniFile &) = delete;
    TZMIniFile &operator=(const TZMIniFile &) = delete;

    QString FileName() const;

    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;
    QStringList ReadSections() const;
    QStringList ReadSection(const QString &section) const; // key names, in file order
    QList<QPair<QString, QString>> ReadSectionValues(const QString &section) const;

    QString ReadString(const QString &section, const QString &key, const QString &defaultValue) const;
    int ReadInteger(const QString &section, const QString &key, int defaultValue) const;
    qint64 ReadInt64(const QString &section, const QString &key, qint64 defaultValue) const;
    bool ReadBool(const QString &section, const QString &key, bool defaultValue) const;
    double ReadFloat(const QString &section, const QString &key, double defaultValue) const;
    // Days since 30 December 1899 (local time); "." and "," both read as the decimal point.
    QDateTime ReadDateTime(const QString &section, const QString &key, const QDateTime &defaultValue) const;

    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int value);
    void WriteInt64(const QString &section, const QString &key, qint64 value);
    void WriteBool(const QString &section, const QString &key, bool value);
    void WriteFloat(const QString &section, const QString &key, double value);
    void WriteDateTime(const QString &section, const QString &key, const QDateTime &value);

    void DeleteKey(const QString &section, const QString &key);
    void EraseSection(const QString &section);

    // Names the format can hold: a key does not start with ";", "#" or "["
    // and holds no "="; a section name holds no "]". Writing any
    // other name raises EZMIniFileError and changes nothing.
    static bool IsValidKeyName(const QString &key);
    static bool IsValidSectionName(const QString &section);

    // The file whose flock() writers of this file hold: in the user's runtime
    // folder, named after the file's real path (a link and its target share
    // it); beside the file only when that folder cannot be made private.
    static QString LockFilePath(const QString &fileName);

    // The damage of the file as it was read; None for a missing file.
    TZMIniDamage Damage() const;
    // The longest line a settings file is expected to hold.
    static constexpr qsizetype MaxLineLength = 1 << 20;

    bool Modified() const; // changes not yet written by UpdateFile()
    // Writes the changes; raises EZMIniFileError when the file cannot be written.
    void UpdateFile();

    // Day-number form of date-times used across the settings files.
    static double DateTimeToDays(const QDateTime &value);
    static QDateTime DaysToDateTime(double days);
    // The text WriteDateTime stores for a date-time.
    static QString DateTimeText(const QDateTime &value);
    // Parses a real number written with "." or "," as the decimal point.
    static bool ParseFloat(const QString &text, double &value);

private:
    struct TData;
    std::unique_ptr<TData> d;
};
