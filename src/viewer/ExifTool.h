#pragma once
// The process-wide metadata reader: one exiftool kept running in its
// stay-open mode, asked for one file at a time over a pair of pipes. Its
// answer (JSON, grouped by category) is kept per group, each tag as its
// fields, for the info pane, the picture rotation and the media engines.
//
// Requests run on the calling thread (GetExifInfo waits, GetExifInfoAsync
// is answered from the event loop) and are bounded in time: an
// answer that does not end within AnswerTimeoutMs fails the request and the
// exiftool is started afresh for the next one. Each request carries its own
// number and is read up to its own "{readyN}" line, so an answer left over
// from an earlier request is never taken for the current one.
//
// Sharing: the main instance may own the exiftool and hand its pipe ends to
// viewer processes it starts (PipeFdsForChild); those take it through
// SetProcessFromOutside and the two pipe setters. Every process using one
// exiftool takes turns through a lock file named after the exiftool's process
// id in the private channel folder. When the shared exiftool is gone, or fails
// to answer, the viewer starts one of its own.
//
// Plain text: a *.txt file is answered here, without exiftool, once its
// words in the request's language are known (uTextInfo.h): the first request
// for such a file in a language asks exiftool for a few sample files first
// and keeps its words when the answer made here for them is exiftool's.
// Other text (another name, or while the words are unknown) is still asked
// of exiftool; as exiftool counts a text file's lines and words by reading
// it whole, in perl, which for a mebibyte costs about as much as starting
// it, a text over 64 KiB is asked for with -fast (exiftool reads its first
// 64 KiB) and the counts are made here by exiftool's rules (uTextCounts.h),
// so the answer is the one exiftool gives without -fast. An answer that is
// not what was expected (exiftool took the file for another type, the file
// changed) is asked for again whole.
//
// Threads: one thread at a time, and the thread that started exiftool must
// outlive it (it is killed when that thread ends).
#include "platform/uHelperPipes.h"
#include "viewer/uTextCounts.h"

#include <QByteArray>

#include <QHash>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

enum TETGroupCategories {
    CatAudio = 0,
    CatAuthor,
    CatCamera,
    CatDevice,
    CatDocument,
    CatExifTool,
    CatImage,
    CatLocation,
    CatOther,
    CatPreview,
    CatPrinting,
    CatTime,
    CatUnknown,
    CatVideo,
};
using TETGroupCategoriesArray = QList<TETGroupCategories>;
inline constexpr int ETGroupCount = CatVideo + 1;

// The category of a group name of exiftool's answer (compared exactly); -1 for none.
int ETCategoryOfGroup(const QString &groupName);
QString ETGroupName(TETGroupCategories category);

// One tag of an answer. Control characters (backspace, form feed, line feed,
// carriage return, tab) are kept as the escapes "\b", "\f", "\n", "\r", "\t".
struct TDescValNum
{
    QString InternalName;
    QString Description;
    QString Value;
    QString NumericValue;
    bool Exists = false;
    bool HasNumericValue = false;
};

// The groups (per category) of the object at index of an answer that must
// be a JSON array of count objects, tags as the client reads them; none for
// another shape.
std::optional<QList<QList<TDescValNum>>> ETParseAnswerObject(const QByteArray &answer, int index, int count);

struct TZMTextWords;
struct TZMTextInfo;
struct TZMTextSample;

class TExifToolStayOpen
{
public:
    TExifToolStayOpen();
    ~TExifToolStayOpen();
    TExifToolStayOpen(const TExifToolStayOpen &) = delete;
    TExifToolStayOpen &operator=(const TExifToolStayOpen &) = delete;

