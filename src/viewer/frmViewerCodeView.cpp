// The viewer frame's side of the code view: when a file goes to it, the
// lexer menus, the minimap item, HTML export, and its status and positions.
#include "viewer/frmViewer.h"
#include "viewer/frmViewerStatusBar.h"
#include "viewer/frmViewerParts.h"

#include "Utils/uSettingsFiles.h"
#include "Utils/uUserQuestions.h"
#include "Utils/libFileUtils.h"
#include "lang/uLang.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"
#include "platform/uZMUserFolders.h"
#include "viewer/uCodeLexers.h"
#include "viewer/uCodeView.h"
#include "viewer/uZMATBinHex.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QLayout>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>

// Needs the toolbar, the Edit menu and the status bar already made, since it adds to all three.
// The code view itself is made later, by OpenInCodeView, so the handler tests FCodeView: until
// then the toggle only stores the setting.
void TFrmViewer::BuildCodeViewActions()
{
    FActShowMinimap = FToolBar->addAction(ZMText("ZMViewMenuShowMinimap"));
    FActShowMinimap->setCheckable(true);
    connect(FActShowMinimap, &QAction::toggled, this, [this](bool on) {
        FIni.SetBool(QStringLiteral("ShowMinimapOnCodeView"), on);
        if (FCodeView)
            FCodeView->SetMinimapVisible(on);
    });
    FMenuLexer = new QMenu(this);
    FMenuEdit->addMenu(FMenuLexer);
    FLexerButton = FStatusBar->AddMenuButton(FMenuLexer, false);
    FMenuLexer->menuAction()->setVisible(false);
    BuildLexerMenu();
    // A folder set earlier is kept. The path must end with a slash, because the style files' names
    // are appended to it directly.
    if (LexersFolder.isEmpty())
        LexersFolder = (ShippedDataFolder.isEmpty() ? ProgramDataFolder() : ShippedDataFolder) + QStringLiteral("Lexers/");
}

// On failure FCodeView stays null and the reason goes only to the log. OpenInCodeView then refuses
// the file, and tries to make the view again for the next one that wants a lexer.
void TFrmViewer::CreateCodeView()
{
    QString error;
    FCodeView = NewCodeView(FViewers, &error);
    if (!FCodeView) {
        qWarning("%s", qPrintable(error));
        return;
    }
    FViewers->addWidget(FCodeView);
    QWidget *editor = FCodeView->EditorWidget();
    editor->setFont(FBinHex->font());
    editor->installEventFilter(this); // Enter finds the next match while the search pane shows
    AttachTextMenu(editor);
    connect(FCodeView, &TZMCodeView::ScintillaUpdateUI, this, &TFrmViewer::KeepCodeViewPosition);
    connect(FCodeView, &TZMCodeView::CloseMinimap, this, [this] {
        // With the signals blocked below, the handler of FActShowMinimap does not run, so the
        // setting is written here by hand.
        FIni.SetBool(QStringLiteral("ShowMinimapOnCodeView"), false);
        FActShowMinimap->blockSignals(true);
        FActShowMinimap->setChecked(false);
        FActShowMinimap->blockSignals(false);
    });
    ReloadScintillaStyles();
    ApplyCodeViewSettings();
}

// Also works before the code view exists: the minimap item then still takes its state from the
// settings. The signals are blocked because toggled would otherwise write the same value back.
void TFrmViewer::ApplyCodeViewSettings()
{
    const bool minimap = FIni.Bool(QStringLiteral("ShowMinimapOnCodeView"));
    FActShowMinimap->blockSignals(true);
    FActShowMinimap->setChecked(minimap);
    FActShowMinimap->blockSignals(false);
    if (!FCodeView)
        return;
    FCodeView->SetWordWrap(FIni.Bool(QStringLiteral("TextWrap")));
    FCodeView->SetShowNonPrintable(FIni.Bool(QStringLiteral("TextPrintNonVisible")));
    FCodeView->SetMinimapOnRight(FIni.Bool(QStringLiteral("ShowMinimapOnRight")));
    FCodeView->SetMinimapVisible(minimap);
}

void TFrmViewer::ReloadScintillaStyles()
{
    if (!FCodeView)
        return;
    // The frame's colours (the palette's until the window gives them): a dark
    // background turns the style files' colours over.
    const QPalette p = palette();
    const auto either = [](const QColor &frame, const QColor &palette) { return frame.isValid() ? frame : palette; };
    // Order matters: the old styles go first, then the colours are set, then they are judged for
    // inversion, and only after that are the style files read, the shared one before the
    // language's own.
    FCodeView->ClearStyles();
    FCodeView->SetColors(either(ColorBackGround, p.color(QPalette::Base)), either(ColorForeGround, p.color(QPalette::Text)),
                         either(ColorBackGroundSel, p.color(QPalette::Highlight)),
                         either(ColorForeGroundSel, p.color(QPalette::HighlightedText)),
                         either(ColorBackGroundFoc, p.color(QPalette::AlternateBase)),
                         either(ColorForeGroundFoc, p.color(QPalette::Text)));
    FCodeView->EvaluateIfColorsNeedInversion();
    FCodeView->SetStyles(LexersFolder + QStringLiteral("_ZMSciHighlighter.ini"));
    if (FCodeView->CurrentLanguage() != NullLanguage)
        FCodeView->SetStyles(LexersFolder + StyleFileNameOf(FCodeView->CurrentLanguage()));
}

