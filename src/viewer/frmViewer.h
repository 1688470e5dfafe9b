#pragma once
// The viewer frame: shows one path at a time in one of its display modes
// (text, binary, hex, Unicode, U-hex through our own view over the mapped
// file; RTF in a rich-text view; web pages without network; pictures), with
// a toolbar, menus, a status bar, a search pane, go-to, a file list walked by
// Prev and Next, and a watch on the shown file.
//
// Modes that need parts this build does not have (code view, media player,
// preview handlers, PDF reader, lister plug-ins) decline: the frame takes the
// mode it falls back to.
#include "Utils/libFileUtils.h"
#include "Utils/uAssocHandlers.h"
#include "viewer/frmViewerSearch.h"
#include "viewer/uFrmViewerIni.h"

#include <QColor>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QAction;
class TMediaPlayerBus;
class QComboBox;
class QFileDialog;
class QFileSystemWatcher;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPagedPaintDevice;
class QScrollArea;
class QSplitter;
class QStackedWidget;
class QTextBrowser;
class QTextEdit;
class QBoxLayout;
class QMainWindow;
class QToolBar;
class QTimer;
class QToolButton;
class TZMATBinHex;
class TFrmMetadataPane;
class TfrmDocumentHost;
class TFrmPrevHdlr;
class TZMCodeView;
class TZMFrmGoto;
class TZMViewerSearch;
class TZMPlaylistManager;
class TZMViewerMedia;
class TViewerFileLabel;
class TViewerStatusBar;

enum TZMOpenWithMode { vZMOpenWithAuto = 0, vZMOpenWithFull = 1, vZMOpenWithCompact = 2 };

enum TZMViewerMode {
    vZMmodeText = 0,
    vZMmodeBinary = 1,
    vZMmodeHex = 2,
    vZMmodeUnicode = 3,
    vZMmodeUHex = 4,
    vZMmodeRTF = 5,
    vZMmodeVideo = 6,
    vZMmodeOLE = 7,
    vZMmodeWeb = 8,
    vZMmodeSumatra = 9,
    vZMmodeImage = 10,
    vZMmodeWLX = 11,
};

// What the file's name and first bytes say about how to show it, before the
// modes this build cannot show are replaced (see TFrmViewer::OpenPath).
// forcedMode is the [QuickView] forced mode of the name, or -1.
TZMViewerMode ChooseViewerMode(const QString &path, const QByteArray &head, qint64 size, const TFrmViewerIni &ini,
                               bool detect, int forcedMode);

// Where "Save as" writes: the chosen name, with the shown file's extension
// when it has none. Empty (with a reason) when it would be the shown file.
QString SaveAsTarget(const QString &chosen, const QString &shownFile, QString *reason = nullptr);

// The regular files of the path's folder, by name ("2" before "10", letter
// case aside); hidden ones only with [Files] ShowHiddenSystem.
QStringList FilesBeside(const QString &path);

// Deletes the files handed over for deletion: only regular files (never a
// link) whose resolved folder lies inside the program's private temporary
// folder; then the first file's folder when it is left empty there.
void DeleteTempFiles(const QStringList &paths);

// The metadata reader's language for an interface language identifier;
// empty where the reader's language stays as it is.
QString ExifToolLanguageFor(int languageId);

class TFrmViewer : public QWidget
{
    Q_OBJECT
public:
    explicit TFrmViewer(QWidget *parent = nullptr);
    // Made with the settings of that file's section (LoadFromIni), which the
    // frame then applies once instead of applying its defaults first.
    TFrmViewer(QWidget *parent, const QString &iniFileName, const QString &iniSection);
    ~TFrmViewer() override;

    void LoadFromIni(const QString &fileName, const QString &section);
    void SaveToIni(const QString &fileName, const QString &section);
    TFrmViewerIni &Settings() { return FIni; }

