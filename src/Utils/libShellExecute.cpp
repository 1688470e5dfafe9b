#include "Utils/libShellExecute.h"

#include "Utils/uCommandLine.h"
#include "Utils/uPIDL.h"
#include "Utils/uSettingsLists.h"
#include "Utils/uUserQuestions.h"
#include "lang/uLang.h"
#include "platform/uOSServices.h"
#include "platform/uElevation.h"
#include "platform/uPaths.h"
#include "platform/uPosixFiles.h"
#include "platform/uProgramSearch.h"
#include "platform/uXdgApps.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>

#include <cerrno>

namespace {

int DefaultRunner(const TLaunchPlan &plan);
TLaunchRunner Runner = &DefaultRunner;

int DefaultRunner(const TLaunchPlan &plan)
{
    int error = 0;
    if (StartDetachedProcess(plan.Program, plan.Arguments, &error, plan.WorkingFolder))
        return seOk;
    return error == EACCES || error == EPERM ? seAccessDenied : seFileNotFound;
}

bool IsUrl(const QString &text)
{
    const qsizetype colon = text.indexOf(u':');
    if (colon < 2 || text.startsWith(u'/'))
        return false;
    const QUrl url(text);
    return url.isValid() && !url.scheme().isEmpty() && url.scheme().size() == colon;
}

TLaunchPlan Plan(const QString &program, const QStringList &arguments)
{
    return TLaunchPlan{program, arguments, seOk};
}

TLaunchPlan Failure(int code) { return TLaunchPlan{QString(), QStringList(), code}; }

TLaunchPlan XdgOpen(const QString &target)
{
    const QString xdgOpen = ZMFindProgram(QStringLiteral("xdg-open"));
    return xdgOpen.isEmpty() ? Failure(seNoAssociation) : Plan(xdgOpen, {target});
}

// An application's desktop entry started with files (none to just start it).
TLaunchPlan PlanDesktopEntry(const TZMDesktopEntry &entry, const QStringList &files)
{
    if (entry.Type.compare(u"Link", Qt::CaseInsensitive) == 0)
        return Failure(seNoAssociation);
    const QStringList command = ZMXdgApps::CommandLine(entry, files);
    if (command.isEmpty())
        return Failure(seAssocIncomplete);
    return Plan(command.first(), command.mid(1));
}

bool IsDesktopEntryFile(const QString &path)
{
    return path.endsWith(QLatin1String(".desktop")) && ZMPosix::IsRegularFile(path);
}

// The first bytes of a file, links followed; enough for the type's magic.
QByteArray FileHead(const QString &path)
{
    constexpr qint64 HeadSize = 4096;
    QFile file;
    return ZMPosix::OpenFile(file, path, QIODevice::ReadOnly) ? file.read(HeadSize) : QByteArray();
}

// The type of a file from its name and its content together, so that a name
// cannot make a program pass for a document, nor content a document for a
// program.
QMimeType TypeOfFile(const QString &path, const QByteArray &head)
{
    static const QMimeDatabase db;
    return db.mimeTypeForFileNameAndData(path.section(u'/', -1), head);
}

bool InheritsAny(const QMimeType &type, std::initializer_list<const char *> names)
{
    for (const char *name : names)
        if (type.inherits(QLatin1String(name)))
            return true;
    return false;
}

// An ELF file the kernel starts as a program: a fixed-address executable, or
// a position-independent one (a shared object that names an interpreter,
// which a library does not).
bool IsElfExecutable(const QByteArray &head)
{
    if (!head.startsWith("\x7F" "ELF") || head.size() < 64)
        return false;
    const bool is64 = head[4] == 2;
    const bool little = head[5] == 1;
    auto number = [&](qsizetype at, int size) -> quint64 {
        quint64 value = 0;
        if (at < 0 || at + size > head.size())
            return 0;
        for (int i = 0; i < size; ++i)
            value |= quint64(quint8(head[at + (little ? i : size - 1 - i)])) << (8 * i);
        return value;
    };
    constexpr quint64 ExecutableType = 2, SharedType = 3, InterpreterHeader = 3;
    const quint64 type = number(16, 2);
    if (type == ExecutableType)
        return true;
    if (type != SharedType)
        return false;
    const quint64 headersAt = is64 ? number(32, 8) : number(28, 4);
    const quint64 headerSize = number(is64 ? 54 : 42, 2);
    const quint64 headerCount = number(is64 ? 56 : 44, 2);
    for (quint64 i = 0; i < headerCount && headerSize > 0; ++i) {
        const quint64 at = headersAt + i * headerSize;
        if (at + 4 > quint64(head.size()))
            break; // past what was read: taken for a library
        if (number(qsizetype(at), 4) == InterpreterHeader)
            return true;
    }
    return false;
}

} // namespace

bool IsProgramFile(const QString &path)
{
    if (!ZMPosix::IsRegularFile(path) || !ZMPosix::CanExecute(path))
        return false;
    const QByteArray head = FileHead(path);
    const QMimeType type = TypeOfFile(path, head);
    if (type.inherits(QStringLiteral("application/x-desktop")))
        return true;
    if (InheritsAny(type, {"application/x-executable", "application/x-sharedlib", "application/x-pie-executable"})
        && IsElfExecutable(head))
        return true;
    // A script: a type that runs (a shell, Python, Perl script...) and the
    // line that names its interpreter.
    return type.inherits(QStringLiteral("application/x-executable")) && head.startsWith("#!");
}

