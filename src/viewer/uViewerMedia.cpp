/*
 * Plays media through one player widget, made on first use, and steps through a list of engines
 * when one fails. Settings and colours are kept here as well as handed to the player, so they can
 * be set before it exists. PlayMedia opens a path with the engine index FMMFrmwrkUsed; a later
 * failure reaches OnEngineError, which advances the index and asks by a queued signal to enter the
 * media mode again. The index outlives a PlayMedia call, so ResetEngine has to come before a file
 * that is to start with the first engine.
 */
#include "viewer/uViewerMedia.h"

#include "viewer/ExifTool.h"
#include "viewer/ZMPlayListsMngr.h"
#include "viewer/frmMediaPlayer.h"
#include "viewer/uZMMetadataMM.h"

#include "Utils/uUserQuestions.h"
#include "platform/uPathBytes.h"

#include <QStackedWidget>

namespace {
// What the metadata reader says of a file: a picture turned by its
// "Rotation" (it asks for the file unless it holds it already), and, only
// from an answer it holds for that file, which kinds of tracks it has.
void UseMetadataReaderForMedia()
{
    TZMMediaFacts &facts = MediaFacts();
    // A hook that is set already is kept; only empty ones are filled.
    if (!facts.IsRotatedVideo)
        facts.IsRotatedVideo = [](const QString &path) {
            TExifToolStayOpen &reader = ZMMetadataReader();
            if (reader.CurrentFilename() != path && !reader.GetExifInfo(path))
                return false;
            const TDescValNum rotation = reader.GetExifInfoRecord(QStringLiteral("Video"), QStringLiteral("Rotation"));
            const QString value = rotation.HasNumericValue ? rotation.NumericValue : rotation.Value;
            // A file without the record counts as not turned, and so does a value of 0; 90 counts
            // as turned.
            return rotation.Exists && value.trimmed() != QLatin1String("0");
        };
    if (!facts.TrackKind)
        facts.TrackKind = [](const QString &path) {
            TExifToolStayOpen &reader = ZMMetadataReader();
            TDetectedMediaType kind = dmtUnknown;
            if (reader.CurrentFilename().compare(path, Qt::CaseInsensitive) != 0)
                return kind;
            if (reader.Tags(CatAudio).size() > 1)
                kind = dmtAudio;
            // Tested after audio so that it wins: a file with both kinds of tracks is a video.
            if (reader.Tags(CatVideo).size() > 1)
                kind = dmtVideo;
            return kind;
        };
}
} // namespace

TZMViewerMedia::TZMViewerMedia(QStackedWidget *views, TZMPlaylistManager &playlist)
    : QObject(views), FViews(views), FPlaylist(playlist)
{
}

TfrmMMPlayer *TZMViewerMedia::Player()
{
    if (FPlayer)
        return FPlayer;
    UseMetadataReaderForMedia();
    FPlayer = new TfrmMMPlayer(FViews);
    FPlayer->Playlist = &FPlaylist;
    FViews->addWidget(FPlayer);
    connect(FPlayer, &TfrmMMPlayer::OnMediaError, this, &TZMViewerMedia::OnEngineError);
    connect(FPlayer, &TfrmMMPlayer::OnMediaEnded, this, &TZMViewerMedia::NeedNextFile);
    connect(FPlayer, &TfrmMMPlayer::MMNeedNextFile, this, &TZMViewerMedia::NeedNextFile);
    connect(FPlayer, &TfrmMMPlayer::MMNeedPrevFile, this, &TZMViewerMedia::NeedPrevFile);
    connect(FPlayer, &TfrmMMPlayer::SettingsChangedByUser, this, [this] {
        FSettings = PlayerSettings();
        emit PlayerSettingsChanged();
    });
    // FPlayer has to be set by now, as both setters only store their values while it is null. This
    // hands over what was set before the player was made.
    SetPlayerSettings(FSettings);
    if (FScopeColors)
        SetScopeColors(*FScopeColors);
    return FPlayer;
}

void TZMViewerMedia::SetScopeColors(const TScopeColors &colors)
{
    FScopeColors = colors;
    if (FPlayer)
        FPlayer->SetWaveFFTRendererColors(colors.Background, colors.ChannelRight, colors.ChannelLeft,
                                          colors.ChannelMiddel, colors.Peaks2And3, colors.ChannelDiff,
                                          colors.AllowClNone);
}

void TZMViewerMedia::SetPlayerSettings(const TPlayerSettings &settings)
{
    FSettings = settings;
    if (!FPlayer)
        return;
    FPlayer->SetRepeatList(settings.RepeatList);
    // A plain int may lie outside the enum, so it is clamped before the cast: -3 becomes 0, and
    // anything above the last type becomes vtAudioVisualizer.
    FPlayer->SetAudioVisualType(TVisualType(qBound(0, settings.AudioVisualType, int(vtAudioVisualizer))));
    FPlayer->SetAudioVisShowPresetName(settings.ShowPresetName);
}

TZMViewerMedia::TPlayerSettings TZMViewerMedia::PlayerSettings() const
{
    if (!FPlayer)
        return FSettings;
    return {FPlayer->RepeatList, int(FPlayer->AudioVisualType()), FPlayer->AudioVisShowPresetName()};
}

void TZMViewerMedia::SetOrder(const QString &setting)
{
    if (const auto order = ParseMMFrameworkOrder(setting)) {
        FMMFrmwrkOrder = *order;
        // A shorter order must not leave the index past its end: with index 2 and a new order of
        // two engines it becomes 1.
        FMMFrmwrkUsed = qMin(FMMFrmwrkUsed, int(FMMFrmwrkOrder.size()) - 1);
    }
}

bool TZMViewerMedia::PlayMedia(const QString &path, int index)
{
    FPath = path;
    TZMPlayListItem item;
    const TZMPlayListItem *listed = FPlaylist.PlayListItem(index);
    // An index that is out of date may name another file, so the path decides. Otherwise an item
    // is built from the path alone, where "/a/b.ogg" is named "b.ogg" and a protocol path keeps
    // its whole text.
    if (listed && listed->FilePath == path) {
        item = *listed;
    } else {
        item.FilePath = path;
        item.IsMMProtocol = IsMMProtocolPath(path);
        item.Filename = item.IsMMProtocol ? path : path.mid(path.lastIndexOf(u'/') + 1);
    }
    Player()->PauseWhenOpened = StartPaused;
    if (!FPlayer->OpenWithOrder(item, FMMFrmwrkOrder, FMMFrmwrkUsed)) {
        AskUser(MMText("ZMViewMMErrPlayingCaption", {ZMPathForDisplay(item.Filename), FPlayer->LastError}),
                MMText("ZMViewMMErrPlayingTitle"), MB_OK | MB_ICONERROR, IDOK);
        return false;
    }
    // Paused now, and again once the engine says the media is open: an
    // engine still opening may start playing after a pause asked too early.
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
        // Queued, so this handler, called by the player's own signal, returns before the player is
        // opened again.
        QMetaObject::invokeMethod(this, &TZMViewerMedia::RetryWithNextEngine, Qt::QueuedConnection);
        return;
    }
    // Copied before Close, so the message does not depend on what closing leaves in LastError.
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