    // Opens one path; false when nothing could be shown.
    // The path is taken by value: a caller may hand an item of the playlist,
    // which opening a playlist file replaces.
    bool OpenPath(QString path);
    void Clear() { OpenPath(QString()); }
    // Replaces the file list and shows its first item. Files handed over with
    // deleteFilesOnDestroy are deleted when the list is replaced or the frame ends.
    bool OpenFileList(const QStringList &paths, bool deleteFilesOnDestroy);
    // The full Open-with bar's applications, read on a worker since the file
    // opened: taken now, before the window's first paint, when they are read
    // within waitMs (else they come from the event loop, as always).
    void SettleOpenWithBar(int waitMs);
    bool LoadPlaylistFile(const QString &path);
    // "Save Playlist": the list written in the form of the dialog's filter
    // (1..8, see PlaylistSaveFilters); a name that gets an extension after
    // the dialog is asked about when that file exists. False when nothing
    // was written; the reason in *error unless the user declined.
    bool SavePlaylistAs(const QString &chosen, int filter, QString *error = nullptr);
    // The save dialog's filters, in the order of the filter numbers.
    static QStringList PlaylistSaveFilters();
    // Adds files dropped on the playlist pane (a single playlist file is loaded instead).
    void DropFiles(const QStringList &paths);
    // "Open Playlist": the dialog's filters, all supported formats first.
    static QStringList PlaylistOpenFilters();
    // "Remove from Playlist" (and the "." key): the selected items go; when
    // the shown one goes, the next kept one shows (else the one before).
    void RemoveSelectedFromPlaylist();

    // The mode commands: show the current path in that mode.
    // fromButton: the mode's toolbar button was pressed.
    void ShowMode(TZMViewerMode mode, bool fromButton = false);
    TZMViewerMode CurrentMode() const { return FCurrentMode; }
    QString FilePlaying() const { return FLongFilePath; }
    bool GoNext();
    bool GoPrev();
    // Repeat: Next after the last item shows the first (the player's Repeat button).
    bool RepeatList() const;
    // The next file's media starts paused (viewers started side by side).
    void StartMMPaused();

    // Search pane and go-to.
    void ShowSearchPane(const QString &value = QString());
    void FindNext();
    void FindPrev();
    void CloseSearchPane();
    // The search the main instance hands over: options and the last value.
    void SetLastSearch(bool caseSensitive, bool wholeWord, bool hexa, const QString &value);
    bool SearchPaneVisible() const;
    TZMViewerSearch *Search() const { return FSearch; }
    void ShowGotoDialog();
    // Go to a place: mode 0 line, 1 percent, 2 offset, 3 hexadecimal offset.
    // False with the message to show when the value is not a number.
    bool ApplyGoto(int mode, const QString &text, QString *error = nullptr);

    // Edit commands on the text view.
    void CopySelection();
    void CopyHexValues();
    void CopyHexView();
    bool SaveSelectionTo(const QString &target, QString *error = nullptr);
    bool SaveAsTo(const QString &chosen, QString *error = nullptr);
    // Prints the shown text: the selection when selectionOnly says so, else
    // all of it; false (with the reason) for what cannot be printed.
    bool PrintTo(QPagedPaintDevice *printer, bool selectionOnly, QString *error = nullptr);
    // A file larger than this prints only a selection.
    static constexpr qint64 MaxWholeFilePrint = 16 * 1024 * 1024;
    // Sizes in the status bar and messages: in the unit that suits them (FormatFileSize).
    static constexpr int DynamicSizeFormat = ZMSizeFormatDynamic;

    // The activation check: asks to reload a changed file, or whether to keep a removed one.
    void ReloadIfNeeded();
    // Application commands (1 back, 2 forward, 11 next track, 12 previous
    // track; the others wait for the media player); true when handled.
    bool AppCommand(int command);
    // The media player's interface on the desktop's bus while the media mode
    // shows, else null.
    TMediaPlayerBus *MediaBus() const { return FMediaBus; }
    // Embedded in the main window: Detach and Close show, Prev, Next and Open do not.
    void SetEmbedded(bool embedded);
    // Serving the main window's Preview, which hands over files as its focus
    // passes them (embedded or not): a file gone meanwhile is named, not boxed.
    void SetServesPreview(bool serves) { FServesPreview = serves; }
    // "Close window": the host decides (CloseQuery); a video playing in
    // full screen only leaves full screen.
    void RequestClose();
    bool PlayingFullScreen() const;

    TZMATBinHex *BinHex() const { return FBinHex; }
    // The code view, made the first time a file goes to it.
    TZMCodeView *CodeView() const { return FCodeView; }
    // Shows the file with this lexer ("null": without highlighting).
    void ApplyLexer(const QString &name);
    bool ExportHtmlTo(const QString &fileName, QString *error = nullptr);
    // The style files again, with the frame's colours.
    void ReloadScintillaStyles();

