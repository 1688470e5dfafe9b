#include "viewer/ExifTool.h"

#include "viewer/uTextInfo.h"

#include "platform/uFileContent.h"
#include "platform/uLocalChannel.h"
#include "platform/uMappedFile.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"
#include "Utils/uZMJob.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSocketNotifier>
#include <QTimer>
#include <QVariant>
#include <QtDebug>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

const char *const GroupNames[ETGroupCount] = {"Audio",  "Author",  "Camera",   "Device",   "Document",
                                              "ExifTool", "Image", "Location", "Other",    "Preview",
                                              "Printing", "Time",  "Unknown",  "Video"};

// The largest answer taken; more is a broken exiftool, not metadata.
constexpr qsizetype MaxAnswerBytes = 64 * 1024 * 1024;

// One exiftool command line for every request: group by category, GPS as
// degrees, minutes and seconds with 8 decimals, names in UTF-8, dates in the
// locale's form, JSON with description, value and number, no binary data.
const QStringList StayOpenArguments = {
    QStringLiteral("-stay_open"), QStringLiteral("true"),       QStringLiteral("-@"),      QStringLiteral("-"),
    QStringLiteral("-common_args"), QStringLiteral("-g2"),      QStringLiteral("-c"),      QStringLiteral("%2d %2d' %2.8f"),
    QStringLiteral("-charset"),   QStringLiteral("filename=UTF-8"), QStringLiteral("-d"), QStringLiteral("%c"),
    QStringLiteral("-json"),      QStringLiteral("-l"),         QStringLiteral("--b"),
};

// A file name as one argument line of exiftool's: it can neither split into
// more arguments nor lose bytes. A name holding a backslash, CR, LF or tab
// goes as a C string ("#[CSTR]"); exiftool leaves "$" and "@" escaped in
// those, so a name needing both cannot be expressed (empty result).
QByteArray FileArgumentLine(const QByteArray &bytes)
{
    static const QByteArrayView needsEscape("\\\r\n\t");
    if (std::none_of(bytes.begin(), bytes.end(), [](char c) { return needsEscape.contains(c); }))
        return bytes + '\n';
    if (bytes.contains('$') || bytes.contains('@'))
        return {};
    QByteArray line = "#[CSTR]";
    line.reserve(bytes.size() + 16);
    for (const char c : bytes) {
        switch (c) {
        case '\\': line += "\\\\"; break;
        case '\r': line += "\\r"; break;
        case '\n': line += "\\n"; break;
        case '\t': line += "\\t"; break;
        default: line += c; break;
        }
    }
    return line + '\n';
}

QString EscapeControls(QString text)
{
    static const struct
    {
        QChar Char;
        const char *Escape;
    } escapes[] = {{u'\b', "\\b"}, {u'\f', "\\f"}, {u'\n', "\\n"}, {u'\r', "\\r"}, {u'\t', "\\t"}};
    for (const auto &e : escapes)
        if (text.contains(e.Char))
            text.replace(e.Char, QLatin1String(e.Escape));
    return text;
}

// --- JSON -------------------------------------------------------------------
// A small reader that keeps numbers as exiftool wrote them ("12.40" stays
// "12.40", a 19-digit number stays whole), which a double cannot.

struct TJsonValue
{
    enum TKind { Null, Bool, Number, String, Array, Object } Kind = Null;
    QString Text;                              // string value, or the source of a scalar
    QByteArray Source;                         // the value as written, for objects
    QList<TJsonValue> Items;                   // array
    QList<std::pair<QString, TJsonValue>> Members; // object, in order

    const TJsonValue *Member(QLatin1String name) const
    {
        for (const auto &m : Members)
            if (m.first == name)
                return &m.second;
        return nullptr;
    }
    // The value as the info pane shows it: lists joined as exiftool joins them.
    QString Display() const
    {
        switch (Kind) {
        case Array: {
            QStringList parts;
            for (const TJsonValue &item : Items)
                parts << item.Display();
            return parts.join(QStringLiteral(", "));
        }
        case Object:
            return QString::fromUtf8(Source);
        case Null:
            return {};
        default:
            return Text;
        }
    }
};

class TJsonReader
{
public:
    explicit TJsonReader(const QByteArray &text) : FText(text) {}

    bool Read(TJsonValue &value)
    {
        if (!Value(value, 0))
            return false;
        SkipSpace();
        return FPos == FText.size();
    }

private:
    static constexpr int MaxDepth = 64;