namespace {

// A document opens with its type's application as the desktop's associations
// name it. Without one nothing is started: a launcher asked to open it would
// find nothing either, and its failure would come after we reported success.
TLaunchPlan PlanDocument(const QString &file)
{
    const QMimeType type = TypeOfFile(file, FileHead(file));
    const auto entry = ZMXdgApps::DefaultApplication(type.name());
    return entry ? PlanDesktopEntry(*entry, {file}) : Failure(seNoAssociation);
}

TOpenWithChooser GOpenWithChooser = nullptr;

} // namespace

TLaunchPlan ElevatedPlan(const TLaunchPlan &plan)
{
    if (plan.Error != seOk)
        return plan;
    const QString pkexec = ZMElevation::PkexecPath();
    if (pkexec.isEmpty())
        return Failure(seAccessDenied);
    return Plan(pkexec, QStringList{plan.Program} + plan.Arguments);
}

void SetLaunchRunner(TLaunchRunner runner) { Runner = runner ? runner : &DefaultRunner; }

TLaunchPlan PlanShellExecute(const QString &file, const QString &parameters, const QString &verb)
{
    const QStringList arguments = parameters.trimmed().isEmpty() ? QStringList() : SplitArguments(parameters);
    const bool runAs = verb.compare(u"runas", Qt::CaseInsensitive) == 0;
    if (file.isEmpty())
        return Failure(seFileNotFound);
    if (IsUrl(file))
        return XdgOpen(file);

    TLaunchPlan plan;
    if (!file.contains(u'/')) {
        // A bare program name is looked up in PATH, never in the current folder.
        const QString program = ZMFindProgram(file);
        plan = program.isEmpty() ? Failure(seFileNotFound) : Plan(program, arguments);
        return runAs ? ElevatedPlan(plan) : plan;
    }
    // Our own checks on the path's bytes: QFileInfo cannot reach a name that is not UTF-8.
    const QString path = QFileInfo(file).absoluteFilePath();
    if (!ZMPosix::Exists(path))
        return Failure(ZMPosix::IsFolder(QFileInfo(path).absolutePath()) ? seFileNotFound : sePathNotFound);
    // Only a file whose type is a program and that may be executed starts;
    // any other opens with its type's application, whatever its mode bits.
    const bool program = IsProgramFile(path);
    if (program && IsDesktopEntryFile(path)) {
        const auto entry = ZMXdgApps::ReadDesktopEntry(path);
        plan = entry ? PlanDesktopEntry(*entry, arguments) : Failure(seAssocIncomplete);
    } else if (program)
        plan = Plan(path, arguments);
    else if (!ZMPosix::CanRead(path))
        return Failure(seAccessDenied);
    else if (ZMPosix::IsFolder(path))
        plan = XdgOpen(path);
    else
        plan = PlanDocument(path);
    return runAs ? ElevatedPlan(plan) : plan;
}

int StartLaunchPlan(const TLaunchPlan &plan)
{
    if (plan.Error != seOk)
        return plan.Error;
    return Runner(plan);
}

void SetOpenWithChooser(TOpenWithChooser chooser) { GOpenWithChooser = chooser; }

bool ShellExecuteFile(QWidget *window, const QString &file, const QString &parameters, int showCmd, const QString &verb)
{
    Q_UNUSED(showCmd); // window placement is the started program's own affair here
    const int code = StartLaunchPlan(PlanShellExecute(file, parameters, verb));
    if (code == seNoAssociation && GOpenWithChooser && file.startsWith(u'/') && ZMPosix::IsRegularFile(file))
        ReportNoAssociation(window, file);
    else
        ReportShellExecuteError(window, code);
    return code == seOk;
}

void ReportNoAssociation(QWidget *window, const QString &file)
{
    if (!GOpenWithChooser) {
        ReportShellExecuteError(window, seNoAssociation);
        return;
    }
    const QString text = ShellExecuteErrorText(seNoAssociation) + QStringLiteral("\n\n") + ZMText("ZMExecErrChooseApp");
    if (AskUser(text, ZMText("ZMExecErrError"), MB_YESNO | MB_ICONERROR, IDNO) == IDYES)
        GOpenWithChooser(window, file);
}

bool ShellExecutePIDL(QWidget *window, const ItemIdList &item, const QString &verb, int showCmd)
{
    const QString path = PIDLToPath(item);
    if (path.startsWith(u'/'))
        return ShellExecuteFile(window, path, QString(), showCmd, verb);
    // Virtual folders have no program of their own to open them.
    ReportShellExecuteError(window, seNoAssociation);
    return false;
}