    // The frame's colours, taken from the skin by its window (ApplySkin);
    // CommitColorChanges gives them to the views, the player's scope and
    // the search. An invalid colour leaves the palette's in place.
    QColor ColorBackGround, ColorForeGround, ColorBackGroundSel, ColorForeGroundSel, ColorBackGroundFoc,
        ColorForeGroundFoc, ColorPanelBackGround, ColorPanelForeGround, ColorAccent;
    void CommitColorChanges(bool isDarkerTheme);
    // The audio scope's colours: kept, and given to the player now or when it is made.
    void SetWaveFFTRendererColors(const QColor &background, const QColor &channelRight, const QColor &channelLeft,
                                  const QColor &channelMiddel, const QColor &peaks2And3, const QColor &channelDiff,
                                  bool allowClNone);
    QColor ColorWaveFFTBackground, ColorWaveFFTChannelRight, ColorWaveFFTChannelLeft, ColorWaveFFTChannelMiddel,
        ColorWaveFFTPeaks2And3, ColorWaveFFTChannelDiff;
    QMenu *LexerMenu() const { return FMenuLexer; }
    QAction *ShowMinimapAction() const { return FActShowMinimap; }
    QAction *NonPrintableAction() const { return FActNonPrintable; }
    // Where the code view's style files are: "Lexers/" beside the program.
    QString LexersFolder;
    // Files above this size are not highlighted.
    static constexpr qint64 MaxCodeViewSize = 262144000;
    TZMViewerMedia *Media() const { return FMedia; }
    // The views of the RTF, web and picture modes: made the first time a
    // file shows in them, null before.
    QTextEdit *RichEdit() const { return FRichEdit; }
    QTextBrowser *WebView() const { return FWeb; }
    QLabel *Picture() const { return FPicture; }
    TFrmMetadataPane *InfoPane() const { return FInfoPane; }
    QListView *PlaylistView() const { return FPlaylistView; }
    // Made when a file first shows in them: null until then.
    TfrmDocumentHost *DocumentHost() const { return FDocHost; }
    TFrmPrevHdlr *PreviewFrame() const { return FPrevHdlr; }
    QAction *InfoAction() const { return FActInfo; }
    QWidget *CurrentViewer() const;
    // What the frame says while no viewer shows (nothing to preview, a folder).
    QString EmptyText() const;
    // Whether view (possibly not made yet) is the one showing.
    bool IsShowing(const QWidget *view) const { return view && CurrentViewer() == view; }
    QStringList StatusTexts() const;
    bool PlaylistVisible() const;
    QAction *ModeAction(TZMViewerMode mode) const;
    bool ForceFocusInTextMode = true;
    // The Open-with bar's form: the setting, unless it says Auto; then the
    // host's choice (compact inside the main window), else full.
    TZMOpenWithMode OpenWithModeOverride = vZMOpenWithAuto;
    TZMOpenWithMode GetOpenWithMode() const;
    QToolBar *HandlersBar() const { return FHandlersBar; }
    QToolBar *ToolBar() const { return FToolBar; }
    QMainWindow *ToolBarDock() const { return FBars; }

signals:
    void FileOpened(const QString &path);
    void CloseQuery();
    void DetachQuery();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The frame itself (frmViewer.cpp): its parts put together, the settings,
    // colours, the Open-with bar, the media keys and the watch on the file.
    void BuildUi();
    void BuildToolBarDock();
    void BuildInfoPane();
    void ApplyTextFont();
    void ApplyHexColors();
    bool TextNeedsOemFont() const;
    void UpdateViewerSettings();
    void ApplyMetadataLanguage();
    void ApplyViewColors();
    void UpdateMediaBus();
    // Reads the shown file's metadata into the Info pane, once the frame was
    // painted: exiftool's answer never holds the file's first screen.
    void RefreshInfoPane();
    void UpdateOpenWithBar();
    void FillOpenWithBar(quint64 request, const QString &path, const TAssocHandlerList &handlers);
    void StartFileNotification(const QString &path);
    void OnFileChanged();