    void SkipSpace()
    {
        while (FPos < FText.size() && (FText[FPos] == ' ' || FText[FPos] == '\n' || FText[FPos] == '\r' || FText[FPos] == '\t'))
            ++FPos;
    }
    bool Take(char c)
    {
        SkipSpace();
        if (FPos < FText.size() && FText[FPos] == c) {
            ++FPos;
            return true;
        }
        return false;
    }
    bool Word(const char *word, TJsonValue &value, TJsonValue::TKind kind)
    {
        const qsizetype n = qsizetype(qstrlen(word));
        if (FText.mid(FPos, n) != word)
            return false;
        FPos += n;
        value.Kind = kind;
        value.Text = QString::fromLatin1(word);
        return true;
    }

    bool Value(TJsonValue &value, int depth)
    {
        if (depth > MaxDepth)
            return false;
        SkipSpace();
        if (FPos >= FText.size())
            return false;
        const qsizetype start = FPos;
        bool ok = false;
        switch (FText[FPos]) {
        case '{': ok = ObjectValue(value, depth); break;
        case '[': ok = ArrayValue(value, depth); break;
        case '"':
            value.Kind = TJsonValue::String;
            ok = StringValue(value.Text);
            break;
        case 't': ok = Word("true", value, TJsonValue::Bool); break;
        case 'f': ok = Word("false", value, TJsonValue::Bool); break;
        case 'n': ok = Word("null", value, TJsonValue::Null); break;
        default: ok = NumberValue(value); break;
        }
        if (ok && value.Kind == TJsonValue::Object)
            value.Source = FText.mid(start, FPos - start);
        return ok;
    }

    bool ObjectValue(TJsonValue &value, int depth)
    {
        value.Kind = TJsonValue::Object;
        ++FPos;
        if (Take('}'))
            return true;
        do {
            SkipSpace();
            QString name;
            TJsonValue member;
            if (FPos >= FText.size() || FText[FPos] != '"' || !StringValue(name) || !Take(':') || !Value(member, depth + 1))
                return false;
            value.Members.append({name, std::move(member)});
        } while (Take(','));
        return Take('}');
    }

    bool ArrayValue(TJsonValue &value, int depth)
    {
        value.Kind = TJsonValue::Array;
        ++FPos;
        if (Take(']'))
            return true;
        do {
            TJsonValue item;
            if (!Value(item, depth + 1))
                return false;
            value.Items.append(std::move(item));
        } while (Take(','));
        return Take(']');
    }

    bool NumberValue(TJsonValue &value)
    {
        const qsizetype start = FPos;
        while (FPos < FText.size() && QByteArrayView("+-.0123456789eE").contains(FText[FPos]))
            ++FPos;
        if (FPos == start)
            return false;
        value.Kind = TJsonValue::Number;
        value.Text = QString::fromLatin1(FText.mid(start, FPos - start));
        return true;
    }

    bool StringValue(QString &out)
    {
        ++FPos; // the opening quote
        QByteArray run; // UTF-8 bytes not yet decoded
        auto flush = [&] {
            out += QString::fromUtf8(run);
            run.clear();
        };
        while (FPos < FText.size()) {
            const char c = FText[FPos++];
            if (c == '"') {
                flush();
                return true;
            }
            if (c != '\\') {
                run += c;
                continue;
            }
            if (FPos >= FText.size())
                return false;
            const char e = FText[FPos++];
            switch (e) {
            case 'b': run += '\b'; break;
            case 'f': run += '\f'; break;
            case 'n': run += '\n'; break;
            case 'r': run += '\r'; break;
            case 't': run += '\t'; break;
            case 'u': {
                bool ok = false;
                const ushort unit = FText.mid(FPos, 4).toUShort(&ok, 16);
                if (!ok || FPos + 4 > FText.size())
                    return false;
                FPos += 4;
                flush();
                out += QChar(unit); // a surrogate pair arrives as two escapes
                break;
            }
            default: run += e; break; // \" \\ \/
            }
        }
        return false;
    }

    const QByteArray &FText;
    qsizetype FPos = 0;
};

// A line end as the answer's number holds it (controls kept as escapes).
QByteArray NewlineOfNumber(const QString &number)
{
    QString text = number;
    text.replace(QLatin1String("\\r"), QLatin1String("\r")).replace(QLatin1String("\\n"), QLatin1String("\n"));
    return text.toLatin1();
}

} // namespace

std::optional<QList<QList<TDescValNum>>> ETParseAnswerObject(const QByteArray &answer, int index, int count)
{
    TJsonValue root;
    if (!TJsonReader(answer).Read(root) || root.Kind != TJsonValue::Array || root.Items.size() != count || index < 0
        || index >= count || root.Items[index].Kind != TJsonValue::Object)
        return std::nullopt;
    QList<QList<TDescValNum>> groups(ETGroupCount);
    for (const auto &[groupName, group] : root.Items[index].Members) {
        const int category = ETCategoryOfGroup(groupName);
        if (category < 0 || group.Kind != TJsonValue::Object)
            continue;
        for (const auto &[tagName, tag] : group.Members) {
            TDescValNum record;
            record.InternalName = tagName;
            record.Exists = true;
            if (const TJsonValue *desc = tag.Member(QLatin1String("desc")))
                record.Description = EscapeControls(desc->Display());
            if (const TJsonValue *val = tag.Member(QLatin1String("val")))
                record.Value = EscapeControls(val->Display());
            if (const TJsonValue *num = tag.Member(QLatin1String("num"))) {
                record.NumericValue = EscapeControls(num->Display());
                record.HasNumericValue = true;
            }
            groups[category].append(record);
        }
    }
    return groups;
}