// Returns true only when the code view has taken the file; on false the caller has to show it
// another way. A forced lexer overrides the file name: with FForceLexer set and NullLanguage as
// the name, there are no candidates and nothing is forced, so the file is refused whatever it is
// called.
bool TFrmViewer::OpenInCodeView()
{
    if (FLongFilePath.isEmpty())
        return false;
    const QStringList candidates = FForceLexer ? QStringList() : LexersForFileName(FLongFileName);
    const bool forcedLexer = FForceLexer && !FForceLexerName.isEmpty() && FForceLexerName != NullLanguage;
    const bool wanted = !candidates.isEmpty() || forcedLexer;
    // A file of exactly MaxCodeViewSize is still taken. Above that, only a lexer asked for by name
    // brings a message; one found by the file name is dropped silently.
    if (wanted && FFileSize > MaxCodeViewSize) {
        if (forcedLexer)
            AskUser(ZMText("ZMViewErrSynFileTooBig").arg(FormatFileSize(DynamicSizeFormat, MaxCodeViewSize), FormatFileSize(DynamicSizeFormat, FFileSize)),
                    QString(), MB_OK | MB_ICONERROR, IDOK);
        FForceLexerName = NullLanguage;
        return false;
    }
    if (!wanted)
        return false;
    // Up to the first MiB is read to tell UTF-8: only for a file the code view takes.
    TZMTextEncoding encoding = teAnsi;
    if (QFile file; ZMPosix::OpenFile(file, FLongFilePath, QIODevice::ReadOnly))
        encoding = DetectStreamEncoding(file);
    FFileIsUTF8 = encoding == teUtf8;
    // Made the first time a file goes to it: plain text never pays for it.
    if (!FCodeView)
        CreateCodeView();
    if (!FCodeView)
        return false; // its module cannot be loaded: the file shows as plain text
    // Copied before the views change, as KeepCodeViewPosition overwrites these fields on
    // ScintillaUpdateUI once the code view is the current one.
    const qint64 selStart = FSavSelStart, selLength = FSavSelLength, pos = FSavPos;
    CloseViewersExcept(FCodeView);
    FViewers->setCurrentWidget(FCodeView);
    if (!FCodeView->OpenFile(FLongFilePath, &encoding)) {
        CloseViewersExcept(nullptr);
        return false;
    }
    FLastLexerUsed = FCodeView->CurrentLanguage();
    FCodeView->SetWordWrap(FIni.Bool(QStringLiteral("TextWrap")));
    if (forcedLexer) {
        FCodeView->SetCurrentLanguage(FForceLexerName);
        FLastLexerUsed = FCodeView->CurrentLanguage();
    }
    if (FCodeView->CurrentLanguage() != NullLanguage)
        FCodeView->SetStyles(LexersFolder + StyleFileNameOf(FCodeView->CurrentLanguage()));
    // The place kept from the mode shown before, once the text is in.
    const QPointer<TZMCodeView> view = FCodeView;
    // The callback may run after this method has returned, when the view may be gone, hence the
    // QPointer and the values captured by copy. A kept selection wins over the plain position.
    FCodeView->WhenLoaded([view, selStart, selLength, pos] {
        if (!view)
            return;
        if (selLength > 0)
            view->SetSelection(selStart, selLength);
        else
            view->SetPosOffset(pos);
    });
    // UTF-8 is reported as vZMmodeUnicode here, like both UTF-16 orders; only teAnsi gives
    // vZMmodeText.
    FinishModeCommand(encoding == teAnsi ? vZMmodeText : vZMmodeUnicode, FCodeView);
    StartFileNotification(FLongFilePath);
    return true;
}

// Passes the choice through FForceLexer and FForceLexerName, which OpenInCodeView reads. Both are
// cleared after ShowMode, so that the next file is again judged by its name. Turning the lexer off
// for a UTF-16 file in the code view goes to vZMmodeUnicode, the other cases to vZMmodeText.
void TFrmViewer::ApplyLexer(const QString &name)
{
    FForceLexer = true;
    FForceLexerName = name.isEmpty() ? NullLanguage : name;
    const bool codeViewShows = FCodeView && CurrentViewer() == FCodeView;
    if (FForceLexerName != NullLanguage || !codeViewShows)
        ShowMode(vZMmodeText);
    else if (FCodeView->CodePage() == teUtf16LE || FCodeView->CodePage() == teUtf16BE)
        ShowMode(vZMmodeUnicode);
    else
        ShowMode(vZMmodeText);
    FForceLexer = false;
    FForceLexerName.clear();
    UpdateStatusBar();
    UpdateEditMenu();
}