    // Menus and commands (frmViewerCommands.cpp).
    void BuildMenus();
    void BuildModeButtons();
    void BuildFileMenu();
    void BuildEditMenu();
    void AddSearchItems();
    void BuildCodePageMenu();
    void BuildToolBarToggles();
    void AddMenuButtons();
    void FillCodePageMenu();
    // A right click in a view of text opens the Edit menu.
    void AttachTextMenu(QWidget *view);
    void RememberCaptions();
    void RefreshCaptions();
    void UpdateEditMenu();
    void UpdateTextMenuItems();
    // The Viewers page of the options dialog; what it changed takes effect at once.
    void ShowPreferences();
    void AskSaveAs();
    void AskSaveSelection();
    void AskOpen();
    void AskPrint();
    QFileDialog *NewFileDialog(int mode);
    QFileDialog *NewSaveDialog();
    QString Message(const char *key) const;
    // The text view's selection, read from the file. A file shortened under
    // the view fails: the view maps it anew and the reason goes to *error,
    // or to a box when error is null.
    bool ReadViewSelection(QByteArray &bytes, QString *error = nullptr);
    QString HexViewOf(const QByteArray &bytes) const;

    // The mode switch (frmViewerModes.cpp).
    void BuildViews();
    void ForgetShownFile();
    bool CanOpenFile(const QString &path);
    void TakeShownFile(const QString &path);
    bool ShowFileInItsMode(const QString &path, bool detect);
    TZMViewerMode ModeToOpen(const QString &path, bool detect);
    void MarkShownInList();
    // A file that cannot be shown: a box in a window of its own; in the main
    // window's Preview, which follows the focus, the reason in the file label.
    void ReportOpenFailure(const QString &message);
    void CloseViewersExcept(QWidget *keep);
    QTextEdit *MakeRichEdit();
    QTextBrowser *MakeWebView();
    QScrollArea *MakePictureView();
    TfrmDocumentHost *MakeDocumentHost();
    TFrmPrevHdlr *MakePreviewFrame();
    bool ShowTextFamily(TZMViewerMode mode);
    void ShowRtf();
    void ShowWeb();
    bool ShowImage();
    void PlayMedia();
    // Opens the path in the mode whatever detection would choose.
    void ReopenWithMode(const QString &path, TZMViewerMode mode);
    void ShowDocument();
    void FinishModeCommand(TZMViewerMode mode, QWidget *viewer);
    void KeepTextPosition();
    void OnWebLink(const QUrl &url);

    // The file list and the playlist pane (frmViewerFileList.cpp).
    void BuildPlaylistPane();
    bool PlaylistViewEvent(QObject *watched, QEvent *event);
    void RefreshPlaylistView();
    bool OpenIndex(int index);
    // A viewer of one file: the file `step` places beside it by name.
    bool OpenBeside(int step);
    void AskSavePlaylist();
    void AskOpenPlaylist();
    void AskAddToPlaylist();
    QFileDialog *NewPlaylistDialog(int mode);
    bool PlaylistDropEvent(QEvent *event);

    // The search pane and go-to (frmViewerSearch.cpp).
    void EnsureSearchPane();
    // findNext: the pane presses "find next" once it shows (as the menu's Find does).
    void OpenSearchPane(const QString &value, bool findNext);
    QString LastSearchValue() const;
    bool FindNextOnKeyEnter(QObject *watched, QEvent *event);
    void FocusSearchedView();
    void ApplySearchSettings();
    void SetSearchOption(TViewerSearchPane::TOption option, bool on);
    void ApplySearchOption(TViewerSearchPane::TOption option, bool on);
    bool HighlightAllFits() const; // the shown file is small enough to mark every match
    void OnFindResult(bool found, bool wrapped);

    // The status bar and the file label (frmViewerStatusBar.cpp).
    void BuildFileLabel();
    void BuildStatusBar();
    void UpdateStatusBar();

    // The code view's part of the frame (frmViewerCodeView.cpp).
    bool OpenInCodeView();
    void CreateCodeView();
    void BuildCodeViewActions();
    void ApplyCodeViewSettings();
    void BuildLexerMenu();
    void UpdateLexerMenu();
    void AskExportHtml();
    void KeepCodeViewPosition();
    void UpdateCodeViewStatus();

    TFrmViewerIni FIni;
    TZMPlaylistManager &FPlaylist;
    TZMViewerSearch *FSearch = nullptr;