int ETCategoryOfGroup(const QString &groupName)
{
    for (int i = 0; i < ETGroupCount; ++i)
        if (groupName == QLatin1String(GroupNames[i]))
            return i;
    return -1;
}

QString ETGroupName(TETGroupCategories category) { return QString::fromLatin1(GroupNames[category]); }

// An asynchronous request between its writing and its answer.
struct TExifToolStayOpen::TPendingRequest
{
    QByteArray ReadyMark;
    QByteArray Buffer;
    qsizetype SearchFrom = 0;
    QDeadlineTimer Deadline;
    TZMFileLock Turn; // held until the answer is in
    std::function<void(bool)> Done;
    QSocketNotifier *Readable = nullptr; // deleted later: it may be signalling
    QTimer *TimeOut = nullptr;

    ~TPendingRequest()
    {
        Readable->setEnabled(false);
        Readable->deleteLater();
        TimeOut->stop();
        TimeOut->deleteLater();
    }
};

// A text file's counts made on a worker: its result, and the answer waiting for it.
struct TExifToolStayOpen::TOwnCount
{
    QString FileName;
    std::function<void(bool)> Done;
    std::mutex Lock;
    std::condition_variable EndedChanged;
    bool Ended = false; // under Lock, with Info
    std::optional<TZMTextInfo> Info;
};

TExifToolStayOpen::TExifToolStayOpen()
{
    FGroups.resize(ETGroupCount);
    FGroupPresent.fill(false, ETGroupCount);
}

TExifToolStayOpen::~TExifToolStayOpen() { CloseExifTool(); }

void TExifToolStayOpen::SetExifToolPath(const QString &path)
{
    if (FExifToolPath.isEmpty())
        FExifToolPath = path;
}

void TExifToolStayOpen::SetSelectedGroups(const TETGroupCategoriesArray &groups) { FSelectedGroups = groups; }

qint64 TExifToolStayOpen::InternalProcess() const
{
    if (!FManagePipes)
        return FProcessFromOutside;
    return FProcess ? FProcess->processId() : 0;
}

bool TExifToolStayOpen::TakeSharedPipe(TZMFd &end, int fd)
{
    if (FManagePipes || end.IsValid()) {
        qWarning("Cannot assign pipes if ManagePipes is true");
        return false;
    }
    end.Reset(fd);
    return true;
}

bool TExifToolStayOpen::SetPipeToWriteTo(int fd) { return TakeSharedPipe(FInputWrite, fd); }
bool TExifToolStayOpen::SetPipeToReadFrom(int fd) { return TakeSharedPipe(FOutputRead, fd); }

bool TExifToolStayOpen::SetProcessFromOutside(qint64 pid)
{
    if (FManagePipes || FProcess) {
        qWarning("Cannot assign process if ManagePipes is true");
        return false;
    }
    FProcessFromOutside = pid;
    return true;
}

QString TExifToolStayOpen::LockFilePath(qint64 pid)
{
    const QString folder = ZMChannelFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/exiftool-%1.lock").arg(pid);
}

bool TExifToolStayOpen::StartupET(bool aManagePipes)
{
    FAnswer.clear();
    FManagePipes = aManagePipes;
    if (FETIsStarted || !FManagePipes) {
        FETIsStarted = true;
        return true;
    }
    return StartOwnProcess(0);
}

bool TExifToolStayOpen::StartAhead()
{
    if (FETIsStarted || !FManagePipes)
        return false;
    // perl takes about as long to load exiftool as a window takes to show:
    // at a lower priority it yields the processor to that window when both
    // want it (at the same priority it delays the first paint).
    return StartOwnProcess(5);
}

bool TExifToolStayOpen::StartOwnProcess(int niceness)
{
    if (FExifToolPath.isEmpty())
        return false;
    TZMFd childInput, childOutput;
    if (!ZMMakePipe(childInput, FInputWrite) || !ZMMakePipe(FOutputRead, childOutput))
        return false;
    FProcess = std::make_unique<QProcess>();
    if (!ZMStartPipedProcess(*FProcess, FExifToolPath, StayOpenArguments, childInput.Get(), childOutput.Get(),
                             niceness)) {
        AbandonProcess();
        return false;
    }
    // Our copies of the child's ends go, so its end shows as end of file.
    FETIsStarted = true;
    return true;
}

