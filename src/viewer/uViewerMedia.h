#pragma once
// The viewer's media mode: which engine plays the shown file, in the order
// of the "MMFrameworkOrder" setting, moving to the next engine when one
// fails, and ending in a message and the Binary mode when none can play it.
#include <QColor>
#include <QList>
#include <QObject>

#include <optional>

class TfrmMMPlayer;
class TZMPlaylistManager;
class QStackedWidget;

class TZMViewerMedia : public QObject
{
    Q_OBJECT
public:
    // The player is made, and added to the views, the first time it is asked
    // for: most viewers never play anything.
    TZMViewerMedia(QStackedWidget *views, TZMPlaylistManager &playlist);

    TfrmMMPlayer *Player();
    bool HasPlayer() const { return FPlayer != nullptr; }
    // Takes the setting when it is a valid order; otherwise keeps the one before.
    void SetOrder(const QString &setting);
    QList<int> Order() const { return FMMFrmwrkOrder; }
    int EngineUsed() const { return FMMFrmwrkUsed; }
    // A file opened anew starts again with the first engine of the order.
    void ResetEngine() { FMMFrmwrkUsed = 0; }
    // Plays the path (the playlist item at `index` when it is that path);
    // false when no engine could, after saying why.
    bool PlayMedia(const QString &path, int index);
    // The next media played starts paused (viewers started side by side).
    bool StartPaused = false;
    // The player's settings: given to the player now and when it is made;
    // what the user changes in the player is read back by PlayerSettings.
    struct TPlayerSettings
    {
        bool RepeatList = true;
        int AudioVisualType = 2; // TVisualType
        bool ShowPresetName = false;
    };
    void SetPlayerSettings(const TPlayerSettings &settings);
    TPlayerSettings PlayerSettings() const;
    // The audio scope's colours (the skin's): given to the player now and when it is made.
    struct TScopeColors
    {
        QColor Background, ChannelRight, ChannelLeft, ChannelMiddel, Peaks2And3, ChannelDiff;
        bool AllowClNone = false;
    };
    void SetScopeColors(const TScopeColors &colors);

signals:
    // An engine failed while playing and the next one is to try: enter the media mode again.
    void RetryWithNextEngine();
    // No engine is left: show the file's bytes.
    void GiveUp();
    void NeedNextFile();
    void NeedPrevFile();
    // The user changed a setting in the player (Repeat, visualisation).
    void PlayerSettingsChanged();

private:
    void OnEngineError();

    QStackedWidget *FViews;
    TfrmMMPlayer *FPlayer = nullptr;
    TZMPlaylistManager &FPlaylist;
    QList<int> FMMFrmwrkOrder{0, 1, 2};
    int FMMFrmwrkUsed = 0;
    QString FPath;
    TPlayerSettings FSettings;
    std::optional<TScopeColors> FScopeColors;
};