bool EditFileWithEditor(QWidget *window, const QString &file, bool shiftDown, const QString &workingFolder)
{
    const TProgramCommand editor = GetEditorForFile(file, shiftDown);
    if (editor.IsEmpty()) {
        ShowShellExecuteError(window, ZMText("ZMExecErrNoEditor"));
        return false;
    }
    const QString name = editor.Program.section(u'/', -1);
    // An editor that cannot open the file usually says so by ending at once.
    constexpr int EditorGraceMs = 2000;
    // Shown on whatever window is active by then: the one asked may be gone.
    auto ended = [name](int exitCode, int signal) {
        ShowShellExecuteError(nullptr, signal ? ZMText("ZMExecErrEditorKilled").arg(name).arg(signal)
                                             : ZMText("ZMExecErrEditorEnded").arg(name).arg(exitCode));
    };
    int error = 0;
    if (StartWatchedProcess(editor.Program, editor.Arguments, EditorGraceMs, QCoreApplication::instance(), ended,
                            &error, workingFolder))
        return true;
    ShowShellExecuteError(window, ZMText("ZMExecErrEditorStart").arg(editor.Program, qt_error_string(error)));
    return false;
}

QString ShellExecuteErrorText(int code)
{
    switch (code) {
    case seFileNotFound: return ZMText("ZMExecErrFileNotFound");
    case sePathNotFound: return ZMText("ZMExecErrPathNotFound");
    case seAccessDenied: return ZMText("ZMExecErrAccessDenied");
    case seOutOfMemory: return ZMText("ZMExecErrOutOfMemory");
    case seSharingViolation: return ZMText("ZMExecErrSharingViolation");
    case seAssocIncomplete: return ZMText("ZMExecErrAssocIncomplete");
    case seDdeTimeout: return ZMText("ZMExecErrDdeTimeout");
    case seDdeFail: return ZMText("ZMExecErrDdeFail");
    case seDdeBusy: return ZMText("ZMExecErrDdeBusy");
    case seNoAssociation: return ZMText("ZMExecErrNoAssociation");
    case seDllNotFound: return ZMText("ZMExecErrDllNotFound");
    }
    return QString();
}

void ReportShellExecuteError(QWidget *window, int code)
{
    const QString message = ShellExecuteErrorText(code);
    if (!message.isEmpty())
        ShowShellExecuteError(window, message);
}

void ShowShellExecuteError(QWidget *window, const QString &message)
{
    Q_UNUSED(window); // the task dialog parents itself on the active window
    AskUser(message, ZMText("ZMExecErrError"), MB_OK | MB_ICONERROR, IDOK);
}

namespace {

// An application that takes one file at a time gets one start per file.
QList<TLaunchPlan> PlansForEntry(const TZMDesktopEntry &entry, const QStringList &files)
{
    QList<TLaunchPlan> plans;
    if (ZMXdgApps::ExecTakesOneFile(entry) && files.size() > 1)
        for (const QString &file : files)
            plans << PlanDesktopEntry(entry, {file});
    else
        plans << PlanDesktopEntry(entry, files);
    return plans;
}

// Starts every plan when all of them can start; the first failure code.
int StartPlans(const QList<TLaunchPlan> &plans)
{
    if (plans.isEmpty())
        return seNoAssociation;
    for (const TLaunchPlan &plan : plans)
        if (plan.Error != seOk)
            return plan.Error;
    int result = seOk;
    for (const TLaunchPlan &plan : plans) {
        const int code = StartLaunchPlan(plan);
        if (result == seOk)
            result = code;
    }
    return result;
}

} // namespace

int StartDesktopEntryWithFiles(const TZMDesktopEntry &entry, const QStringList &files)
{
    return StartPlans(PlansForEntry(entry, files));
}

int StartLauncherEntry(const TZMDesktopEntry &entry, const QStringList &arguments, bool runAs,
                       const QString &workingFolder)
{
    QList<TLaunchPlan> plans = PlansForEntry(entry, arguments);
    for (TLaunchPlan &plan : plans) {
        if (runAs)
            plan = ElevatedPlan(plan);
        if (!workingFolder.isEmpty())
            plan.WorkingFolder = workingFolder;
    }
    return StartPlans(plans);
}

bool DropOnFileViaDropHandler(const QStringList &files, const QString &targetFile)
{
    const QString target = QFileInfo(targetFile).absoluteFilePath();
    QList<TLaunchPlan> plans;
    if (IsDesktopEntryFile(target)) {
        if (const auto entry = ZMXdgApps::ReadDesktopEntry(target))
            plans = PlansForEntry(*entry, files);
    } else if (IsProgramFile(target)) {
        plans << Plan(target, files);
    }
    return StartPlans(plans) == seOk;
}

bool StartZMViewer(const QString &path, const QString &tilePosition)
{
    QStringList arguments = {QStringLiteral("-ZMViewer"), path};
    if (!tilePosition.isEmpty())
        arguments << QString() << tilePosition; // the third argument, a skin name, is not used
    // The path's bytes reach the viewer unchanged, also when they are not
    // UTF-8; it runs in the file's folder, as a viewer opened there would.
    TLaunchPlan plan = Plan(QCoreApplication::applicationFilePath(), arguments);
    plan.WorkingFolder = ParentFolderOf(path);
    return StartLaunchPlan(plan) == seOk;
}