bool TExifToolStayOpen::ProcessIsRunning() const
{
    if (!FManagePipes)
        return ZMProcessExists(FProcessFromOutside);
    // Polled without an event loop: the state alone is only updated by one.
    return FProcess && FProcess->state() == QProcess::Running && !FProcess->waitForFinished(0);
}

void TExifToolStayOpen::AbandonProcess()
{
    if (FProcess) {
        FProcess->kill();
        FProcess->waitForFinished(2000);
        FProcess.reset();
    }
    FInputWrite.Reset();
    FOutputRead.Reset();
    FETIsStarted = false;
}

void TExifToolStayOpen::CloseExifTool()
{
    FPending.reset(); // its Done is not called: the answer will not come
    ++FCountNumber;   // nor is that of a request whose text is being counted
    if (FETIsStarted && FManagePipes && FProcess) {
        ZMWriteAllBefore(FInputWrite.Get(), "-stay_open\nFalse\n-execute\n", QDeadlineTimer(1000));
        FInputWrite.Reset();
        FOutputRead.Reset();
        // Asked to end; it only reads, so nothing is lost by not waiting for
        // it (one still loading would hold the closing window for its start).
        if (!FProcess->waitForFinished(0))
            FProcess->kill();
        FProcess->waitForFinished(2000);
    }
    FProcess.reset();
    FInputWrite.Reset();
    FOutputRead.Reset();
    FProcessFromOutside = 0;
    FETIsStarted = false;
}

QByteArray TExifToolStayOpen::RequestArguments(const QString &filename, bool mayCountText)
{
    // A shared exiftool that is gone: this process starts its own. An own
    // one that ended is started again.
    if (FETIsStarted && !ProcessIsRunning()) {
        CloseExifTool();
        FManagePipes = true;
    }
    if (!FETIsStarted && !StartupET(FManagePipes))
        return {};
    FCurrentFileName = filename;
    ++FCountNumber; // a count still running is for an earlier request
    FFastText = false;
    FSampleArguments.clear();
    FSampleMark.clear();
    FSampleAnswer.clear();
    FRequestLanguage = FLanguage;
    // Only an absolute name: with its leading "/" it can never pass as an option.
    const QByteArray path = ZMPathToBytes(filename);
    const QByteArray fileLine = path.startsWith('/') ? FileArgumentLine(path) : QByteArray();
    if (fileLine.isEmpty())
        return {};
    const QByteArray language = "-lang\n" + FLanguage.toUtf8() + '\n';
    const bool worthCounting = mayCountText && CountTextItself && TextWorthCounting(filename);
    // The samples that teach exiftool's words go first: once per language
    // for a text file that could be answered here, and for a text to count
    // while the descriptions of the counts are not known.
    const bool learnWords = CountTextItself && !FTextWordsAsked.value(FLanguage) && !TextWords() && ZMMayBeOwnText(filename);
    if ((worthCounting && !FCountDescriptions.contains(FLanguage)) || learnWords) {
        FTextSamples = ZMWriteTextSamples(ZMChannelFolder());
        for (const TZMTextSample &sample : FTextSamples)
            FSampleArguments += FileArgumentLine(ZMPathToBytes(sample.Path));
        if (!FSampleArguments.isEmpty()) {
            FSampleArguments += language;
            FTextWordsAsked.insert(FLanguage, true);
        }
    }
    FFastText = worthCounting && (FCountDescriptions.contains(FLanguage) || !FSampleArguments.isEmpty());
    return (FFastText ? QByteArray("-fast\n") : QByteArray()) + fileLine + language;
}

bool TExifToolStayOpen::TextWorthCounting(const QString &filename) const
{
    // Only a regular file is opened: opening a pipe would wait for its writer.
    TZMMappedFile file;
    if (!ZMPosix::IsRegularFile(filename) || !file.Open(filename))
        return false;
    const qint64 size = file.Size();
    const QByteArrayView head(reinterpret_cast<const char *>(file.Data()), qMin<qint64>(size, 1024));
    return ZMTextWorthCounting(head, size, filename.section(u'/', -1));
}

