/*
 * Fetches a small text with the newest version number, compares it with the running program's and
 * tells the user the outcome. CheckForUpdates takes the busy flag and starts the fetch, and
 * InfoArrived evaluates the reply. Its ways out lead to EndCheck: at once after a failure or when
 * nothing is newer, otherwise when the dialog is finished. EndCheck records the date and frees the
 * flag, so a failed check also counts as the last one.
 */
#include "app/uAutoUpdate.h"

#include "Utils/uSettings.h"
#include "Utils/uWebAddresses.h"
#include "UtilsUI/uTaskDialog.h"
#include "app/uWebFetch.h"
#include "lang/uLang.h"
#include "platform/clsCEVersionInfo.h"
#include "platform/uZMHttp.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QWidget>

namespace {

bool GCheckRunning = false;

constexpr qint64 MaxInfoBytes = 64 * 1024;

// The value of a NAME= or CONTENT= attribute: quoted with " or ', or up to
// the next blank or ">". Nothing when the line has no such attribute.
std::optional<QString> AttributeValue(const QString &line, const QString &name)
{
    // The name must follow the line's start, a blank or "<", so NAME is not found inside
    // FILENAME=. It goes into the pattern unescaped and must be plain letters.
    static const QString pattern = QStringLiteral(R"re((?:^|[\s<])%1\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]*)))re");
    const QRegularExpression attribute(pattern.arg(name), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = attribute.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    // A group that took no part has start -1, while an empty quoted value has a real position. So
    // CONTENT="" yields an empty string, not nothing.
    for (int group = 1; group <= 3; ++group)
        if (match.capturedStart(group) >= 0)
            return match.captured(group);
    return QString();
}

std::optional<QList<qulonglong>> DottedNumbers(const QString &version)
{
    const QStringList parts = version.trimmed().split(u'.');
    QList<qulonglong> numbers;
    for (const QString &part : parts) {
        bool ok = false;
        const qulonglong number = part.toULongLong(&ok);
        // toULongLong accepts a leading plus sign, hence the extra test. An empty part fails the
        // conversion, so "", "1." and "1..2" are no versions.
        if (!ok || part.startsWith(u'+'))
            return std::nullopt;
        numbers << number;
    }
    return numbers;
}

} // namespace

QHash<QString, QString> ParseUpdateInfo(const QByteArray &text)
{
    QHash<QString, QString> tags;
    for (const QString &line : QString::fromUtf8(text).split(QRegularExpression(QStringLiteral("[\r\n]+")))) {
        const std::optional<QString> name = AttributeValue(line, QStringLiteral("NAME"));
        const std::optional<QString> content = AttributeValue(line, QStringLiteral("CONTENT"));
        // Both attributes have to stand on the same line. When a name occurs twice, the later line
        // wins.
        if (name && content && !name->isEmpty())
            tags.insert(*name, *content);
    }
    return tags;
}

std::optional<int> CompareDottedVersions(const QString &a, const QString &b)
{
    const auto left = DottedNumbers(a);
    const auto right = DottedNumbers(b);
    if (!left || !right)
        return std::nullopt;
    // Runs over the longer list, with 0 for what the shorter lacks: for "3.2" and "3.2.1" the
    // third pair is 0 and 1, giving -1.
    for (qsizetype i = 0; i < std::max(left->size(), right->size()); ++i) {
        const qulonglong x = left->value(i, 0), y = right->value(i, 0);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool AutomaticCheckDue(const QDateTime &now, const QDateTime &lastChecked, const QDateTime &dontAskBefore,
                       int frequency)
{
    if (!(lastChecked < now) || dontAskBefore > now)
        return false;
    switch (frequency) {
    case 0: return lastChecked.addDays(1) <= now;
    case 1: return lastChecked.addDays(7) <= now;
    // addMonths keeps to the month's length: a check on 31 January is due again on the last day of
    // February, at the same time of day.
    case 2: return lastChecked.addMonths(1) <= now;
    default: return false;
    }
}

TUpdateCheck::TUpdateCheck(QWidget *window)
    : QObject(window), FWindow(window)
{
}

TUpdateCheck::~TUpdateCheck()
{
    // A check cut short by the window's end leaves the next one free.
    if (FRunning)
        GCheckRunning = false;
}

bool TUpdateCheck::Busy() { return GCheckRunning; }

bool TUpdateCheck::CheckForUpdates(bool manual)
{
    if (GCheckRunning)
        return false;
    if (!manual && !AutomaticCheckDue(QDateTime::currentDateTime(), ZMSettings::LastChecked,
                                      ZMSettings::DontAskBefore, ZMSettings::Frequency))
        return false;
    // Taken before the fetch starts; from here a second call returns false, even a manual one.
    GCheckRunning = FRunning = true;
    if (!FNetwork)
        FNetwork = ZMNewHttpClient(this);
    FetchWebBytes(*FNetwork, QUrl(WebAddress(waVersionInfo)), MaxInfoBytes, this,
                  [this, manual](const TWebFetchResult &result) { InfoArrived(manual, result.Body, result.Error); });
    return true;
}

void TUpdateCheck::InfoArrived(bool manual, const QByteArray &body, const QString &error)
{
    const QString current = TCEVersionInfo(QCoreApplication::applicationFilePath()).ProductVersion;
    // A failed fetch or a missing tag leaves this empty. An empty string is no version, so both
    // end in the one failure branch below.
    const QString newest = error.isEmpty() ? ParseUpdateInfo(body).value(QStringLiteral("mxVersion")) : QString();
    const std::optional<int> order = CompareDottedVersions(current, newest);
    if (!order) {
        // An automatic check says nothing; the user who asked learns why nothing came.
        if (manual)
            OpenTaskMessage(FWindow, ZMText("ZMWebSiteCheckFailed").arg(error.isEmpty() ? ZMText("ZMWebSiteBadInfo") : error),
                            tiError);
        EndCheck();
        return;
    }
    if (*order >= 0) {
        if (manual)
            OpenTaskMessage(FWindow, ZMText("ZMWebSiteNoUpdate"), tiInformation);
        EndCheck();
        return;
    }
    if (!FDialog)
        FDialog = new TfrmAutoUpdate(FWindow);
    // The dialog is kept and reused, so a lasting connection would pile up and call EndCheck once
    // more with each showing. Until it is finished, the busy flag stays taken.
    connect(FDialog, &QDialog::finished, this, &TUpdateCheck::EndCheck, Qt::SingleShotConnection);
    FDialog->ShowConfirm(current, newest);
}

void TUpdateCheck::EndCheck()
{
    ZMSettings::LastChecked = QDateTime::currentDateTime();
    SaveAutoUpdateDates();
    // Freed before the signal, so a receiver of CheckEnded can start the next check.
    GCheckRunning = FRunning = false;
    emit CheckEnded();
}