    // Starts exiftool (managing the pipes), or takes the shared one as set
    // by the setters below. False when it cannot start.
    bool StartupET(bool aManagePipes);
    // Starts an own exiftool before any request, at a lower priority, so it
    // loads while a window is built; the first request then finds it ready.
    // False (nothing done) when one runs already or a shared one is used.
    bool StartAhead();
    // Reads the metadata of one file (a path of the disk, any bytes); true
    // when exiftool answered with something to show.
    bool GetExifInfo(const QString &filename);
    // The same for a window that must not wait for exiftool (a first answer
    // waits for exiftool to load): the request is written now, the answer
    // read as it arrives, from this thread's event loop, and then Done runs
    // with GetExifInfo's result, the answer in place as after that call. A
    // later request of either form, or CloseExifTool, drops a pending one
    // without calling its Done (its answer is read through first, so the
    // pipe stays in step).
    void GetExifInfoAsync(const QString &filename, std::function<void(bool)> done);
    // A text file's counts being made on a worker for GetExifInfoAsync: waited
    // for, at most waitMs, and answered now (Done runs before this returns)
    // rather than from the event loop. False when no count runs or it did not
    // end in time (it then answers from the event loop as before).
    bool SettleOwnCount(int waitMs);
    // An answer not in yet, or a text file's counts still being made.
    bool HasPendingRequest() const { return FPending != nullptr || (FCountingFor != 0 && FCountingFor == FCountNumber); }
    // Whether a request for the file would be answered here, exiftool not asked.
    bool AnswersItself(const QString &filename);
    TDescValNum GetExifInfoRecord(const QString &groupName, const QString &name) const;
    // Asks an own exiftool to end (waiting at most five seconds, then kills
    // it) and forgets a shared one.
    void CloseExifTool();

    // The groups of the last answer as lines: the group name alone, then per
    // tag name "=" description "=" value, and "=" number when there is one.
    // Empty for a group the answer lacked.
    QStringList Tags(TETGroupCategories category) const;
    QStringList TagsAll() const;
    // The lines of SelectedGroups, in that order.
    QStringList TagsSelectedGroups() const;
    // What exiftool printed for the last request, its ready line taken off;
    // empty for an answer made here.
    QStringList ETout() const;

    QString Language() const { return FLanguage; }
    void SetLanguage(const QString &language) { FLanguage = language; }
    QString ExifToolPath() const { return FExifToolPath; }
    // Taken only while no path is set.
    void SetExifToolPath(const QString &path);
    QString CurrentFilename() const { return FCurrentFileName; }
    TETGroupCategoriesArray SelectedGroups() const { return FSelectedGroups; }
    void SetSelectedGroups(const TETGroupCategoriesArray &groups);
    int AnswerTimeoutMs = 15000;
    // Off: a text file is read by exiftool whole, its counts and every other
    // line its own.
    bool CountTextItself = true;

    // --- sharing ---------------------------------------------------------
    bool ManagePipes() const { return FManagePipes; }
    bool IsStarted() const { return FETIsStarted; }
    // The process id of the exiftool in use; 0 when none.
    qint64 InternalProcess() const;
    // The ends a viewer process is handed: exiftool's input to write to and
    // its output to read from. -1 when this client does not own a running one.
    int PipeToWriteTo() const { return FManagePipes ? FInputWrite.Get() : -1; }
    int PipeToReadFrom() const { return FManagePipes ? FOutputRead.Get() : -1; }
    // For a viewer process: the shared exiftool's pipe ends (inherited) and
    // process id. Refused (false, with a warning) while this client manages
    // its own pipes, has a write pipe already, or runs an own process.
    bool SetPipeToWriteTo(int fd);
    bool SetPipeToReadFrom(int fd);
    bool SetProcessFromOutside(qint64 pid);
    // The lock file processes sharing the exiftool of that id take turns by.
    static QString LockFilePath(qint64 pid);

private:
    struct TPendingRequest;