std::optional<TExifToolStayOpen::TTextToCount> TExifToolStayOpen::TextToCount()
{
    const QString other = QStringLiteral("Other"), document = QStringLiteral("Document");
    const TDescValNum type = GetExifInfoRecord(other, QStringLiteral("FileType"));
    const TDescValNum encoding = GetExifInfoRecord(other, QStringLiteral("MIMEEncoding"));
    const TDescValNum size = GetExifInfoRecord(other, QStringLiteral("FileSize"));
    const TDescValNum newlines = GetExifInfoRecord(document, QStringLiteral("Newlines"));
    // The encodings exiftool counts the lines of (not UTF-16 or UTF-32).
    static const QStringList counted = {QStringLiteral("us-ascii"), QStringLiteral("utf-8"),
                                        QStringLiteral("iso-8859-1"), QStringLiteral("unknown-8bit")};
    if (type.Value != QLatin1String("TXT") || !counted.contains(encoding.Value) || !newlines.HasNumericValue
        || !size.HasNumericValue || size.NumericValue.toLongLong() > ZMTextCountLimit
        || GetExifInfoRecord(document, QStringLiteral("LineCount")).Exists || !LearnCountDescriptions())
        return std::nullopt;
    return TTextToCount{FCurrentFileName, size.NumericValue.toLongLong(), NewlineOfNumber(newlines.NumericValue),
                        encoding.Value.toLatin1()};
}

std::optional<TZMTextCounts> TExifToolStayOpen::CountText(const TTextToCount &text)
{
    TZMMappedFile file;
    if (!ZMPosix::IsRegularFile(text.Path) || !file.Open(text.Path) || file.Size() != text.Size)
        return std::nullopt;
    const TZMTextCounts counts = ZMCountTextFile(QByteArrayView(reinterpret_cast<const char *>(file.Data()), file.Size()),
                                                 text.FirstNewline, text.FirstEncoding);
    // A line end found only past the first 64 KiB: its name in the answer's
    // language is exiftool's to give.
    if (counts.Newline != text.FirstNewline || file.ZeroedPastEnd() || file.Unreadable())
        return std::nullopt;
    return counts;
}

void TExifToolStayOpen::AddTextCounts(const TZMTextCounts &counts)
{
    for (TDescValNum &record : FGroups[CatOther])
        if (record.InternalName == QLatin1String("MIMEEncoding"))
            record.Value = QString::fromLatin1(counts.Encoding);
    const auto &[lineDescription, wordDescription] = FCountDescriptions.value(FRequestLanguage);
    auto count = [](const char *name, const QString &description, qint64 value) {
        TDescValNum record;
        record.InternalName = QLatin1String(name);
        record.Description = description;
        record.Value = QString::number(value);
        record.Exists = true;
        return record;
    };
    FGroups[CatDocument].append(count("LineCount", lineDescription, counts.Lines));
    FGroups[CatDocument].append(count("WordCount", wordDescription, counts.Words));
}

bool TExifToolStayOpen::GetExifInfo(const QString &filename)
{
    SettlePendingRequest();
    if (AnswerTextItself(filename))
        return true;
    for (const bool mayCountText : {true, false}) {
        const QByteArray arguments = RequestArguments(filename, mayCountText);
        if (arguments.isEmpty() || !Request(arguments)) {
            DropAnswer();
            return false;
        }
        ParseAnswer();
        if (!FFastText)
            break;
        const std::optional<TTextToCount> text = TextToCount();
        const std::optional<TZMTextCounts> counts = text ? CountText(*text) : std::nullopt;
        if (counts) {
            AddTextCounts(*counts);
            break;
        }
    }
    return FAnswer.count('\n') > 0;
}

void TExifToolStayOpen::GetExifInfoAsync(const QString &filename, std::function<void(bool)> done)
{
    SettlePendingRequest();
    if (!AnswersItself(filename)) {
        SendAsync(RequestArguments(filename), std::move(done));
        return;
    }
    // Made on a worker (the file may be large, or on a slow medium); a file
    // that turns out not to be plain text is asked of exiftool. A later
    // request, or closing, makes the result go unused.
    if (!FCountContext)
        FCountContext = std::make_unique<QObject>();
    FCurrentFileName = filename;
    const quint64 number = ++FCountNumber;
    FCountingFor = number;
    auto count = std::make_shared<TOwnCount>();
    count->FileName = filename;
    count->Done = std::move(done);
    FOwnCount = count;
    RunInBackground(
        FCountContext.get(),
        [filename, words = *TextWords(), count] {
            std::optional<TZMTextInfo> info = ZMReadTextInfo(filename, words);
            const std::lock_guard<std::mutex> lock(count->Lock);
            count->Info = std::move(info);
            count->Ended = true;
            count->EndedChanged.notify_all();
            return QVariant();
        },
        [this, number](const QVariant &) { AnswerOwnCount(number); });
}

bool TExifToolStayOpen::SettleOwnCount(int waitMs)
{
    const std::shared_ptr<TOwnCount> count = FOwnCount;
    if (!count || FCountingFor == 0 || FCountingFor != FCountNumber)
        return false;
    {
        std::unique_lock<std::mutex> lock(count->Lock);
        if (!count->EndedChanged.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return count->Ended; }))
            return false;
    }
    AnswerOwnCount(FCountingFor);
    return true;
}