    QMainWindow *FBars = nullptr; // where the toolbars dock, around the rest of the frame
    QBoxLayout *FClientLayout = nullptr;
    QToolBar *FToolBar = nullptr;
    QToolBar *FHandlersBar = nullptr;
    QMenu *FMenuOpenWith = nullptr;
    QAction *FActOpenWithCompact = nullptr;
    QString FShownMimeType; // of the file the full Open-with bar lists applications for
    quint64 FOpenWithRequest = 0; // counts the bar's requests for its applications
    quint64 FOpenWithFilled = 0;  // the request whose answer the bar shows
    QMenu *FMenuFile = nullptr;
    QMenu *FMenuEdit = nullptr;
    QMenu *FMenuCodePage = nullptr;
    QSplitter *FSplitter = nullptr;
    QWidget *FPlaylistPane = nullptr; // the pane's buttons and the list
    QListView *FPlaylistView = nullptr;
    QStackedWidget *FViewers = nullptr;
    QLabel *FNothing = nullptr;
    TZMATBinHex *FBinHex = nullptr;
    QTextEdit *FRichEdit = nullptr;
    QTextBrowser *FWeb = nullptr;
    QScrollArea *FPictureArea = nullptr;
    QLabel *FPicture = nullptr;
    TFrmMetadataPane *FInfoPane = nullptr;
    TfrmDocumentHost *FDocHost = nullptr;
    TFrmPrevHdlr *FPrevHdlr = nullptr;
    QAction *FActInfo = nullptr;
    TZMViewerMedia *FMedia = nullptr;
    TMediaPlayerBus *FMediaBus = nullptr;
    TViewerSearchPane *FSearchPane = nullptr;
    TViewerStatusBar *FStatusBar = nullptr;
    TViewerFileLabel *FFileLabel = nullptr;
    bool FServesPreview = false;
    QHash<int, QAction *> FModeActions;
    QAction *FActPrev = nullptr;
    QAction *FActNext = nullptr;
    QAction *FActOpen = nullptr;
    QAction *FActDetach = nullptr;
    QAction *FActExit = nullptr;
    QAction *FActDetachItem = nullptr;
    QAction *FActWordWrap = nullptr;
    QAction *FActNonPrintable = nullptr;
    QAction *FActPlaylist = nullptr;
    QAction *FActSelectLine = nullptr;
    QAction *FActSelectAll = nullptr;
    QAction *FActCopy = nullptr;
    QList<QAction *> FSearchActions; // find, next, previous, go to
    QAction *FActSaveSelection = nullptr;
    QAction *FActEditSaveSelection = nullptr; // the same command in the Edit menu and the text's menu
    QAction *FActCopyHexValues = nullptr;
    QAction *FActCopyHexView = nullptr;
    QAction *FActSaveAs = nullptr;
    QAction *FActPrint = nullptr;
    QFileSystemWatcher *FWatch = nullptr;
    TZMCodeView *FCodeView = nullptr;
    QPointer<TZMFrmGoto> FGotoDialog;
    QMenu *FMenuLexer = nullptr;
    QMenu *FMenuLexersForFile = nullptr;
    QAction *FActShowMinimap = nullptr;
    QAction *FActExportHtml = nullptr;
    QToolButton *FLexerButton = nullptr;
    bool FForceLexer = false;
    QString FForceLexerName;
    QString FLastLexerUsed;
    bool FFileIsUTF8 = false;

    TZMViewerMode FModeToUse = vZMmodeText;
    TZMViewerMode FCurrentMode = vZMmodeText;
    QString FLongFilePath;
    QString FLongFileName;
    qint64 FFileSize = 0;
    bool FRealPlayListPlaying = false;
    bool FPlaylistFileShown = false; // the playing list's own file is shown, its list kept
    qint64 FSavSelStart = 0, FSavSelLength = 0, FSavPos = 0;
    int FCurrentIdxFromList = -1;
    int FPreviousCurrentIdxFromList = -1;
    QStringList FHandedOver; // files to delete with the list
    bool FWalksFolder = false; // one file was given: Prev and Next walk its folder
    bool FPaintedOnce = false;
    bool FFileHasChanged = false;
    bool FFileDoesntExistButKeepIt = false;
    bool FCheckingReload = false;
    bool FDetectionSuspended = false;
    bool FCodePagesChecked = false;
};