    bool TakeSharedPipe(TZMFd &end, int fd);
    bool StartOwnProcess(int niceness);
    // The argument lines asking for the file, exiftool started when needed;
    // empty when it cannot be asked.
    QByteArray RequestArguments(const QString &filename, bool mayCountText = true);
    // Whether the file is asked for as text counted here (see above).
    bool TextWorthCounting(const QString &filename) const;
    // What a -fast answer for a text file leaves to count; none when the
    // answer must be asked for again whole.
    struct TTextToCount
    {
        QString Path;
        qint64 Size = 0;
        QByteArray FirstNewline, FirstEncoding;
    };
    std::optional<TTextToCount> TextToCount();
    // Any thread. None when the file changed or its line end lies past the first look.
    static std::optional<TZMTextCounts> CountText(const TTextToCount &text);
    // Adds the counts to the answer as exiftool gives them.
    void AddTextCounts(const TZMTextCounts &counts);
    // The asynchronous form: counts on a worker, then calls done (or asks again whole).
    void CountTextThenAnswer(std::function<void(bool)> done);
    // The count descriptions in the request's language, learnt from the
    // samples' answer; false when not known.
    bool LearnCountDescriptions() const { return FCountDescriptions.contains(FRequestLanguage); }
    // What the samples' answer teaches: the count descriptions and the words
    // of a text file answered here.
    void LearnFromSamples();
    // The words of a text file in the current language, remembered or learnt; null when none.
    const TZMTextWords *TextWords();
    // Answers a plain text file here; false when it is not one.
    bool AnswerTextItself(const QString &filename);
    void TakeOwnAnswer(const QString &filename, const TZMTextInfo &info);
    void SendAsync(const QByteArray &arguments, std::function<void(bool)> done);
    bool Request(const QByteArray &arguments);
    // Takes this client's turn and writes a request; its ready line in *readyMark.
    bool SendRequest(const QByteArray &arguments, TZMFileLock &turn, QByteArray *readyMark);
    bool ReadAnswer(const QByteArray &readyMark);
    // Whether buffer holds the whole answer ending in readyMark; if so it
    // becomes the current answer. SearchFrom keeps where the mark may start.
    bool TakeAnswerIfWhole(QByteArray &buffer, const QByteArray &readyMark, qsizetype &searchFrom);
    // Whatever it is doing, this exiftool is no longer trusted.
    void DropProcessAfterFailure();
    void ReadPendingAnswer();
    void FinishPending(bool answered);
    void SettlePendingRequest();
    bool ProcessIsRunning() const;
    void DropAnswer();
    void ParseAnswer();
    void AbandonProcess();

    bool FETIsStarted = false;
    QString FLanguage = QStringLiteral("en");
    QString FExifToolPath;
    QString FCurrentFileName;
    TETGroupCategoriesArray FSelectedGroups;
    bool FManagePipes = true;
    qint64 FProcessFromOutside = 0;
    TZMFd FInputWrite;  // exiftool's standard input, our end
    TZMFd FOutputRead;  // exiftool's standard output, our end
    std::unique_ptr<QProcess> FProcess;
    QList<QList<TDescValNum>> FGroups; // per category; a group absent from the answer has no entry
    QList<bool> FGroupPresent;
    QByteArray FAnswer;
    bool FOwnAnswer = false; // the last answer was made here
    quint64 FRequestCount = 0;
    std::unique_ptr<TPendingRequest> FPending;
    // The request in flight: a text file asked with -fast, the sample asked
    // before it (its arguments, its ready line, its answer) and the language.
    bool FFastText = false;
    QByteArray FSampleArguments;
    QByteArray FSampleMark;
    QByteArray FSampleAnswer;
    QString FRequestLanguage;
    // Counts made on a worker report to this object; the number tells theirs from an earlier request's.
    std::unique_ptr<QObject> FCountContext;
    quint64 FCountNumber = 0;
    quint64 FCountingFor = 0; // the number of the count running, if any
    struct TOwnCount;
    std::shared_ptr<TOwnCount> FOwnCount; // that count's result and its Done
    void AnswerOwnCount(quint64 number);
    // Per language: the descriptions of the line count and the word count.
    QHash<QString, std::pair<QString, QString>> FCountDescriptions;
    // The sample files of the request in flight; per language, the words of
    // a text file (none when neither remembered nor learnt) and whether
    // exiftool was asked for them in this process.
    QList<TZMTextSample> FTextSamples;
    QHash<QString, std::shared_ptr<TZMTextWords>> FTextWords;
    QHash<QString, bool> FTextWordsAsked;
};

// The process-wide client, made on first use.
TExifToolStayOpen &GetExifToolStayOpen();