void TFrmViewer::BuildLexerMenu()
{
    FMenuLexer->addAction(ZMText("ZMViewNoLexer"), this, [this] { ApplyLexer(NullLanguage); });
    FMenuLexersForFile = FMenuLexer->addMenu(ZMText("ZMViewLexersForFile"));
    // Every language, by its first letter: listed when the menu first opens.
    QMenu *all = FMenuLexer->addMenu(ZMText("ZMViewAllLexers"));
    connect(all, &QMenu::aboutToShow, this, [this, all] {
        if (!all->isEmpty())
            return;
        QMenu *letter = nullptr;
        QChar current;
        for (const TZMCodeLanguage &language : CodeLanguages()) {
            // Names must not be empty, as front() needs a character, and must come grouped by
            // first letter, as a new submenu starts at each change. In capitals, Ada and awk would
            // share A, and Bash would then start B.
            const QChar first = language.Name.front().toUpper();
            if (!letter || first != current) {
                letter = all->addMenu(QString(first));
                current = first;
            }
            const QString name = language.Name;
            letter->addAction(name, this, [this, name] { ApplyLexer(name); });
        }
    });
}

// The code view test needs its null check: a code view not yet made and a null CurrentViewer()
// would compare equal.
void TFrmViewer::UpdateLexerMenu()
{
    // The menu is there for any shown file: a lexer chosen there opens the code view.
    const bool codeView = FCodeView && CurrentViewer() == FCodeView;
    FLexerButton->setVisible(codeView);
    FMenuLexer->menuAction()->setVisible(!FLongFilePath.isEmpty());
    const QString language = codeView ? FCodeView->CurrentLanguage() : NullLanguage;
    FLexerButton->setText(ZMText("ZMViewLexer") + QStringLiteral(" - ") + language);
    FMenuLexer->setTitle(ZMText("ZMViewMenuLexers").arg(language));
    // Rebuilt on each call for the file shown now. With no matching lexer, a single item stands in
    // and chooses NullLanguage.
    FMenuLexersForFile->clear();
    const QStringList lexers = LexersForFileName(FLongFileName);
    for (const QString &name : lexers)
        FMenuLexersForFile->addAction(name, this, [this, name] { ApplyLexer(name); });
    if (lexers.isEmpty())
        FMenuLexersForFile->addAction(ZMText("ZMNone"), this, [this] { ApplyLexer(NullLanguage); });
}

// The fields saved here are the ones OpenInCodeView restores. Updates that arrive while another
// view is shown are ignored, so they cannot overwrite that view's place.
void TFrmViewer::KeepCodeViewPosition()
{
    if (!FCodeView || CurrentViewer() != FCodeView)
        return;
    FSavSelStart = FCodeView->SelStart();
    FSavSelLength = FCodeView->SelLength();
    FSavPos = FCodeView->TopLinePosition();
    UpdateStatusBar();
}

void TFrmViewer::UpdateCodeViewStatus()
{
    // Indexed by the value of CodePage(), so the order must follow the encoding enumerators.
    // FCodeView is not tested in this method: the caller must make sure it exists.
    static const char *const encodings[] = {"ZMViewCodeAnsi", "ZMViewCodeUtf8", "ZMViewUnicodeLE", "ZMViewUnicodeBE"};
    FStatusBar->SetCodePage(ZMText("ZMViewCodepage") + QStringLiteral(" - ") + ZMText(encodings[FCodeView->CodePage()]));
    // Lines, columns and offsets count from 1.
    FStatusBar->ShowPlace(FCodeView->PosLine() + 1, FCodeView->CurrentColumn() + 1, FCodeView->PosOffset() + 1,
                          FCodeView->SelLength(), FFileSize);
    UpdateLexerMenu();
}

bool TFrmViewer::ExportHtmlTo(const QString &fileName, QString *error)
{
    if (!FCodeView || CurrentViewer() != FCodeView) {
        if (error)
            *error = ZMText("ZMViewErrUnsupportedFormat");
        return false;
    }
    QString reason;
    // Override cursors stack, so this one is taken off before either return below.
    QApplication::setOverrideCursor(Qt::WaitCursor); // a big file takes seconds
    const bool written = FCodeView->ExportToHtml(fileName, FLongFileName, &reason);
    QApplication::restoreOverrideCursor();
    if (written)
        return true;
    if (error)
        *error = ZMText("ZMViewExportFailed").arg(reason);
    return false;
}

void TFrmViewer::AskExportHtml()
{
    if (FLongFilePath.isEmpty())
        return;
    auto *dialog = new QFileDialog(this, QString(), ZMPathForDisplay(ViewerFolderOf(FLongFilePath)));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    const QString html = ZMText("ZMDialogFiltersHTMLFiles") + QStringLiteral(" (*.html)");
    dialog->setNameFilters({ZMText("ZMDialogFiltersAllFiles") + QStringLiteral(" (*)"), html});
    dialog->selectNameFilter(html);
    // The extension goes after the full name: main.cpp is proposed as main.cpp.html.
    dialog->selectFile(ZMPathForDisplay(FLongFileName) + QStringLiteral(".html"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &file) {
        QString error;
        if (!ExportHtmlTo(file, &error))
            AskUser(error, QString(), MB_OK | MB_ICONERROR, IDOK);
    });
    dialog->open();
}
