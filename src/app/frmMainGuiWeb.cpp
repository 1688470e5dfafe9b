// The main window's services of the web site: the update check, the news
// beside Help, and the about box.
#include "app/frmMainGui.h"

#include "Utils/uSettings.h"
#include "Utils/uWebAddresses.h"
#include "UtilsUI/uFirstPaint.h"
#include "app/frmAbout.h"
#include "app/frmRibbon.h"
#include "app/uAutoUpdate.h"
#include "app/uRSSFeed.h"
#include "platform/uZMHttp.h"
#include "Utils/uZMJob.h"

#include <QTimer>

namespace {

constexpr int UpdateCheckIntervalMs = 60 * 60 * 1000;
constexpr int FirstWebCheckDelayMs = 1500;

} // namespace

void TfrmMainGui::CheckForUpdates(bool manual)
{
    if (!FUpdateCheck)
        FUpdateCheck = new TUpdateCheck(this);
    FUpdateCheck->CheckForUpdates(manual);
}

void TfrmMainGui::ShowAbout()
{
    if (!FAbout)
        FAbout = new TFrmAbout(this);
    FAbout->open();
}

void TfrmMainGui::StartWebServices()
{
    if (FWebServicesStarted)
        return;
    FWebServicesStarted = true;
    // A window left open for days checks again once a check is due.
    auto *timer = new QTimer(this);
    timer->setInterval(UpdateCheckIntervalMs);
    connect(timer, &QTimer::timeout, this, [this] { CheckForUpdates(false); });
    timer->start();
    // The first check and the news wait until the window is on the screen and
    // its panes have had time to list. The network library and its TLS set-up
    // are then loaded on a worker, and the requests made here once that is
    // done: loaded here, they held the window for over a tenth of a second.
    ZMAfterFirstPaint(this, [this] {
        QTimer::singleShot(FirstWebCheckDelayMs, this, [this] {
            const bool fetches = ZMSettings::GetNewsRSS
                                 || AutomaticCheckDue(QDateTime::currentDateTime(), ZMSettings::LastChecked,
                                                      ZMSettings::DontAskBefore, ZMSettings::Frequency);
            if (!fetches) {
                RefreshNewsMenu(); // hides the news
                return;
            }
            RunInBackground(
                this,
                [] {
                    ZMPrepareHttp();
                    return QVariant();
                },
                [this](const QVariant &) {
                    CheckForUpdates(false);
                    RefreshNewsMenu();
                });
        });
    });
}

void TfrmMainGui::RefreshNewsMenu()
{
    if (!ZMSettings::GetNewsRSS) {
        FRibbonMenus->HideNews();
        return;
    }
    if (!FWebServicesStarted)
        return;
    if (!FNewsFeed) {
        FNewsFeed = new TRSSFeedFetcher(QUrl(WebAddress(waNewsFeed)), this);
        connect(FNewsFeed, &TRSSFeedFetcher::FetchCompleted, this, &TfrmMainGui::RefreshNewsMenu);
    }
    if (!FNewsFeed->IsFetchCompleted()) {
        FNewsFeed->StartFetch();
        return;
    }
    if (!FRibbonMenus->NewsShown())
        FRibbonMenus->FillNews(FNewsFeed->Entries());
}