// The answer of the count numbered number, once: from the event loop when the
// worker ends, or earlier from SettleOwnCount; a later request drops it.
void TExifToolStayOpen::AnswerOwnCount(quint64 number)
{
    if (number != FCountNumber || FCountingFor != number || !FOwnCount)
        return;
    FCountingFor = 0;
    const std::shared_ptr<TOwnCount> count = std::move(FOwnCount);
    std::optional<TZMTextInfo> info;
    {
        const std::lock_guard<std::mutex> lock(count->Lock);
        info = std::move(count->Info);
    }
    if (!info) {
        SendAsync(RequestArguments(count->FileName), std::move(count->Done));
        return;
    }
    TakeOwnAnswer(count->FileName, *info);
    count->Done(true);
}

void TExifToolStayOpen::SendAsync(const QByteArray &arguments, std::function<void(bool)> done)
{
    auto pending = std::make_unique<TPendingRequest>();
    pending->Readable = new QSocketNotifier(QSocketNotifier::Read);
    pending->TimeOut = new QTimer;
    pending->Done = std::move(done);
    pending->Deadline = QDeadlineTimer(AnswerTimeoutMs);
    if (arguments.isEmpty() || !SendRequest(arguments, pending->Turn, &pending->ReadyMark)) {
        DropAnswer();
        // Answered from the event loop as any other outcome.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [done = std::move(pending->Done)] { done(false); },
                                  Qt::QueuedConnection);
        return;
    }
    pending->Readable->setSocket(FOutputRead.Get());
    QObject::connect(pending->Readable, &QSocketNotifier::activated, pending->Readable, [this] { ReadPendingAnswer(); });
    pending->TimeOut->setSingleShot(true);
    QObject::connect(pending->TimeOut, &QTimer::timeout, pending->TimeOut, [this] { FinishPending(false); });
    pending->TimeOut->start(AnswerTimeoutMs);
    pending->Readable->setEnabled(true);
    FPending = std::move(pending);
}

void TExifToolStayOpen::ReadPendingAnswer()
{
    if (!FPending)
        return;
    const qint64 got = ZMReadSomeBefore(FOutputRead.Get(), FPending->Buffer, 65536, QDeadlineTimer(0));
    if (got == 0 || FPending->Buffer.size() > MaxAnswerBytes)
        FinishPending(false);
    else if (TakeAnswerIfWhole(FPending->Buffer, FPending->ReadyMark, FPending->SearchFrom))
        FinishPending(true);
}

void TExifToolStayOpen::FinishPending(bool answered)
{
    std::unique_ptr<TPendingRequest> pending = std::move(FPending);
    pending->Turn.Unlock();
    if (answered) {
        ParseAnswer();
        if (FFastText) {
            CountTextThenAnswer(std::move(pending->Done));
            return;
        }
    } else {
        DropProcessAfterFailure();
        DropAnswer();
    }
    pending->Done(answered && FAnswer.count('\n') > 0);
}

void TExifToolStayOpen::CountTextThenAnswer(std::function<void(bool)> done)
{
    const std::optional<TTextToCount> text = TextToCount();
    if (!text) {
        SendAsync(RequestArguments(FCurrentFileName, false), std::move(done));
        return;
    }
    // Counted on a worker: the file may be large, or on a slow medium. A
    // later request, or closing, makes the count's result go unused.
    if (!FCountContext)
        FCountContext = std::make_unique<QObject>();
    const quint64 number = ++FCountNumber;
    FCountingFor = number;
    auto result = std::make_shared<std::optional<TZMTextCounts>>();
    RunInBackground(
        FCountContext.get(),
        [text = *text, result] {
            *result = CountText(text);
            return QVariant();
        },
        [this, number, result, done = std::move(done)](const QVariant &) {
            if (number != FCountNumber)
                return;
            FCountingFor = 0;
            if (!*result) {
                SendAsync(RequestArguments(FCurrentFileName, false), done);
                return;
            }
            AddTextCounts(**result);
            done(FAnswer.count('\n') > 0);
        });
}

void TExifToolStayOpen::SettlePendingRequest()
{
    if (!FPending)
        return;
    std::unique_ptr<TPendingRequest> pending = std::move(FPending);
    QByteArray &buffer = pending->Buffer;
    while (!TakeAnswerIfWhole(buffer, pending->ReadyMark, pending->SearchFrom)) {
        if (ZMReadSomeBefore(FOutputRead.Get(), buffer, 65536, pending->Deadline) <= 0 || buffer.size() > MaxAnswerBytes) {
            DropProcessAfterFailure();
            break;
        }
    }
    DropAnswer();
}

