#include "viewer/uViewerMedia.h"

#include "viewer/ZMPlayListsMngr.h"
#include "viewer/frmMediaPlayer.h"

#include "Utils/uUserQuestions.h"
#include "platform/uPathBytes.h"

TZMViewerMedia::TZMViewerMedia(QWidget *viewerParent, TZMPlaylistManager &playlist)
    : QObject(viewerParent), FPlayer(new TfrmMMPlayer(viewerParent)), FPlaylist(playlist)
{
    FPlayer->Playlist = &FPlaylist;
    connect(FPlayer, &TfrmMMPlayer::OnMediaError, this, &TZMViewerMedia::OnEngineError);
    connect(FPlayer, &TfrmMMPlayer::OnMediaEnded, this, &TZMViewerMedia::NeedNextFile);
    connect(FPlayer, &TfrmMMPlayer::MMNeedNextFile, this, &TZMViewerMedia::NeedNextFile);
    connect(FPlayer, &TfrmMMPlayer::MMNeedPrevFile, this, &TZMViewerMedia::NeedPrevFile);
}

void TZMViewerMedia::SetOrder(const QString &setting)
{
    if (const auto order = ParseMMFrameworkOrder(setting)) {
        FMMFrmwrkOrder = *order;
        FMMFrmwrkUsed = qMin(FMMFrmwrkUsed, int(FMMFrmwrkOrder.size()) - 1);
    }
}

bool TZMViewerMedia::PlayMedia(const QString &path, int index)
{
    FPath = path;
    TZMPlayListItem item;
    const TZMPlayListItem *listed = FPlaylist.PlayListItem(index);
    if (listed && listed->FilePath == path) {
        item = *listed;
    } else {
        item.FilePath = path;
        item.IsMMProtocol = IsMMProtocolPath(path);
        item.Filename = item.IsMMProtocol ? path : path.mid(path.lastIndexOf(u'/') + 1);
    }
    if (!FPlayer->OpenWithOrder(item, FMMFrmwrkOrder, FMMFrmwrkUsed)) {
        AskUser(MMText("ZMViewMMErrPlayingCaption", {ZMPathForDisplay(item.Filename), FPlayer->LastError}),
                MMText("ZMViewMMErrPlayingTitle"), MB_OK | MB_ICONERROR, IDOK);
        return false;
    }
    if (StartPaused)
        FPlayer->Pause();
    return true;
}

// An engine failed after it opened: the next engine of the order tries, and
// once none is left the failure is said and the bytes are shown.
void TZMViewerMedia::OnEngineError()
{
    if (FMMFrmwrkUsed < FMMFrmwrkOrder.size() - 1) {
        FPlayer->Close(true);
        ++FMMFrmwrkUsed;
        QMetaObject::invokeMethod(this, &TZMViewerMedia::RetryWithNextEngine, Qt::QueuedConnection);
        return;
    }
    const QString error = FPlayer->LastError;
    FPlayer->Close(true);
    const QString name = ZMPathForDisplay(FPath.mid(FPath.lastIndexOf(u'/') + 1));
    if (IsMMProtocolPath(FPath))
        AskUser(MMText("ZMViewMMFileErrorCaption", {FPath}), MMText("ZMViewMMFileErrorTitle"), MB_OK | MB_ICONERROR, IDOK);
    else
        AskUser(MMText("ZMViewMMErrPlayingCaption", {name, error}), MMText("ZMViewMMErrPlayingTitle"),
                MB_OK | MB_ICONERROR, IDOK);
    QMetaObject::invokeMethod(this, &TZMViewerMedia::GiveUp, Qt::QueuedConnection);
}