bool TExifToolStayOpen::SendRequest(const QByteArray &arguments, TZMFileLock &turn, QByteArray *readyMark)
{
    if (!FETIsStarted || !FInputWrite.IsValid() || !FOutputRead.IsValid())
        return false;
    // A number of this process's own, unique among the processes sharing one exiftool.
    const auto nextNumber = [this] {
        return QByteArray::number(quint64(QCoreApplication::applicationPid()) * 1000000 + (++FRequestCount % 1000000));
    };
    // The sample goes first, under a number of its own.
    const QByteArray sampleNumber = FSampleArguments.isEmpty() ? QByteArray() : nextNumber();
    const QByteArray number = nextNumber();
    const QDeadlineTimer deadline(AnswerTimeoutMs);
    const QString lockPath = LockFilePath(InternalProcess());
    if (!lockPath.isEmpty() && !turn.Lock(lockPath, deadline) && !FManagePipes)
        return false;
    *readyMark = "{ready" + number + "}\n";
    QByteArray commands = arguments + "-execute" + number + '\n';
    if (!sampleNumber.isEmpty()) {
        FSampleMark = "{ready" + sampleNumber + "}\n";
        commands.prepend(FSampleArguments + "-execute" + sampleNumber + '\n');
    }
    if (ZMWriteAllBefore(FInputWrite.Get(), commands, deadline))
        return true;
    DropProcessAfterFailure();
    return false;
}

bool TExifToolStayOpen::Request(const QByteArray &arguments)
{
    TZMFileLock turn;
    QByteArray readyMark;
    if (!SendRequest(arguments, turn, &readyMark))
        return false;
    if (ReadAnswer(readyMark))
        return true;
    DropProcessAfterFailure();
    return false;
}

void TExifToolStayOpen::DropProcessAfterFailure()
{
    // An own exiftool is started afresh, a shared one left to its owner.
    if (FManagePipes) {
        AbandonProcess();
    } else {
        CloseExifTool();
        FManagePipes = true;
    }
}

bool TExifToolStayOpen::ReadAnswer(const QByteArray &readyMark)
{
    const QDeadlineTimer deadline(AnswerTimeoutMs);
    QByteArray buffer;
    qsizetype searchFrom = 0;
    while (!TakeAnswerIfWhole(buffer, readyMark, searchFrom))
        if (ZMReadSomeBefore(FOutputRead.Get(), buffer, 65536, deadline) <= 0 || buffer.size() > MaxAnswerBytes)
            return false;
    return true;
}

bool TExifToolStayOpen::TakeAnswerIfWhole(QByteArray &buffer, const QByteArray &readyMark, qsizetype &searchFrom)
{
    qsizetype at = buffer.indexOf(readyMark, searchFrom);
    while (at > 0 && buffer[at - 1] != '\n')
        at = buffer.indexOf(readyMark, at + 1);
    if (at < 0) {
        searchFrom = qMax<qsizetype>(0, buffer.size() - readyMark.size());
        return false;
    }
    buffer.truncate(at);
    // The sample's answer: between the ready line before it (if any) and its own.
    if (!FSampleMark.isEmpty()) {
        qsizetype sample = buffer.indexOf(FSampleMark);
        while (sample > 0 && buffer[sample - 1] != '\n')
            sample = buffer.indexOf(FSampleMark, sample + 1);
        if (sample >= 0) {
            const qsizetype before = sample >= 2 ? buffer.lastIndexOf("\n{ready", sample - 2) : -1;
            const qsizetype start = before >= 0 ? buffer.indexOf('\n', before + 1) + 1 : 0;
            FSampleAnswer = buffer.mid(start, sample - start);
            buffer.remove(0, sample + FSampleMark.size());
        }
    }
    // What a request that gave up before left in a shared pipe ends in its own ready line.
    const qsizetype stale = buffer.lastIndexOf("\n{ready");
    if (buffer.startsWith("{ready") || stale >= 0) {
        const qsizetype lineEnd = buffer.indexOf('\n', stale >= 0 ? stale + 1 : 0);
        buffer.remove(0, lineEnd + 1);
    }
    FAnswer = buffer;
    return true;
}

void TExifToolStayOpen::DropAnswer()
{
    FAnswer.clear();
    FOwnAnswer = false;
    for (int i = 0; i < ETGroupCount; ++i) {
        FGroups[i].clear();
        FGroupPresent[i] = false;
    }
}

void TExifToolStayOpen::ParseAnswer()
{
    const QByteArray answer = FAnswer;
    DropAnswer();
    FAnswer = answer;
    LearnFromSamples();
    if (FAnswer.count('\n') <= 1)
        return;
    // A group present in the answer is shown even without tags; which were
    // present is told by the answer itself.
    TJsonValue root;
    if (!TJsonReader(FAnswer).Read(root) || root.Kind != TJsonValue::Array || root.Items.size() != 1
        || root.Items[0].Kind != TJsonValue::Object)
        return;
    const std::optional<QList<QList<TDescValNum>>> groups = ETParseAnswerObject(FAnswer, 0, 1);
    if (!groups)
        return;
    for (const auto &[groupName, group] : root.Items[0].Members)
        if (const int category = ETCategoryOfGroup(groupName); category >= 0 && group.Kind == TJsonValue::Object)
            FGroupPresent[category] = true;
    for (int i = 0; i < ETGroupCount; ++i)
        FGroups[i] = (*groups)[i];
}

void TExifToolStayOpen::LearnFromSamples()
{
    if (FSampleAnswer.isEmpty())
        return;
    const QByteArray answer = std::exchange(FSampleAnswer, QByteArray());
    if (const auto first = ETParseAnswerObject(answer, 0, int(FTextSamples.size()))) {
        QString lineDescription, wordDescription;
        for (const TDescValNum &r : (*first)[CatDocument]) {
            if (r.InternalName == QLatin1String("LineCount"))
                lineDescription = r.Description;
            else if (r.InternalName == QLatin1String("WordCount"))
                wordDescription = r.Description;
        }
        if (!lineDescription.isEmpty() && !wordDescription.isEmpty())
            FCountDescriptions.insert(FRequestLanguage, {lineDescription, wordDescription});
    }
    if (std::optional<TZMTextWords> words = ZMLearnTextWords(answer, FTextSamples)) {
        ZMRememberTextWords(ZMTextWordsKey(FExifToolPath, FRequestLanguage), *words);
        FTextWords.insert(FRequestLanguage, std::make_shared<TZMTextWords>(std::move(*words)));
    }
}

const TZMTextWords *TExifToolStayOpen::TextWords()
{
    auto known = FTextWords.constFind(FLanguage);
    if (known == FTextWords.constEnd()) {
        std::optional<TZMTextWords> remembered = ZMRememberedTextWords(ZMTextWordsKey(FExifToolPath, FLanguage));
        known = FTextWords.insert(FLanguage, remembered ? std::make_shared<TZMTextWords>(std::move(*remembered)) : nullptr);
    }
    return known->get();
}

bool TExifToolStayOpen::AnswersItself(const QString &filename)
{
    return CountTextItself && ZMMayBeOwnText(filename) && TextWords();
}

bool TExifToolStayOpen::AnswerTextItself(const QString &filename)
{
    const TZMTextWords *words = AnswersItself(filename) ? TextWords() : nullptr;
    const std::optional<TZMTextInfo> info = words ? ZMReadTextInfo(filename, *words) : std::nullopt;
    if (!info)
        return false;
    TakeOwnAnswer(filename, *info);
    return true;
}

void TExifToolStayOpen::TakeOwnAnswer(const QString &filename, const TZMTextInfo &info)
{
    ++FCountNumber; // a count still running is for an earlier request
    DropAnswer();
    FCurrentFileName = filename;
    FGroups[CatOther] = info.Other;
    FGroups[CatTime] = info.Time;
    FGroups[CatDocument] = info.Document;
    for (const TETGroupCategories category : {CatOther, CatTime, CatDocument})
        FGroupPresent[category] = !FGroups[category].isEmpty();
    FOwnAnswer = true;
}

QStringList TExifToolStayOpen::Tags(TETGroupCategories category) const
{
    QStringList lines;
    if (!FGroupPresent[category])
        return lines;
    lines << ETGroupName(category);
    for (const TDescValNum &r : FGroups[category]) {
        QString line = r.InternalName + u'=' + r.Description + u'=' + r.Value;
        if (r.HasNumericValue)
            line += u'=' + r.NumericValue;
        lines << line;
    }
    return lines;
}

QStringList TExifToolStayOpen::TagsAll() const
{
    QStringList lines;
    for (int i = 0; i < ETGroupCount; ++i)
        lines << Tags(TETGroupCategories(i));
    return lines;
}

QStringList TExifToolStayOpen::TagsSelectedGroups() const
{
    QStringList lines;
    for (TETGroupCategories category : FSelectedGroups)
        lines << Tags(category);
    return lines;
}

QStringList TExifToolStayOpen::ETout() const
{
    QStringList lines = QString::fromUtf8(FAnswer).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

TDescValNum TExifToolStayOpen::GetExifInfoRecord(const QString &groupName, const QString &name) const
{
    const int category = ETCategoryOfGroup(groupName);
    if (category < 0)
        return {};
    for (const TDescValNum &r : FGroups[category])
        if (r.InternalName == name)
            return r;
    return {};
}

TExifToolStayOpen &GetExifToolStayOpen()
{
    static TExifToolStayOpen client;
    static const bool closesWithTheApplication = [] {
        // Ended while the application still exists, not among the static destructors.
        qAddPostRoutine([] { GetExifToolStayOpen().CloseExifTool(); });
        return true;
    }();
    Q_UNUSED(closesWithTheApplication);
    return client;
}
