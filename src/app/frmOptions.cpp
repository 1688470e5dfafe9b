/*
 * Builds and runs the options dialog: a page tree on the left, a stack of setting pages on the
 * right, and the variables of ZMSettings behind them. The constructor builds every page empty;
 * selecting a tree node switches the stack and calls the page's Show method, which fills the
 * controls from the settings the first time and marks the page in FVisited. While a page fills,
 * FLoading mutes the change handlers; afterwards a user's change goes through SimpleApplyEnable,
 * which turns on Apply. BtnApplyClick copies the visited pages back to the settings, runs the
 * callbacks that bring the program up to date, then saves the file. Some controls act at once
 * instead: the skin, the language, the boxes bound to actions and the list of file colours.
 */
#include "app/frmOptions.h"

#include "Utils/uCommandLine.h"
#include "Utils/uColorWord.h"
#include "Utils/uOnlineStorage.h"
#include "Utils/uUserQuestions.h"
#include "Utils/uSettings.h"
#include "Utils/uSettingsFiles.h"
#include "Utils/uSettingsLists.h"
#include "Utils/uWebAddresses.h"
#include "Utils/libShellExecute.h"
#include "UtilsUI/uDarkStyle.h"
#include "UtilsUI/uFormPlacement.h"
#include "UtilsUI/uSkins.h"
#include "UtilsUI/uZMCommons.h"
#include "app/uToolLaunchers.h"
#include "lang/uLang.h"
#include "platform/TZMIniFile.h"
#include "platform/uPosixFiles.h"
#include "platform/uSyncClients.h"
#include "platform/uThemeIcon.h"
#include "viewer/frmMapsSettings.h"
#include "UtilsUI/uTaskDialog.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QEvent>
#include <QShowEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

// A colour word as the panes show it: a system colour is the system's, never
// the skin's (a dark skin's light text is not the user's "window text").
QColor PaneColorOf(TColor word) { return ColorWordToQColor(word, TZMSkinManager::Instance().SystemPalette()); }

// A colour chosen by the user: its HTML notation in an edit and a button that
// opens the colour dialog. Holds a colour word, system colours included.
class TZMColorEdit : public QWidget
{
public:
    // Wires the two ways to enter a colour, the dialog and the typed notation. Both end in
    // SetColorAndNotify; text that gives no new colour ends in ShowColor, which puts the current
    // notation back.
    explicit TZMColorEdit(QWidget *parent) : QWidget(parent)
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        FText = new QLineEdit(this);
        FText->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("#WWWWWWW")));
        FButton = new QToolButton(this);
        FButton->setText(QStringLiteral("…"));
        layout->addWidget(FText);
        layout->addWidget(FButton);
        connect(FButton, &QToolButton::clicked, this, [this] {
            // The dialog opens on the colour as resolved now. Cancelling it returns an invalid
            // QColor, which leaves the word held here untouched.
            const QColor chosen = QColorDialog::getColor(PaneColorOf(FColor), this);
            if (chosen.isValid())
                SetColorAndNotify(QColorToColorWord(chosen));
        });
        // editingFinished comes on Return and also when the edit merely loses the focus, so this
        // runs even when nothing was typed.
        connect(FText, &QLineEdit::editingFinished, this, [this] {
            const QColor typed(FText->text().trimmed());
            // Both sides are compared as resolved colours, not as words. If the edit holds a
            // system colour shown as #FFFFFF and the user only tabs through it, the text still
            // equals what is shown and the system word stays; without this test it would turn into
            // a fixed white.
            if (typed.isValid() && QColorToColorWord(typed) != QColorToColorWord(PaneColorOf(FColor)))
                SetColorAndNotify(QColorToColorWord(typed));
            else
                ShowColor();
        });
    }
    TColor Color() const { return FColor; }
    // Sets the colour without calling OnChange, so a page can fill its edits without reporting a
    // change. A caller that needs the handler's effect has to call OnChange itself, as
    // AddFileColor does.
    void SetColor(TColor color)
    {
        FColor = color;
        ShowColor();
    }
    // Called after the user picks or types another colour, not after SetColor. It may be empty.
    std::function<void()> OnChange;

private:
    // The colour is stored before the handler runs, because handlers read it back through Color().
    void SetColorAndNotify(TColor color)
    {
        SetColor(color);
        if (OnChange)
            OnChange();
    }
    // Resolves the word anew on each call, so a system colour shows the value it has at that
    // moment.
    void ShowColor()
    {
        const QColor color = PaneColorOf(FColor);
        FText->setText(color.name().toUpper());
        FButton->setStyleSheet(QStringLiteral("background-color: %1").arg(color.name()));
    }
    // The colour word as given, not its RGB value, so that a system colour is still one when the
    // page is applied.
    TColor FColor = 0;
    QLineEdit *FText;
    QToolButton *FButton;
};

namespace {

// The colour preview's rows with the pane lists' grid lines under them: drawn
// over the row, so that each row keeps the background it previews.
class TColorPreviewGridDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // A plain flag: setting it repaints nothing. RepaintColorPreview sets it and then updates the
    // viewport.
    bool Grid = false;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        if (!Grid)
            return;
        // The view hands the same painter to the following rows, so the pen is put back after the
        // line.
        painter->save();
        painter->setPen(option.palette.color(QPalette::Mid));
        // bottomLeft and bottomRight of a QRect lie on the last pixel row inside it, so the line
        // belongs to this row and the next row's background does not paint over it.
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }
};

// This table and the two after it are indexed by page number. Their order has to match TPage,
// PageNames, and in BuildFrame both parentOf and the list of built pages; a page added to one must
// be added at the same place in all of them.
const char *const PageCaptionKeys[] = {"ZMPrefsPageGeneral", "ZMPrefsPageExploration", "ZMPrefsPageColors",
                                       "ZMPrefsPageFileColors", "ZMPrefsPageFileEdition", "ZMPrefsPageThumbs",
                                       "ZMPrefsPageDiff", "ZMPrefsPageViewers"};
// Appended to the address of the preferences documentation when Help is clicked, so that it opens
// at the section of the active page.
const char *const PageAnchors[] = {"#general",    "#file-exploration", "#colors", "#files-and-folders-color",
                                   "#file-edition", "#thumbnails",       "#diff",   "#viewer"};
const char *const PageIcons[] = {"preferences-system", "system-file-manager", "preferences-desktop-color",
                                 "folder",              "accessories-text-editor", "image-x-generic",
                                 "edit-copy",           "x-office-document"};

// A control's text is named by its key, kept on the control: a change of
// language names it again (TZMOptions::RelabelTexts).
constexpr char TextKeyProperty[] = "zmOptionsTextKey";
// A string list kept on a combo box: entry i is the key of item i. Combos filled from data, such
// as skins or languages, do not carry it, and RelabelTexts leaves their items alone.
constexpr char ItemKeysProperty[] = "zmOptionsItemKeys";

// Expects the key property to be set already; it is the single source of the caption, both at
// creation and after a change of language.
void ShowKeyedText(QObject *control) { SetControlCaption(control, ZMText(control->property(TextKeyProperty).toString())); }

// Returns the control it was given, so that a control can be created, named and added to a layout
// in one expression. The property has to be set before ShowKeyedText, which reads it.
template <class TControl> TControl *KeyedControl(TControl *control, const char *key)
{
    control->setProperty(TextKeyProperty, QString::fromLatin1(key));
    ShowKeyedText(control);
    return control;
}

// The key serves as object name as well as caption source, so renaming a key also changes the name
// by which the box can be found.
QCheckBox *Box(QWidget *parent, const char *key, QLayout *layout)
{
    auto *box = KeyedControl(new QCheckBox(parent), key);
    box->setObjectName(QString::fromLatin1(key));
    layout->addWidget(box);
    return box;
}

// The items go in before the caller connects any signal, so creating a combo does not count as a
// change by the user.
QComboBox *Combo(QWidget *parent, const QStringList &items, const char *name)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->addItems(items);
    return combo;
}

// A list of choices named by their keys.
QComboBox *KeyedCombo(QWidget *parent, std::initializer_list<const char *> keys, const char *name)
{
    // Keys and texts are gathered in parallel, which gives item i and key i the same index;
    // RelabelTexts depends on that.
    QStringList keyList, texts;
    for (const char *key : keys) {
        keyList << QString::fromLatin1(key);
        texts << ZMText(key);
    }
    QComboBox *combo = Combo(parent, texts, name);
    combo->setProperty(ItemKeysProperty, keyList);
    return combo;
}

// The font shown and stored when the user does not choose one: both its family and its point size
// are used on the General page.
QFont SystemIconFont() { return QFontDatabase::systemFont(QFontDatabase::GeneralFont); }

// The logical DPI of the screen the widget is on, else of the primary screen. Without any screen
// it gives 96, at which the thumbnail sizes convert one to one; ShowThumbs divides by this result.
int ScreenDpiOf(const QWidget *widget)
{
    const QScreen *screen = widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    return screen ? qRound(screen->logicalDotsPerInch()) : 96;
}

} // namespace

// The object names of the pages, indexed by page number. They are also the names a caller puts in
// OptionRequestedPage to open the dialog on one page, so a change here changes what callers must
// pass.
const std::array<const char *, TZMOptions::PageCount> TZMOptions::PageNames = {
    "tiDisplay", "tiExploration", "tiColors", "tiFileColors", "tiFileEdition", "tiThumbs", "tiDiff", "tiViewers"};

// The frame and all pages come first, because the size, the font and the captions set below apply
// to controls that must exist by then. The settings are not read into the pages here; that waits
// until a page is shown.
TZMOptions::TZMOptions(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ZMOptions"));
    setWindowTitle(ZMText("ZMPrefsCaption"));
    // A replaceable hook: BtnApplyClick calls it once the settings are saved, and skips it if it
    // is empty.
    RestartProgram = RestartMainWindow;
    BuildFrame();

    // The placement of the last use, kept on the desktop.
    const TFormPlacement placement = LoadFormPlacement(QStringLiteral("Options"), nullptr);
    // A width or height of 0 means that none was stored, and 820 by 560 is used.
    QRect rect(placement.Left, placement.Top, placement.Width > 0 ? placement.Width : 820,
               placement.Height > 0 ? placement.Height : 560);
    // Brings a stored window back onto the desktop, which spans all screens. With a desktop from 0
    // to 1919, a window at left 1500 and 820 wide would end at 2319, so it moves to left 0. Its
    // size is not reduced.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect desk = screen->virtualGeometry();
        if (rect.top() < desk.top() || rect.bottom() > desk.bottom())
            rect.moveTop(desk.top());
        if (rect.left() < desk.left() || rect.right() > desk.right())
            rect.moveLeft(desk.left());
    }
    // The font of the main window is taken over before the captions are measured below, since the
    // tree's width follows from it.
    if (QWidget *main = parentWidget() ? parentWidget()->window() : nullptr)
        setFont(main->font());
    // Opened before measuring: the width of the column is worked out from the nodes that show, and
    // the child pages show only under an open parent.
    FTree->expandAll();
    RefreshTreeCaptions();
    // A stored size smaller than the controls need in the current font or language is raised to
    // the minimum.
    resize(rect.size().expandedTo(minimumSizeHint()));
    // Without a stored placement the dialog is not moved, and its position is left to the toolkit
    // and the window system.
    if (placement.Width > 0)
        move(rect.topLeft());
    connect(&TZMLanguageTable::Instance(), &TZMLanguageTable::LanguageChanged, this, &TZMOptions::RefreshTreeCaptions);
    connect(&TZMLanguageTable::Instance(), &TZMLanguageTable::LanguageChanged, this, &TZMOptions::RelabelTexts);
}

// Renames the whole dialog without rebuilding it. Controls that carry a key are found by walking
// the children; texts set outside KeyedControl (tool tips, placeholders, list headers) have no key
// and are set one by one, so a new text of that sort needs its own line here.
void TZMOptions::RelabelTexts()
{
    setWindowTitle(ZMText("ZMPrefsCaption"));
    for (QObject *control : findChildren<QObject *>()) {
        if (control->property(TextKeyProperty).isValid())
            ShowKeyedText(control);
        // Items are renamed in place rather than cleared and refilled: the chosen index stays, no
        // index change is signalled, and Apply is not enabled by a mere change of language.
        if (auto *combo = qobject_cast<QComboBox *>(control)) {
            const QStringList keys = combo->property(ItemKeysProperty).toStringList();
            for (int i = 0; i < keys.size() && i < combo->count(); ++i)
                combo->setItemText(i, ZMText(keys[i]));
        }
    }
    // The mask boxes explain masks in the language in force.
    for (QLineEdit *mask : {FColorMask, FEditMasks, FModeMask})
        mask->setToolTip(ZMText("ZMCommMaskHint"));
    FCloudRoots->setToolTip(ZMText("ZMPrefsCloudRootsHint"));
    FCloudRoots->setPlaceholderText(ZMText("ZMPrefsCloudRootsHint"));
    FDefaultEditor->setPlaceholderText(ZMText("ZMPrefsDesktopTextEditor"));
    FEditors->setHeaderLabels({ZMText("ZMPrefsFileMasks"), ZMText("ZMPrefsEditorProgram")});
    FForcedModes->setHeaderLabels({ZMText("ZMPrefsFileMasks"), ZMText("ZMPrefsViewMode")});
    // Before the General page has been shown the language list is empty and findData gives -1, so
    // there is nothing to rename.
    if (const int builtin = FLanguage->findData(ZMBuiltinLangID); builtin >= 0)
        FLanguage->setItemText(builtin, ZMText("MenuLanguageBuiltin"));
    // This label and the colour preview below hold texts composed by their own methods. They are
    // redone only if their page has been filled; otherwise its Show method will write them in the
    // new language.
    if (FVisited[pgExploration])
        ShowFoundCloudRoots();
    if (FVisited[pgColors])
        RepaintColorPreview();
}

// Asks for the roots anew on each call, so the label follows what is found when the page is first
// shown and after a change of language.
void TZMOptions::ShowFoundCloudRoots()
{
    const QStringList found = SyncClientRoots();
    FFoundCloudRoots->setText(found.isEmpty() ? ZMText("ZMPrefsCloudRootsNoneFound")
                                              : ZMText("ZMPrefsCloudRootsFound").arg(found.join(QStringLiteral(", "))));
}

TZMOptions::~TZMOptions() = default;

// Builds the tree, the pages and then the buttons. The page builders run before the Apply button
// exists, and SimpleApplyEnable uses that button, so a builder must set ranges and items before it
// connects their change signals.
void TZMOptions::BuildFrame()
{
    auto *layout = new QVBoxLayout(this);
    auto *body = new QHBoxLayout;
    layout->addLayout(body, 1);

    FTree = new QTreeWidget(this);
    FTree->setObjectName(QStringLiteral("TreeView1"));
    FTree->setHeaderHidden(true);
    FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Roots: General, File exploration (Colors, Files and Folders color, File edition), Thumbnails, Diff, Viewers.
    const int parentOf[PageCount] = {-1, -1, 1, 1, 1, -1, -1, -1};
    // Holds the nodes by page number, so that a child can find its parent: page 2 has parentOf 1
    // and hangs under nodes[1], File exploration. A parent therefore needs a lower page number
    // than its children.
    QList<QTreeWidgetItem *> nodes;
    for (int page = 0; page < PageCount; ++page) {
        auto *node = parentOf[page] < 0 ? new QTreeWidgetItem(FTree) : new QTreeWidgetItem(nodes[parentOf[page]]);
        // The page number travels with the node; SelectPage, the captions and the selection
        // handler read it from here instead of deriving it from the node's position.
        node->setData(0, Qt::UserRole, page);
        node->setIcon(0, ZMThemeIcon(QString::fromLatin1(PageIcons[page])));
        if (parentOf[page] < 0) {
            QFont bold = node->font(0);
            bold.setBold(true);
            node->setFont(0, bold);
        }
        nodes << node;
    }
    body->addWidget(FTree);

    auto *right = new QVBoxLayout;
    auto *header = new QHBoxLayout;
    FHeaderIcon = new QLabel(this);
    FHeader = new QLabel(this);
    FHeader->setObjectName(QStringLiteral("lblHeader"));
    QFont headerFont = FHeader->font();
    headerFont.setPointSize(12);
    headerFont.setBold(true);
    FHeader->setFont(headerFont);
    header->addWidget(FHeaderIcon);
    header->addWidget(FHeader, 1);
    right->addLayout(header);
    FPages = new QStackedWidget(this);
    FPages->setObjectName(QStringLiteral("TCOptions"));
    // The elements of a braced list are evaluated from left to right, so the pages are built in
    // page order. Their place in this list becomes their index in the stack, which ActivePage
    // returns as the page number.
    const QList<QWidget *> pages = {BuildGeneralPage(), BuildExplorationPage(), BuildColorsPage(),
                                    BuildFileColorsPage(), BuildFileEditionPage(),
                                    BuildThumbsPage(), BuildDiffPage(), BuildViewersPage()};
    for (int page = 0; page < PageCount; ++page) {
        pages[page]->setObjectName(QString::fromLatin1(PageNames[page]));
        FPages->addWidget(pages[page]);
    }
    right->addWidget(FPages, 1);
    body->addLayout(right, 1);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *help = buttons->addButton(QDialogButtonBox::Help);
    QPushButton *ok = buttons->addButton(QDialogButtonBox::Ok);
    QPushButton *cancel = buttons->addButton(QDialogButtonBox::Cancel);
    FBtnApply = buttons->addButton(QDialogButtonBox::Apply);
    help->setObjectName(QStringLiteral("btnHelp"));
    ok->setObjectName(QStringLiteral("BtnOK"));
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    FBtnApply->setObjectName(QStringLiteral("BtnApply"));
    NameStandardButtons(buttons);
    // Off until SimpleApplyEnable turns it on. The button's state also tells OK whether there is
    // anything to write.
    FBtnApply->setEnabled(false);
    layout->addWidget(buttons);

    // Accepting without a change neither rewrites the settings file nor runs the callbacks.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (FBtnApply->isEnabled())
            BtnApplyClick();
        accept();
    });
    // reject() ends in done(), so a cancelled dialog still stores its placement.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(FBtnApply, &QPushButton::clicked, this, [this] { BtnApplyClick(); });
    connect(help, &QPushButton::clicked, this, [this] {
        OpenWebAddress(WebAddress(waDocPreferences) + QString::fromLatin1(PageAnchors[ActivePage()]));
    });
    // The one place where pages change: whoever wants another page selects its node. The stack is
    // switched before ShowActivePage, which asks the stack for the page to fill.
    connect(FTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *node) {
        // The tree reports a null item when it no longer has a current one; the page on show then
        // stays.
        if (!node)
            return;
        const int page = node->data(0, Qt::UserRole).toInt();
        FHeaderIcon->setPixmap(node->icon(0).pixmap(24, 24));
        FHeader->setText(node->text(0));
        FPages->setCurrentIndex(page);
        ShowActivePage();
    });
}

int TZMOptions::ActivePage() const { return FPages->currentIndex(); }

// Works through the tree's selection signal. If the node is already the current one no signal
// comes and no page is filled, which is why showEvent calls ShowActivePage itself afterwards.
void TZMOptions::SelectPage(TPage page)
{
    for (QTreeWidgetItemIterator it(FTree); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toInt() == page)
            FTree->setCurrentItem(*it);
}

// The common slot for changes by the user. FChangePending is kept beside the button's state
// because EndPageLoad may turn the button off, and must know whether another page has a change
// waiting.
void TZMOptions::SimpleApplyEnable()
{
    // Filling a page changes its controls and fires the same signals as the user would; those are
    // dropped here.
    if (FLoading)
        return;
    FChangePending = true;
    FBtnApply->setEnabled(true);
}

// Sets the captions, fits the tree to the widest one, and repeats the current caption in the
// header over the page.
void TZMOptions::RefreshTreeCaptions()
{
    for (QTreeWidgetItemIterator it(FTree); *it; ++it)
        (*it)->setText(0, ZMText(PageCaptionKeys[(*it)->data(0, Qt::UserRole).toInt()]));
    // Every page's caption shows whole, in any language.
    FTree->resizeColumnToContents(0);
    // The column, the frame on both sides and the width of a scroll bar: if the tree has to scroll
    // vertically, the bar does not cover the end of a caption.
    FTree->setFixedWidth(FTree->columnWidth(0) + 2 * FTree->frameWidth()
                         + FTree->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    if (QTreeWidgetItem *current = FTree->currentItem())
        FHeader->setText(current->text(0));
}

// The skin's colours, the page tree's selected node in the focused item's
// (as a pane draws its focused row).
void TZMOptions::ApplySkin()
{
    // The general skinning comes first; the tree's highlight is then changed in the palette it
    // leaves. In the reverse order the skinning could replace it.
    ApplySkinToControlTree(this);
    QPalette palette = FTree->palette();
    // Both groups get the same colours, so the selected node looks the same when the dialog is not
    // the active window.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight, GetSkinColor(skFocusedBackground));
        palette.setColor(group, QPalette::HighlightedText, GetSkinColor(skFocusedText));
    }
    FTree->setPalette(palette);
}

// Does the set-up that depends on what the caller set after construction, such as
// OptionRequestedPage. Spontaneous show events come from the window system, for example when the
// window is restored, and must not repeat it.
void TZMOptions::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    ApplySkin();
    RefreshTreeCaptions(); // the tree takes the width of its captions first
    // The name is searched as a std::string, so the table's entries are compared by their text and
    // not by pointer. An unknown name gives end() and the dialog opens with its tree as usual.
    const auto requested = std::find(PageNames.begin(), PageNames.end(), OptionRequestedPage.toStdString());
    if (!OptionRequestedPage.isEmpty() && requested != PageNames.end()) {
        // One page alone: no tree, the window narrower by its width.
        SelectPage(TPage(requested - PageNames.begin()));
        // Tells done() that the window is narrower than the user's own size.
        FTreeHidden = true;
        // Taken before the tree is hidden. With a window of 820 and a tree of 200 the dialog shows
        // at 620, and done() goes back to 820 before the placement is saved.
        FWidthWithTree = width();
        const int treeWidth = FTree->width();
        FTree->hide();
        resize(width() - treeWidth, height());
        // The request is used up: a later show of the same dialog does not look for it again.
        OptionRequestedPage.clear();
    } else if (!FTree->currentItem()) {
        // The first show without a request starts on General. If a node is current already, the
        // dialog keeps the page it had.
        FTree->setFocus();
        SelectPage(pgGeneral);
    }
    // Run again because a node is current by now: the first call may have had none to copy into
    // the header.
    RefreshTreeCaptions();
    // Covers the case in which no selection signal came. Where one did come this does nothing, as
    // the page is already marked as visited.
    ShowActivePage();
}

// OK, Cancel and Escape all end here, so this is where the size is restored and the placement
// stored.
void TZMOptions::done(int result)
{
    if (FTreeHidden) {
        // The placement kept is the whole dialog's.
        FTreeHidden = false;
        FTree->show();
        resize(FWidthWithTree, height());
    }
    SaveFormPlacement(QStringLiteral("Options"), this, nullptr);
    QDialog::done(result);
}

// Answers whether the page still has to be filled. Each call that returns true must be followed by
// EndPageLoad, or FLoading stays set and later changes by the user are ignored. Clearing FVisited
// for a page makes its next Show method read the settings again, which ApplyGeneral uses to undo
// its page.
bool TZMOptions::BeginPageLoad(TPage page)
{
    if (FVisited[page])
        return false;
    FVisited[page] = true;
    FLoading = true;
    return true;
}

// Takes signals from the user again. With disableApply the button is switched off unless a change
// is pending: after a change on General, the first visit to Colors leaves Apply enabled.
void TZMOptions::EndPageLoad(bool disableApply)
{
    FLoading = false;
    // A page shown for the first time never takes back a change made on
    // another one: OK would then close without writing it.
    if (disableApply && !FChangePending)
        FBtnApply->setEnabled(false);
}

// Called at each selection; the Show methods return at once when their page has been filled
// before, so edits not yet applied survive a move between pages.
void TZMOptions::ShowActivePage()
{
    switch (ActivePage()) {
    case pgGeneral: ShowGeneral(); break;
    case pgExploration: ShowExploration(); break;
    case pgColors: ShowColors(); break;
    case pgFileColors: ShowFileColors(); break;
    case pgFileEdition: ShowFileEdition(); break;
    case pgThumbs: ShowThumbs(); break;
    case pgDiff: ShowDiff(); break;
    case pgViewers: ShowViewers(); break;
    default: break;
    }
}

// Ties a box to an action of the caller: toggling it triggers the action at once, so Apply has no
// part in it. The action is looked up when the box is toggled, not here, because the caller fills
// BoundActions after the constructor has built the pages.
void TZMOptions::BindActionBox(QCheckBox *box, TActionId id)
{
    connect(box, &QCheckBox::toggled, this, [this, id](bool checked) {
        QAction *action = BoundActions.value(id);
        // A trigger flips a checkable action, so it is sent only when box and action differ; sent
        // when they agree, it would drive them apart.
        if (!FLoading && action && action->isChecked() != checked)
            action->trigger();
    });
}

// ------------------------------------------------------------------ General

QWidget *TZMOptions::BuildGeneralPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    FCentralToolBar = Box(page, "ZMPrefsCentralToolBar", layout);
    FRunOnce = Box(page, "ZMPrefsRunOnce", layout);
    FSysTray = Box(page, "ZMPrefsSysTray", layout);
    FSysTrayOnClose = Box(page, "ZMPrefsSysTrayOnClose", layout);
    FClassicUI = Box(page, "ZMPrefsClassicUI", layout);
    FNewsRSS = Box(page, "ZMPrefsNewsRSS", layout);
    FBigAppBarIcons = Box(page, "ZMPrefsBigAppBarIcons", layout);
    auto *form = new QFormLayout;
    // The order of the entries is the stored value: index 0 to 3 is written to Frequency as it
    // stands.
    FAutoUpdate = KeyedCombo(page, {"ZMPrefsDaily", "ZMPrefsWeekly", "ZMPrefsMonthly", "ZMPrefsNever"}, "cboAutoUpdate");
    form->addRow(KeyedControl(new QLabel, "ZMPrefsUpdateFrequency"), FAutoUpdate);
    FUseCustFont = KeyedControl(new QCheckBox(page), "ZMPrefsUseCustFont");
    FUseCustFont->setObjectName(QStringLiteral("chkUseCustFont"));
    form->addRow(FUseCustFont);
    auto *fontRow = new QHBoxLayout;
    FFontName = new QFontComboBox(page);
    FFontName->setObjectName(QStringLiteral("cbFontName"));
    FFontSize = new QSpinBox(page);
    FFontSize->setObjectName(QStringLiteral("spnFontSize"));
    // The range is set before valueChanged is connected, since it can itself change the value.
    FFontSize->setRange(6, 32);
    fontRow->addWidget(FFontName, 1);
    fontRow->addWidget(FFontSize);
    form->addRow(KeyedControl(new QLabel, "ZMPrefsFont"), fontRow);
    // This list and the languages stay empty here and are filled by ShowGeneral, when the page is
    // first shown.
    FThemes = Combo(page, {}, "cbThemes");
    form->addRow(KeyedControl(new QLabel, "ZMPrefsTheme"), FThemes);
    FLanguage = Combo(page, {}, "cbLanguage");
    form->addRow(KeyedControl(new QLabel, "ZMPrefsLanguage"), FLanguage);
    layout->addLayout(form);
    layout->addStretch(1);

    // FBigAppBarIcons is not in this list: it works through its action and leaves nothing for
    // Apply to write.
    for (QCheckBox *box : {FCentralToolBar, FRunOnce, FSysTray, FSysTrayOnClose, FClassicUI, FNewsRSS, FUseCustFont})
        connect(box, &QCheckBox::toggled, this, &TZMOptions::SimpleApplyEnable);
    connect(FAutoUpdate, &QComboBox::currentIndexChanged, this, &TZMOptions::SimpleApplyEnable);
    connect(FFontName, &QFontComboBox::currentFontChanged, this, &TZMOptions::SimpleApplyEnable);
    connect(FFontSize, &QSpinBox::valueChanged, this, &TZMOptions::SimpleApplyEnable);
    // A second slot on the same signal. Going back to the system font also shows that font in the
    // two controls; during loading this is skipped, so that it cannot overwrite the values being
    // filled in.
    connect(FUseCustFont, &QCheckBox::toggled, this, [this](bool custom) {
        FFontName->setEnabled(custom);
        FFontSize->setEnabled(custom);
        if (!custom && !FLoading) {
            FFontName->setCurrentFont(SystemIconFont());
            FFontSize->setValue(SystemIconFont().pointSize());
        }
    });
    BindActionBox(FBigAppBarIcons, TActionId::DisplayAppBarWithBigIcons);
    // activated comes from a choice by the user and not from filling the list, so ShowGeneral does
    // not switch skins. The new skin is in force at once; ApplyGeneral only records its name.
    connect(FThemes, &QComboBox::activated, this, [this] {
        TZMSkinManager::Instance().SetCurrentSkin(FThemes->currentText());
        ApplySkin();
        SimpleApplyEnable();
    });
    // The language also changes at once. The item's data holds the language number, because the
    // list is sorted by name and its index says nothing.
    connect(FLanguage, &QComboBox::activated, this, [this] {
        SelectInterfaceLanguage(FLanguage->currentData().toInt());
        if (FAutoUpdate->currentIndex() < 0)
            FAutoUpdate->setCurrentIndex(std::clamp(ZMSettings::Frequency, 0, 3));
        RefreshTreeCaptions();
    });
    return page;
}

void TZMOptions::ShowGeneral()
{
    if (!BeginPageLoad(pgGeneral))
        return;
    using namespace ZMSettings;
    // The action's state goes before the stored setting: it is what the window shows now. The
    // setting is used when the caller bound no such action.
    if (QAction *central = BoundActions.value(TActionId::ShowHideCentreBar))
        FCentralToolBar->setChecked(central->isChecked());
    else
        FCentralToolBar->setChecked(CentralToolBarVisible);
    FRunOnce->setChecked(RunOnce);
    FSysTray->setChecked(PutInSysTray);
    FSysTrayOnClose->setChecked(PutInSysTrayOnClose);
    FClassicUI->setChecked(ShowOldToolbars);
    FNewsRSS->setChecked(GetNewsRSS);
    // A stored number outside 0 to 3 shows as the first entry.
    FAutoUpdate->setCurrentIndex(Frequency >= 0 && Frequency <= 3 ? Frequency : 0);
    FUseCustFont->setChecked(!GUIFontUseSystem);
    // An empty family, or a size of 0 or less, stands for the system's font.
    FFontName->setCurrentFont(QFont(GUIFont.isEmpty() ? SystemIconFont().family() : GUIFont));
    FFontSize->setValue(GUIFontSize > 0 ? GUIFontSize : SystemIconFont().pointSize());
    // Set directly, because toggled is not emitted when setChecked leaves the box as it was.
    FFontName->setEnabled(!GUIFontUseSystem);
    FFontSize->setEnabled(!GUIFontUseSystem);
    const QAction *big = BoundActions.value(TActionId::DisplayAppBarWithBigIcons);
    // Without the action the box would have no effect, so it is hidden.
    FBigAppBarIcons->setVisible(big);
    FBigAppBarIcons->setChecked(big && big->isChecked());

    // Skins sorted, then "Default" and "Dark" on top (so "Dark" first).
    QStringList themes = TZMSkinManager::Instance().SkinNames();
    std::sort(themes.begin(), themes.end(), [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // Each name found is moved to the front, so the last one handled ends up first: Blue, Dark,
    // Default becomes Default, Blue, Dark and then Dark, Default, Blue. A name that no skin has is
    // not added.
    for (const char *top : {"Default", "Dark"})
        if (themes.removeAll(QString::fromLatin1(top)) > 0)
            themes.prepend(QString::fromLatin1(top));
    FThemes->clear();
    FThemes->addItems(themes);
    FThemes->setCurrentText(TZMSkinManager::Instance().CurrentSkinName());

    // The language compiled in by its name, then one entry per language file
    // by its file name, sorted; so the built-in texts can be chosen again.
    const TZMLanguageTable &table = TZMLanguageTable::Instance();
    // Each entry pairs a caption with its language number. The built-in language is put in by
    // hand, and a file with the same number is passed over, so that number appears once.
    QList<QPair<QString, int>> languages{{ZMText("MenuLanguageBuiltin"), ZMBuiltinLangID}};
    for (const TZMLanguageFile &file : table.LanguageFiles())
        if (file.LangID != ZMBuiltinLangID)
            languages.append({QFileInfo(file.FileName).completeBaseName(), file.LangID});
    std::sort(languages.begin(), languages.end(),
              [](const auto &a, const auto &b) { return a.first.compare(b.first, Qt::CaseInsensitive) < 0; });
    FLanguage->clear();
    for (const auto &[name, id] : languages)
        FLanguage->addItem(name, id);
    // A current number of 0 is treated as the built-in language.
    const int current = table.CurrentLanguageID() != 0 ? table.CurrentLanguageID() : ZMBuiltinLangID;
    FLanguage->setCurrentIndex(FLanguage->findData(current));

    // Four boxes of the File exploration page are loaded here too.
    FUnderline->setChecked(UnderlineFolders);
    FColLastAcc->setChecked(ShowColumnLastAccDate);
    FColCreation->setChecked(ShowColumnCreationDate);
    FColAttributes->setChecked(ShowColumnAttributes);
    EndPageLoad(true);
}

// Copies the General page to the settings. Returns false if the user declines the restart that a
// new font needs; BtnApplyClick then stops. On true, restart tells the caller to start the program
// again once everything is saved.
bool TZMOptions::ApplyGeneral(bool &restart)
{
    using namespace ZMSettings;
    const bool custom = FUseCustFont->isChecked();
    restart = false;
    // custom is the positive of the box and GUIFontUseSystem the negative, so equal values mean
    // that the user switched: a ticked box (true) while the setting still says system (true).
    if (custom == GUIFontUseSystem) { // the choice changed
        const QString name = custom ? FFontName->currentFont().family() : SystemIconFont().family();
        const int size = custom ? FFontSize->value() : SystemIconFont().pointSize();
        // Switching the box without getting another font needs no restart: family and size are
        // compared with those stored, the family without regard to case.
        restart = name.compare(GUIFont, Qt::CaseInsensitive) != 0 || size != GUIFontSize;
    }
    // Asked before the first setting is written, so that declining has nothing to undo.
    if (restart && TaskMessageBox(ZMText("ZMPrefsNeedARestart"), MB_OKCANCEL | MB_ICONWARNING) != mrOk) {
        // Nothing is written: every page stays as it was before Apply.
        FChangePending = false;
        // Forgetting the visit makes ShowGeneral fill the page from the settings again. As no
        // change is pending any more, its EndPageLoad also turns Apply off.
        FVisited[pgGeneral] = false;
        ShowGeneral();
        return false;
    }
    CentralToolBarVisible = FCentralToolBar->isChecked();
    // Triggered only if the bar's state differs from the box, as a trigger flips it.
    if (QAction *central = BoundActions.value(TActionId::ShowHideCentreBar); central && central->isChecked() != CentralToolBarVisible)
        central->trigger();
    PutInSysTray = FSysTray->isChecked();
    PutInSysTrayOnClose = FSysTrayOnClose->isChecked();
    RunOnce = FRunOnce->isChecked();
    LastTheme = TZMSkinManager::Instance().CurrentSkinName();
    // The index is -1 when nothing is chosen; 0 is stored then. The same guard is used for the
    // other combos and button groups below.
    Frequency = std::max(0, FAutoUpdate->currentIndex());
    GUIFontUseSystem = !custom;
    GUIFont = custom ? FFontName->currentFont().family() : SystemIconFont().family();
    GUIFontSize = custom ? FFontSize->value() : SystemIconFont().pointSize();
    GetNewsRSS = FNewsRSS->isChecked();
    // Runs at each apply of this page, whether or not the box was changed. The stored flag is not
    // written here, and an empty callback is skipped.
    const auto &switchMenus = FClassicUI->isChecked() ? CallBackSwitchMenuToClassic : CallBackSwitchMenuToRibbon;
    if (switchMenus)
        switchMenus(this);
    return true;
}

// --------------------------------------------------------- File exploration

QWidget *TZMOptions::BuildExplorationPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto *panes = new QHBoxLayout;
    // The two groups differ in their keys and in the member that receives the combo; the display
    // modes themselves are filled in by ShowExploration.
    for (bool left : {true, false}) {
        auto *group = KeyedControl(new QGroupBox(page), left ? "ZMPrefsLeftPane" : "ZMPrefsRightPane");
        auto *form = new QFormLayout(group);
        QComboBox *combo = Combo(group, {}, left ? "cboDispLeft" : "cboDispRight");
        form->addRow(KeyedControl(new QLabel, "ZMPrefsDisplayMode"), combo);
        (left ? FDispLeft : FDispRight) = combo;
        connect(combo, &QComboBox::currentIndexChanged, this, &TZMOptions::SimpleApplyEnable);
        panes->addWidget(group);
    }
    layout->addLayout(panes);
    FListToolbar = Box(page, "ZMPrefsListToolbar", layout);
    FGrid = Box(page, "ZMPrefsGrid", layout);
    FSingleClick = Box(page, "ZMPrefsSingleClick", layout);
    FUseSystemFileOps = Box(page, "ZMPrefsUseSystemFileOps", layout);
    FUnderline = Box(page, "ZMPrefsUnderline", layout);
    auto *columns = KeyedControl(new QGroupBox(page), "ZMPrefsAdditionalColumns");
    auto *columnsLayout = new QVBoxLayout(columns);
    FColLastAcc = Box(columns, "ZMPrefsColLastAccess", columnsLayout);
    FColCreation = Box(columns, "ZMPrefsColCreation", columnsLayout);
    FColAttributes = Box(columns, "ZMPrefsColAttributes", columnsLayout);
    layout->addWidget(columns);
    FTabsBottom = Box(page, "ZMPrefsTabsBottom", layout);
    FAutoInfotip = Box(page, "ZMPrefsAutoInfotip", layout);
    FCheckBoxes = Box(page, "ZMPrefsCheckBoxes", layout);
    FMarquee = Box(page, "ZMPrefsMarquee", layout);
    auto *cloud = KeyedControl(new QGroupBox(page), "ZMPrefsCloudRoots");
    auto *cloudLayout = new QVBoxLayout(cloud);
    FCloudRoots = new QLineEdit(cloud);
    FCloudRoots->setObjectName(QStringLiteral("edCloudSyncRoots"));
    FCloudRoots->setToolTip(ZMText("ZMPrefsCloudRootsHint"));
    FCloudRoots->setPlaceholderText(ZMText("ZMPrefsCloudRootsHint"));
    cloudLayout->addWidget(FCloudRoots);
    FFoundCloudRoots = new QLabel(cloud);
    FFoundCloudRoots->setObjectName(QStringLiteral("lblFoundCloudRoots"));
    FFoundCloudRoots->setWordWrap(true);
    FFoundCloudRoots->setTextInteractionFlags(Qt::TextSelectableByMouse);
    cloudLayout->addWidget(FFoundCloudRoots);
    layout->addWidget(cloud);
    connect(FCloudRoots, &QLineEdit::textEdited, this, &TZMOptions::SimpleApplyEnable);
    layout->addStretch(1);
    // These boxes are written by ApplyExploration. The four bound below act through the caller's
    // actions and are therefore not in the list.
    for (QCheckBox *box : {FListToolbar, FGrid, FSingleClick, FUseSystemFileOps, FUnderline, FColLastAcc, FColCreation, FColAttributes})
        connect(box, &QCheckBox::toggled, this, &TZMOptions::SimpleApplyEnable);
    BindActionBox(FTabsBottom, TActionId::FolderTabBottom);
    BindActionBox(FAutoInfotip, TActionId::LVAutoShowInfotip);
    BindActionBox(FCheckBoxes, TActionId::LVCheckBoxes);
    BindActionBox(FMarquee, TActionId::LVRectangleMarquee);
    return page;
}

void TZMOptions::ShowExploration()
{
    if (!BeginPageLoad(pgExploration))
        return;
    using namespace ZMSettings;
    // The captions and the selection are held by reference: the table lives no longer than this
    // call, and nothing is copied.
    const struct
    {
        QComboBox *Combo;
        const QStringList &Captions;
        const QString &Selected;
    } sides[] = {{FDispLeft, ListDispLeft, SelectedDisplayModeLeft}, {FDispRight, ListDispRight, SelectedDisplayModeRight}};
    for (const auto &side : sides) {
        side.Combo->clear();
        side.Combo->addItems(side.Captions);
        // The mode is chosen by its caption. If the stored caption is not in the list the combo is
        // left blank, and ApplyExploration then keeps the pane's style.
        side.Combo->setCurrentIndex(side.Combo->findText(side.Selected));
    }
    FListToolbar->setChecked(ShowListToolbar);
    FGrid->setChecked(GridLine);
    FSingleClick->setChecked(HotTrackAndSingleClick);
    FUseSystemFileOps->setChecked(UseSystemForFileOperationsForVistaUp);
    FUnderline->setChecked(UnderlineFolders);
    FColLastAcc->setChecked(ShowColumnLastAccDate);
    FColCreation->setChecked(ShowColumnCreationDate);
    FColAttributes->setChecked(ShowColumnAttributes);
    FCloudRoots->setText(CloudSyncRoots);
    ShowFoundCloudRoots();
    const struct
    {
        QCheckBox *Box;
        TActionId Action;
    } bound[] = {{FTabsBottom, TActionId::FolderTabBottom}, {FAutoInfotip, TActionId::LVAutoShowInfotip},
                 {FCheckBoxes, TActionId::LVCheckBoxes},    {FMarquee, TActionId::LVRectangleMarquee}};
    for (const auto &b : bound) {
        const QAction *action = BoundActions.value(b.Action);
        // As on the General page, a box whose action the caller did not supply is hidden, and it
        // is left unticked.
        b.Box->setVisible(action);
        b.Box->setChecked(action && action->isChecked());
    }
    EndPageLoad(true);
}

void TZMOptions::ApplyExploration()
{
    using namespace ZMSettings;
    // "Thumb Flow" (index 5) is the details style with the flow shown.
    const auto store = [](QComboBox *combo, int &style, bool &thumbFlow) {
        // Nothing chosen: the pane keeps its stored style.
        if (combo->currentIndex() < 0)
            return;
        // Index 5 gives style 0 with the flow shown; index 2 gives style 2 with the flow hidden.
        style = combo->currentIndex() == 5 ? 0 : combo->currentIndex();
        thumbFlow = combo->currentIndex() == 5;
    };
    store(FDispLeft, StyleLV1, ThumbFlowLV1Visible);
    store(FDispRight, StyleLV2, ThumbFlowLV2Visible);
    ShowListToolbar = FListToolbar->isChecked();
    GridLine = FGrid->isChecked();
    HotTrackAndSingleClick = FSingleClick->isChecked();
    UseSystemForFileOperationsForVistaUp = FUseSystemFileOps->isChecked();
    UnderlineFolders = FUnderline->isChecked();
    ShowColumnLastAccDate = FColLastAcc->isChecked();
    ShowColumnCreationDate = FColCreation->isChecked();
    ShowColumnAttributes = FColAttributes->isChecked();
    // The roots are loaded again only when the text differs from the stored one apart from blanks
    // at its ends, and only after the setting holds the new text.
    if (CloudSyncRoots != FCloudRoots->text().trimmed()) {
        CloudSyncRoots = FCloudRoots->text().trimmed();
        ReloadSyncRoots();
    }
}

// ------------------------------------------------------------------- Colors

QWidget *TZMOptions::BuildColorsPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QHBoxLayout(page);
    auto *left = new QVBoxLayout;
    auto *schemes = KeyedControl(new QGroupBox(page), "ZMPrefsScheme");
    auto *schemeLayout = new QHBoxLayout(schemes);
    FScheme = new QButtonGroup(this);
    // The ids count up with the radio buttons: 0 system, 1 user, 2 immersive. SchemeChoice returns
    // them, and the tests on the scheme rely on this order.
    int id = 0;
    for (const char *key : {"ZMPrefsSchemeSystem", "ZMPrefsSchemeUser", "ZMPrefsSchemeImmersive"}) {
        auto *radio = KeyedControl(new QRadioButton(schemes), key);
        radio->setObjectName(QString::fromLatin1(key));
        FScheme->addButton(radio, id++);
        schemeLayout->addWidget(radio);
    }
    left->addWidget(schemes);
    auto *form = new QFormLayout;
    // The position of a label is the index of its edit in FColorEdits. ShowColors and ApplyColors
    // list their variables in this same order, and RepaintColorPreview picks the edits by number,
    // so the four must be changed together.
    const char *labels[] = {"ZMPrefsColBackground", "ZMPrefsColNormal", "ZMPrefsColSelected", "ZMPrefsColSelectedBack",
                            "ZMPrefsColFocused",    "ZMPrefsColFocusedBack", "ZMPrefsColCompressed"};
    for (int i = 0; i < 7; ++i) {
        FColorEdits[i] = new TZMColorEdit(page);
        FColorEdits[i]->setObjectName(QString::fromLatin1(labels[i]));
        form->addRow(KeyedControl(new QLabel, labels[i]), FColorEdits[i]);
    }
    FOddLine = KeyedControl(new QCheckBox(page), "ZMPrefsOddLines");
    FOddLine->setObjectName(QStringLiteral("ZMPrefsOddLines"));
    // The eighth edit, index 7, is the colour of the odd lines. It stands beside its own check box
    // instead of a label and needs both that box and the user scheme to be enabled.
    FColorEdits[7] = new TZMColorEdit(page);
    form->addRow(FOddLine, FColorEdits[7]);
    FSelectedBold = KeyedControl(new QCheckBox(page), "ZMPrefsSelectedBold");
    FSelectedBold->setObjectName(QStringLiteral("ZMPrefsSelectedBold"));
    form->addRow(FSelectedBold);
    left->addLayout(form);
    left->addStretch(1);
    layout->addLayout(left, 1);
    FColorPreview = new QTreeWidget(page);
    FColorPreview->setObjectName(QStringLiteral("lvColorPreview"));
    FColorPreview->setHeaderHidden(true);
    FColorPreview->setRootIsDecorated(false);
    FColorPreview->setSelectionMode(QAbstractItemView::NoSelection);
    FColorPreview->setFocusPolicy(Qt::NoFocus);
    // RepaintColorPreview casts the view's delegate back to this class, so another kind must not
    // be installed here.
    FColorPreview->setItemDelegate(new TColorPreviewGridDelegate(FColorPreview));
    // Six empty rows, one for each entry of the tables in RepaintColorPreview, which fills them.
    for (int row = 0; row < 6; ++row)
        new QTreeWidgetItem(FColorPreview);
    layout->addWidget(FColorPreview, 1);

    // Shared by the colour edits and the two boxes. It captures nothing but the dialog, so copies
    // of it can be kept in the handlers.
    const auto changed = [this] {
        SimpleApplyEnable();
        RepaintColorPreview();
    };
    for (TZMColorEdit *edit : FColorEdits)
        edit->OnChange = changed;
    connect(FOddLine, &QCheckBox::toggled, this, [this, changed] {
        UpdateColorEditsEnabled();
        changed();
    });
    connect(FSelectedBold, &QCheckBox::toggled, this, changed);
    connect(FScheme, &QButtonGroup::idClicked, this, [this](int scheme) {
        using namespace ZMSettings;
        UpdateColorEditsEnabled();
        // The choice is compared with the settings, so clicking the scheme already in force does
        // not enable Apply. With ImmersiveSkin off and UserColor on, a click on 1 passes none of
        // the three tests, while 0 and 2 each pass one.
        if ((scheme == 2) != ImmersiveSkin || (scheme == 1 && !UserColor) || (scheme == 0 && UserColor))
            SimpleApplyEnable();
        RepaintColorPreview();
    });
    return page;
}

// No checked button gives -1, which is taken as the system scheme.
int TZMOptions::SchemeChoice() const { return std::max(0, FScheme->checkedId()); }

void TZMOptions::UpdateColorEditsEnabled()
{
    const bool user = SchemeChoice() == 1;
    for (int i = 0; i < 7; ++i)
        FColorEdits[i]->setEnabled(user);
    FColorEdits[7]->setEnabled(user && FOddLine->isChecked());
}

void TZMOptions::ShowColors()
{
    if (!BeginPageLoad(pgColors))
        return;
    using namespace ZMSettings;
    // The immersive scheme goes before the user's colours when both settings are on.
    FScheme->button(ImmersiveSkin ? 2 : UserColor ? 1 : 0)->setChecked(true);
    const TColor colors[] = {ColorBackground, ColorTexte, ColorSelection, ColorBackgrSelection,
                             ColorCurrTexte,  ColorCurrBckGrTexte, ColorCompressed, ColorOdd};
    for (int i = 0; i < 8; ++i)
        FColorEdits[i]->SetColor(colors[i]);
    FOddLine->setChecked(OddLine);
    FSelectedBold->setChecked(SelectedBold);
    // idClicked reports clicks and not setChecked, so the enabled state has to be set here by
    // hand.
    UpdateColorEditsEnabled();
    EndPageLoad(true);
    RepaintColorPreview();
}

// Draws the sample rows from the state of the controls, not from the settings, so the preview
// shows a choice before it is applied.
void TZMOptions::RepaintColorPreview()
{
    // Rows: compressed, selected, selected, focused, normal, normal (texts follow the labels).
    const char *rowKeys[] = {"ZMPrefsColCompressed", "ZMPrefsColSelected", "ZMPrefsColSelected",
                             "ZMPrefsColFocused",    "ZMPrefsColNormal",   "ZMPrefsColNormal"};
    enum { Compressed, Selected, Focused, Normal };
    // Gives for each row the index into the text and back tables; two rows of one kind share their
    // colours.
    const int rowKind[] = {Compressed, Selected, Selected, Focused, Normal, Normal};
    QColor text[4], back[4];
    const int scheme = SchemeChoice();
    if (scheme == 2) {
        const QColor listBack = GetSkinColor(skBackground, true);
        text[Compressed] = GetSkinColor(skCompressed, true), back[Compressed] = listBack;
        text[Selected] = GetSkinColor(skSelectedText, true), back[Selected] = GetSkinColor(skSelectedBackground, true);
        text[Focused] = GetSkinColor(skFocusedText, true), back[Focused] = GetSkinColor(skFocusedBackground, true);
        text[Normal] = GetSkinColor(skText, true), back[Normal] = listBack;
    } else {
        const bool user = scheme == 1;
        // Takes the colour from the numbered edit under the user scheme, and the system's colour
        // word otherwise.
        const auto c = [&](int edit, TColor system) { return PaneColorOf(user ? FColorEdits[edit]->Color() : system); };
        const QColor listBack = c(0, clWindow);
        text[Compressed] = c(6, clWindowText), back[Compressed] = listBack;
        text[Selected] = c(2, clHighlightText), back[Selected] = c(3, clHighlight);
        text[Focused] = c(4, clHighlightText), back[Focused] = c(5, SystemColorWord(29)); // menu highlight
        text[Normal] = c(1, clWindowText), back[Normal] = listBack;
    }
    // An invalid QColor stands for no separate colour on odd lines, and is tested for in the loop.
    const QColor odd = scheme == 1 && FOddLine->isChecked() ? PaneColorOf(FColorEdits[7]->Color()) : QColor();
    const QIcon folder = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon file = style()->standardIcon(QStyle::SP_FileIcon);
    static_cast<TColorPreviewGridDelegate *>(FColorPreview->itemDelegate())->Grid = FGrid && FGrid->isChecked();
    for (int row = 0; row < 6; ++row) {
        QTreeWidgetItem *item = FColorPreview->topLevelItem(row);
        const int kind = rowKind[row];
        item->setText(0, ZMText(rowKeys[row]));
        item->setIcon(0, row < 2 ? folder : file);
        item->setForeground(0, text[kind]);
        QColor background = back[kind];
        // The odd colour gives way to selection and focus. Of the odd rows 1, 3 and 5, the first
        // is selected and the second focused, so only row 5 shows it.
        if (kind != Selected && kind != Focused && odd.isValid() && row % 2 == 1)
            background = odd;
        item->setBackground(0, background);
        QFont font = item->font(0);
        font.setBold(kind == Selected && (scheme == 1 || FSelectedBold->isChecked()));
        item->setFont(0, font);
    }
    // Asks for a repaint explicitly, because the delegate's Grid flag can change without any item
    // changing.
    FColorPreview->viewport()->update();
}

void TZMOptions::ApplyColors()
{
    using namespace ZMSettings;
    const int scheme = SchemeChoice();
    // Worked out before UserColor is overwritten on the next line; afterwards the old scheme could
    // no longer be told.
    const bool schemeChanged = (scheme == 2) != ImmersiveSkin || (scheme == 1) != UserColor;
    UserColor = scheme == 1;
    TColor *colors[] = {&ColorBackground, &ColorTexte, &ColorSelection, &ColorBackgrSelection,
                        &ColorCurrTexte,  &ColorCurrBckGrTexte, &ColorCompressed, &ColorOdd};
    // The colours are stored under any scheme, so those of the user are kept while another scheme
    // is in force.
    for (int i = 0; i < 8; ++i)
        *colors[i] = FColorEdits[i]->Color();
    OddLine = FOddLine->isChecked();
    SelectedBold = FSelectedBold->isChecked();
    if (schemeChanged) {
        // Set before the skin is chosen again below, since the repaint that follows has to see the
        // new value.
        ImmersiveSkin = scheme == 2;
        // Every skinned control repaints from the new choice.
        TZMSkinManager &skins = TZMSkinManager::Instance();
        skins.SetCurrentSkin(skins.CurrentSkinName());
        ApplySkin();
    }
}

// -------------------------------------------------- Files and Folders color

QWidget *TZMOptions::BuildFileColorsPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    FShowHidden = Box(page, "ZMPrefsShowHidden", layout);
    FLogicalOrder = Box(page, "ZMPrefsLogicalOrder", layout);
    FSortFolders = Box(page, "ZMPrefsSortFolders", layout);
    FAltNames = Box(page, "ZMPrefsAltNames", layout);
    // Linux names have no short forms: the key is kept as read, the box not shown.
    FAltNames->hide();
    auto *form = new QFormLayout;
    FSizeFormat = KeyedCombo(page, {"ZMPrefsBytes", "ZMPrefsKiloBytes", "ZMPrefsMegaBytes", "ZMPrefsGigaBytes",
                                     "ZMPrefsTeraBytes", "ZMPrefsDynamic"},
                        "cboSizeFormat");
    form->addRow(KeyedControl(new QLabel, "ZMPrefsSizeFormat"), FSizeFormat);
    layout->addLayout(form);
    FColorize = Box(page, "ZMPrefsColorize", layout);
    auto *addRow = new QHBoxLayout;
    FColorMask = new QLineEdit(page);
    FColorMask->setObjectName(QStringLiteral("edFileColorMask"));
    FColorMask->setToolTip(ZMText("ZMCommMaskHint"));
    FColorMaskColor = new TZMColorEdit(page);
    FColorAdd = KeyedControl(new QPushButton(page), "ZMPrefsAdd");
    FColorAdd->setObjectName(QStringLiteral("btnAddFileColor"));
    addRow->addWidget(FColorMask, 1);
    addRow->addWidget(FColorMaskColor);
    addRow->addWidget(FColorAdd);
    layout->addLayout(addRow);
    FColorList = new QListWidget(page);
    FColorList->setObjectName(QStringLiteral("lbFileColors"));
    // Without mouse tracking itemEntered would come only while a button is held, and the row panel
    // would not follow the pointer.
    FColorList->setMouseTracking(true);
    // Sends the viewport's Leave event to eventFilter, which hides the panel.
    FColorList->viewport()->installEventFilter(this);
    layout->addWidget(FColorList, 1);

    // The inline panel over a hovered row: its colour and a delete button.
    FColorRowPanel = new QWidget(FColorList->viewport());
    // The panel is a child of the viewport, so the rectangle of a row can be used for its position
    // without conversion.
    auto *panelLayout = new QHBoxLayout(FColorRowPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    FColorRowEdit = new TZMColorEdit(FColorRowPanel);
    auto *remove = new QToolButton(FColorRowPanel);
    remove->setObjectName(QStringLiteral("btnDeleteFileColor"));
    remove->setText(QStringLiteral("✘"));
    panelLayout->addWidget(FColorRowEdit);
    panelLayout->addWidget(remove);
    FColorRowPanel->hide();

    for (QCheckBox *box : {FShowHidden, FLogicalOrder, FSortFolders, FAltNames})
        connect(box, &QCheckBox::toggled, this, &TZMOptions::SimpleApplyEnable);
    connect(FSizeFormat, &QComboBox::currentIndexChanged, this, &TZMOptions::SimpleApplyEnable);
    // Without own colours the list and the fields for a new entry have no effect, so they are
    // disabled together.
    connect(FColorize, &QCheckBox::toggled, this, [this](bool on) {
        for (QWidget *w : std::initializer_list<QWidget *>{FColorMask, FColorMaskColor, FColorAdd, FColorList})
            w->setEnabled(on);
        SimpleApplyEnable();
    });
    // Shows the mask in the colour chosen for it. It does not enable Apply, as nothing has been
    // added yet.
    FColorMaskColor->OnChange = [this] {
        QPalette pal = FColorMask->palette();
        pal.setColor(QPalette::Text, ColorWordToQColor(FColorMaskColor->Color()));
        FColorMask->setPalette(pal);
    };
    connect(FColorAdd, &QPushButton::clicked, this, &TZMOptions::AddFileColor);
    connect(FColorMask, &QLineEdit::returnPressed, this, &TZMOptions::AddFileColor);
    connect(FColorList, &QListWidget::itemEntered, this, [this](QListWidgetItem *item) { ShowFileColorPanel(FColorList->row(item)); });
    // Changes the entry under the panel in ZMSettings::FileColors itself. Row i of the list is
    // entry i of that setting, so both are updated together; the bounds test covers the state in
    // which no row has the panel.
    FColorRowEdit->OnChange = [this] {
        if (FColorPanelRow < 0 || FColorPanelRow >= ZMSettings::FileColors.size())
            return;
        ZMSettings::FileColors[FColorPanelRow].FileColor = FColorRowEdit->Color();
        FColorList->item(FColorPanelRow)->setForeground(ColorWordToQColor(FColorRowEdit->Color()));
        SimpleApplyEnable();
    };
    connect(remove, &QToolButton::clicked, this, [this] {
        if (FColorPanelRow < 0 || FColorPanelRow >= ZMSettings::FileColors.size())
            return;
        // Entry and row go together, or the rows after them would point to the wrong entries.
        ZMSettings::FileColors.removeAt(FColorPanelRow);
        // takeItem gives the item up to the caller, who has to delete it.
        delete FColorList->takeItem(FColorPanelRow);
        FColorRowPanel->hide();
        // With -1 a further click on the delete button finds no row and does not remove the entry
        // that moved up.
        FColorPanelRow = -1;
        SimpleApplyEnable();
    });
    // A double click takes an entry back for editing: mask and colour go to the fields above, and
    // the entry leaves both the setting and the list until it is added again.
    connect(FColorList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        const int row = FColorList->row(item);
        if (row < 0 || row >= ZMSettings::FileColors.size())
            return;
        FColorMask->setText(ZMSettings::FileColors[row].FileExtension);
        FColorMaskColor->SetColor(ZMSettings::FileColors[row].FileColor);
        // SetColor does not notify, so the handler is called by hand to give the mask text its
        // colour.
        FColorMaskColor->OnChange();
        ZMSettings::FileColors.removeAt(row);
        delete FColorList->takeItem(row);
        FColorRowPanel->hide();
        SimpleApplyEnable();
    });
    return page;
}

// Rebuilds the rows in the order of the setting, which keeps row numbers and entry numbers equal.
void TZMOptions::FillFileColorList()
{
    FColorList->clear();
    for (const TFileColor &entry : std::as_const(ZMSettings::FileColors)) {
        auto *item = new QListWidgetItem(entry.FileExtension, FColorList);
        item->setForeground(ColorWordToQColor(entry.FileColor));
        // A row is at least as high as the inline panel, because ShowFileColorPanel squeezes the
        // panel into the height of its row.
        item->setSizeHint(QSize(0, std::max(fontMetrics().height() + 4, FColorRowPanel->sizeHint().height())));
    }
}

// Puts the inline panel over a row and remembers the row for the panel's handlers. A row outside
// the list hides the panel.
void TZMOptions::ShowFileColorPanel(int row)
{
    FColorPanelRow = row;
    if (row < 0 || row >= ZMSettings::FileColors.size()) {
        FColorRowPanel->hide();
        return;
    }
    const QRect rect = FColorList->visualItemRect(FColorList->item(row));
    FColorRowEdit->SetColor(ZMSettings::FileColors[row].FileColor);
    const QSize size = FColorRowPanel->sizeHint();
    // Aligned to the right end of the row, which leaves the mask readable: with a right edge of
    // 299 and a panel of 120 it starts at 179.
    FColorRowPanel->setGeometry(rect.right() - size.width(), rect.top(), size.width(), rect.height());
    FColorRowPanel->show();
    FColorRowPanel->raise();
}

// A mask made of blanks is ignored. The new entry goes to the end of the setting, the list is
// rebuilt from it, and the fields go back to the skin's text colour and an empty mask for the next
// one.
void TZMOptions::AddFileColor()
{
    if (FColorMask->text().trimmed().isEmpty())
        return;
    ZMSettings::FileColors.append(TFileColor{FColorMask->text(), FColorMaskColor->Color()});
    FillFileColorList();
    FColorMaskColor->SetColor(QColorToColorWord(GetSkinColor(skText)));
    FColorMaskColor->OnChange();
    FColorMask->clear();
    SimpleApplyEnable();
}

void TZMOptions::ShowFileColors()
{
    if (!BeginPageLoad(pgFileColors))
        return;
    using namespace ZMSettings;
    FShowHidden->setChecked(ShowHiddenSystem);
    FLogicalOrder->setChecked(SortWithLogicalOrder);
    FSortFolders->setChecked(SortFolders);
    FAltNames->setChecked(AlternateNames);
    // The index of the entry is the stored value; a number outside 0 to 5 shows as the first
    // entry.
    FSizeFormat->setCurrentIndex(FormatSize >= 0 && FormatSize <= 5 ? FormatSize : 0);
    FColorize->setChecked(CustomizeColors);
    for (QWidget *w : std::initializer_list<QWidget *>{FColorMask, FColorMaskColor, FColorAdd, FColorList})
        w->setEnabled(CustomizeColors);
    FColorMaskColor->SetColor(QColorToColorWord(GetSkinColor(skText)));
    FillFileColorList();
    EndPageLoad(true);
}

// ------------------------------------------------------------- File edition

QWidget *TZMOptions::BuildFileEditionPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    // Makes an edit with its browse button and returns the row, so that the caller can add more to
    // it, as is done with the Add button below. The edit is handed back through the reference to
    // the member.
    const auto programRow = [this, page](QLineEdit *&edit, const char *name) {
        auto *row = new QHBoxLayout;
        edit = new QLineEdit(page);
        edit->setObjectName(QString::fromLatin1(name));
        auto *browse = new QToolButton(page);
        browse->setText(QStringLiteral("…"));
        // The click handler outlives this call, so it takes a copy of the pointer and not the
        // reference parameter.
        QLineEdit *target = edit;
        connect(browse, &QToolButton::clicked, this, [this, target] { BrowseForProgram(target); });
        row->addWidget(edit, 1);
        row->addWidget(browse);
        return row;
    };
    layout->addWidget(KeyedControl(new QLabel(page), "ZMPrefsDefaultEditor"));
    layout->addLayout(programRow(FDefaultEditor, "edFileEditDefault"));
    FEditors = new QTreeWidget(page);
    FEditors->setObjectName(QStringLiteral("lvEditors"));
    FEditors->setHeaderLabels({ZMText("ZMPrefsFileMasks"), ZMText("ZMPrefsEditorProgram")});
    FEditors->setRootIsDecorated(false);
    FEditors->header()->setStretchLastSection(true);
    FEditors->setColumnWidth(0, 160);
    auto *listRow = new QHBoxLayout;
    listRow->addWidget(FEditors, 1);
    auto *moves = new QVBoxLayout;
    const struct
    {
        const char *Text, *Name;
        std::function<void()> Run;
    } buttons[] = {{"▲", "btnEditorUp", [this] { MoveEditor(-1); }},
                   {"▼", "btnEditorDown", [this] { MoveEditor(1); }},
                   {"✘", "btnEditorDelete", [this] { DeleteEditor(); }}};
    for (const auto &b : buttons) {
        auto *button = new QToolButton(page);
        button->setText(QString::fromUtf8(b.Text));
        button->setObjectName(QString::fromLatin1(b.Name));
        // connect copies the function, so the table of buttons may end with this method.
        connect(button, &QToolButton::clicked, this, b.Run);
        moves->addWidget(button);
    }
    moves->addStretch(1);
    listRow->addLayout(moves);
    layout->addLayout(listRow, 1);
    layout->addWidget(KeyedControl(new QLabel(page), "ZMPrefsCustomMasks"));
    FEditMasks = new QLineEdit(page);
    FEditMasks->setObjectName(QStringLiteral("edEditMasks"));
    FEditMasks->setToolTip(ZMText("ZMCommMaskHint"));
    layout->addWidget(FEditMasks);
    layout->addWidget(KeyedControl(new QLabel(page), "ZMPrefsCustomCommand"));
    auto *commandRow = programRow(FEditCommand, "edEditCommand");
    auto *add = KeyedControl(new QPushButton(page), "ZMPrefsAdd");
    add->setObjectName(QStringLiteral("btnAddF4"));
    commandRow->addWidget(add);
    layout->addLayout(commandRow);

    FDefaultEditor->setPlaceholderText(ZMText("ZMPrefsDesktopTextEditor"));
    connect(FDefaultEditor, &QLineEdit::textEdited, this, &TZMOptions::SimpleApplyEnable);
    connect(add, &QPushButton::clicked, this, &TZMOptions::AddEditor);
    // itemChanged also comes when ShowFileEdition sets the flags of a new row; FLoading drops it
    // there, while an edit in place by the user gets through.
    connect(FEditors, &QTreeWidget::itemChanged, this, &TZMOptions::SimpleApplyEnable);
    // A mask is edited in place by a click on the selected row (or F2); a
    // double click takes the whole row back into the edits.
    FEditors->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    connect(FEditors, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        FEditMasks->setText(item->text(0));
        FEditCommand->setText(item->text(1));
        // Deleting an item also removes it from its tree; the row exists only in the two edits
        // until Add puts it back.
        delete item;
        FEditors->setCurrentItem(nullptr); // no in-place edit follows the first click
        SimpleApplyEnable();
    });
    return page;
}

// The first entry of EditFiles is the default editor and has its own edit. The list shows the
// entries from index 1, in their stored order.
void TZMOptions::ShowFileEdition()
{
    if (!BeginPageLoad(pgFileEdition))
        return;
    const QList<TEditFile> &editors = ZMSettings::EditFiles;
    FDefaultEditor->setText(editors.isEmpty() ? QString() : editors.first().AppForEdition);
    FEditors->clear();
    for (qsizetype i = 1; i < editors.size(); ++i) {
        auto *item = new QTreeWidgetItem(FEditors, {editors[i].ExtensionMask, editors[i].AppForEdition.left(260)});
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    EndPageLoad(true);
}

// Checks the fields before a row is added: both must hold more than blanks, and the command must
// name an existing file. On a refusal the fields keep what was typed.
void TZMOptions::AddEditor()
{
    if (FEditMasks->text().trimmed().isEmpty() || FEditCommand->text().trimmed().isEmpty()) {
        TaskMessageBox(ZMText("ZMCommFieldEmpty"), MB_OK | MB_ICONERROR);
        return;
    }
    // The command may carry arguments, so it is split and only the program part is looked up.
    const TProgramCommand command = SplitCommandLine(FEditCommand->text().trimmed());
    if (command.IsEmpty() || !ZMPosix::IsRegularFile(command.Program)) {
        TaskMessageBox(ZMText("ZMPrefsAppNotExists"), MB_OK | MB_ICONERROR);
        FEditCommand->setFocus();
        return;
    }
    auto *item = new QTreeWidgetItem(FEditors, {FEditMasks->text(), FEditCommand->text()});
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    FEditMasks->clear();
    FEditCommand->clear();
    SimpleApplyEnable();
}

// Moves the selected row by step, -1 up and 1 down. At either end it beeps and changes nothing.
void TZMOptions::MoveEditor(int step)
{
    QTreeWidgetItem *item = FEditors->currentItem();
    if (!item)
        return;
    const int row = FEditors->indexOfTopLevelItem(item);
    const int target = row + step;
    if (target < 0 || target >= FEditors->topLevelItemCount()) {
        QApplication::beep();
        return;
    }
    // The target index is right for the list without the item: in A, B, C, moving A down takes it
    // out, leaving B, C, and inserts it at 1, which gives B, A, C.
    FEditors->takeTopLevelItem(row);
    FEditors->insertTopLevelItem(target, item);
    // Taking the item out moved the selection elsewhere; selecting it again lets the user press
    // the button repeatedly.
    FEditors->setCurrentItem(item);
    SimpleApplyEnable();
}

void TZMOptions::DeleteEditor()
{
    QTreeWidgetItem *item = FEditors->currentItem();
    if (!item)
        return;
    // The row is read before the item is deleted, so that a neighbour can be selected afterwards.
    const int row = FEditors->indexOfTopLevelItem(item);
    delete item;
    const int count = FEditors->topLevelItemCount();
    // The row that moved up is selected, or the last one if the end was deleted: after removing
    // row 2 of three, min(2, 1) selects row 1.
    if (count > 0)
        FEditors->setCurrentItem(FEditors->topLevelItem(std::min(row, count - 1)));
    SimpleApplyEnable();
}

// Rebuilds EditFiles from the controls, the default editor first and then the rows in the order
// shown. This is the layout ShowFileEdition expects.
void TZMOptions::ApplyFileEdition()
{
    QList<TEditFile> editors;
    // The mask of the default entry is not on the page, so it is carried over from the old list,
    // or set when there was none.
    const QString defaultMask = ZMSettings::EditFiles.isEmpty() ? QStringLiteral("*.*") : ZMSettings::EditFiles.first().ExtensionMask;
    // Appended even when no default editor is given: the list rows are read from index 1, so the
    // first place must be taken.
    editors.append(TEditFile{defaultMask, FDefaultEditor->text().trimmed()});
    for (int i = 0; i < FEditors->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = FEditors->topLevelItem(i);
        editors.append(TEditFile{item->text(0).trimmed(), item->text(1).trimmed()});
    }
    ZMSettings::EditFiles = editors;
}

void TZMOptions::BrowseForProgram(QLineEdit *edit)
{
    // Programs live in /usr/bin here; a folder the edit already names comes first.
    QString start = QStringLiteral("/usr/bin");
    const QString current = edit->text().trimmed();
    if (!current.isEmpty()) {
        // The edit may hold a command with arguments; its folder is that of the program. If
        // splitting gives nothing, the text itself is used as a path.
        const QString program = SplitCommandLine(current).Program;
        const QString folder = QFileInfo(program.isEmpty() ? current : program).absolutePath();
        // A folder that does not exist would be no useful start, so /usr/bin stays.
        if (ZMPosix::IsFolder(folder))
            start = folder;
    }
    QFileDialog dialog(this, QString(), start);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (ZMSettings::ShowHiddenSystem)
        dialog.setFilter(dialog.filter() | QDir::Hidden);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        // setText does not emit textEdited, so the change is reported by hand on the next line.
        edit->setText(dialog.selectedFiles().constFirst());
        SimpleApplyEnable();
    }
}

// --------------------------------------------------------------- Thumbnails

QWidget *TZMOptions::BuildThumbsPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto *sizeRow = new QHBoxLayout;
    sizeRow->addWidget(KeyedControl(new QLabel(page), "ZMPrefsThumbSize"));
    FThumbSize = new QSlider(Qt::Horizontal, page);
    FThumbSize->setObjectName(QStringLiteral("tbThumbSize"));
    // Set before valueChanged is connected: the minimum of 50 moves the slider from its initial
    // value.
    FThumbSize->setRange(50, 300);
    FThumbSize->setPageStep(16);
    FThumbSizeLabel = new QLabel(page);
    FThumbSizeLabel->setObjectName(QStringLiteral("lblThumbSize"));
    sizeRow->addWidget(FThumbSize, 1);
    sizeRow->addWidget(FThumbSizeLabel);
    layout->addLayout(sizeRow);
    FThumbPreviewArea = new QWidget(page);
    FThumbPreviewArea->setMinimumHeight(310);
    // Has no layout: UpdateThumbPreview places and sizes it by hand within the area.
    FThumbPreview = new QWidget(FThumbPreviewArea);
    FThumbPreview->setObjectName(QStringLiteral("shpThumbPreview"));
    FThumbPreview->setAutoFillBackground(true);
    QPalette pal = FThumbPreview->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Highlight));
    FThumbPreview->setPalette(pal);
    layout->addWidget(FThumbPreviewArea, 1);
    auto *system = KeyedControl(new QGroupBox(page), "ZMPrefsSystemThumbs");
    auto *systemLayout = new QVBoxLayout(system);
    FSystemThumbs = new QButtonGroup(this);
    // The ids 0 to 2 are the values stored in IExtractPrior.
    int id = 0;
    for (const char *key : {"ZMPrefsSystemThumbsFirst", "ZMPrefsSystemThumbsFallback", "ZMPrefsSystemThumbsNever"}) {
        auto *radio = KeyedControl(new QRadioButton(system), key);
        FSystemThumbs->addButton(radio, id++);
        systemLayout->addWidget(radio);
    }
    layout->addWidget(system);
    FThumbInInfotip = Box(page, "ZMPrefsThumbInInfotip", layout);
    connect(FThumbSize, &QSlider::valueChanged, this, [this](int position) {
        // ShowThumbs draws the preview itself once the page is loaded.
        if (FLoading)
            return;
        UpdateThumbPreview();
        // The stored size is converted to the slider's units before comparing, so moving back to
        // it does not count as a change.
        if (position != ScaleTo96Dpi(ZMSettings::Size, ScreenDpiOf(this)))
            SimpleApplyEnable();
    });
    connect(FSystemThumbs, &QButtonGroup::idClicked, this, &TZMOptions::SimpleApplyEnable);
    connect(FThumbInInfotip, &QCheckBox::toggled, this, &TZMOptions::SimpleApplyEnable);
    return page;
}

void TZMOptions::UpdateThumbPreview()
{
    const int position = FThumbSize->value();
    FThumbSizeLabel->setText(QString::number(position));
    // The slider counts in units of 96 DPI; at 144 DPI a position of 100 gives a square of 150
    // pixels.
    const int edge = position * ScreenDpiOf(this) / 96;
    // Centred in the area: a square of 150 in a width of 500 starts at 175, two pixels below the
    // top.
    FThumbPreview->setGeometry((FThumbPreviewArea->width() - edge) / 2, 2, edge, edge);
}

void TZMOptions::ShowThumbs()
{
    if (!BeginPageLoad(pgThumbs))
        return;
    // The setting holds screen pixels; the bar shows 96-DPI units.
    FThumbSize->setValue(ZMSettings::Size * 96 / ScreenDpiOf(this));
    // Clamped so that a button with that id exists; button() returns null for an unknown id.
    FSystemThumbs->button(std::clamp(ZMSettings::IExtractPrior, 0, 2))->setChecked(true);
    FThumbInInfotip->setChecked(ZMSettings::ThumbnailInInfotip);
    EndPageLoad(false);
    // Called after EndPageLoad because the slider's own handler was muted while the value was set.
    UpdateThumbPreview();
}

// --------------------------------------------------------------------- Diff

QWidget *TZMOptions::BuildDiffPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto *form = new QFormLayout;
    FColorMissing = new TZMColorEdit(page);
    FColorModified = new TZMColorEdit(page);
    form->addRow(KeyedControl(new QLabel, "ZMPrefsColorMissing"), FColorMissing);
    form->addRow(KeyedControl(new QLabel, "ZMPrefsColorModified"), FColorModified);
    layout->addLayout(form);
    FExternalDiff = Box(page, "ZMPrefsExternalDiff", layout);
    auto *pathLabel = KeyedControl(new QLabel(page), "ZMPrefsDiffToolPath");
    auto *pathRow = new QHBoxLayout;
    FDiffPath = new QLineEdit(page);
    FDiffPath->setObjectName(QStringLiteral("edDiffToolPath"));
    auto *browse = new QToolButton(page);
    browse->setText(QStringLiteral("…"));
    pathRow->addWidget(FDiffPath, 1);
    pathRow->addWidget(browse);
    auto *paramsLabel = KeyedControl(new QLabel(page), "ZMPrefsDiffToolParams");
    paramsLabel->setWordWrap(true);
    FDiffParams = new QLineEdit(page);
    FDiffParams->setObjectName(QStringLiteral("edDiffToolParams"));
    layout->addWidget(pathLabel);
    layout->addLayout(pathRow);
    layout->addWidget(paramsLabel);
    layout->addWidget(FDiffParams);
    layout->addStretch(1);
    // The controls that make sense only with an external tool; the box switches them as one group.
    FExternalDiffControls = {pathLabel, FDiffPath, browse, paramsLabel, FDiffParams};

    FColorMissing->OnChange = FColorModified->OnChange = [this] { SimpleApplyEnable(); };
    connect(FExternalDiff, &QCheckBox::toggled, this, [this](bool external) {
        for (QWidget *w : std::as_const(FExternalDiffControls))
            w->setEnabled(external);
        SimpleApplyEnable();
    });
    connect(browse, &QToolButton::clicked, this, [this] { BrowseForProgram(FDiffPath); });
    for (QLineEdit *edit : {FDiffPath, FDiffParams})
        connect(edit, &QLineEdit::textEdited, this, &TZMOptions::SimpleApplyEnable);
    return page;
}

void TZMOptions::ShowDiff()
{
    if (!BeginPageLoad(pgDiff))
        return;
    using namespace ZMSettings;
    FColorMissing->SetColor(ColorMissing);
    FColorModified->SetColor(ColorModified);
    // The box is the opposite of the setting: ticked means that the internal tool is not used.
    FExternalDiff->setChecked(!UseInternalDiffTool);
    // toggled does not come if the box already had this state, so the group is enabled or disabled
    // here as well.
    for (QWidget *w : std::as_const(FExternalDiffControls))
        w->setEnabled(!UseInternalDiffTool);
    FDiffPath->setText(PathOfExternalDiffTool);
    FDiffParams->setText(ParamsOfExternalDiffTool);
    EndPageLoad(false);
}

// ------------------------------------------------------------------ Viewers

QWidget *TZMOptions::BuildViewersPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto *forced = KeyedControl(new QGroupBox(page), "ZMPrefsForceViewModes");
    auto *forcedLayout = new QVBoxLayout(forced);
    auto *addRow = new QHBoxLayout;
    FModeMask = new QLineEdit(forced);
    FModeMask->setObjectName(QStringLiteral("edForcedMask"));
    FModeMask->setToolTip(ZMText("ZMCommMaskHint"));
    FModeCombo = Combo(forced, {}, "cboForcedMode");
    auto *add = KeyedControl(new QPushButton(forced), "ZMPrefsAdd");
    add->setObjectName(QStringLiteral("btnAddForcedMode"));
    addRow->addWidget(FModeMask, 1);
    addRow->addWidget(FModeCombo);
    addRow->addWidget(add);
    forcedLayout->addLayout(addRow);
    FForcedModes = new QTreeWidget(forced);
    FForcedModes->setObjectName(QStringLiteral("lvForcedModes"));
    FForcedModes->setHeaderLabels({ZMText("ZMPrefsFileMasks"), ZMText("ZMPrefsViewMode")});
    FForcedModes->setRootIsDecorated(false);
    // As in the list of file colours, tracking is needed for itemEntered to follow the pointer
    // with no button held.
    FForcedModes->setMouseTracking(true);
    FForcedModes->viewport()->installEventFilter(this);
    FForcedModes->setColumnWidth(0, 220);
    forcedLayout->addWidget(FForcedModes, 1);
    layout->addWidget(forced, 1);

    FModeRowPanel = new QWidget(FForcedModes->viewport());
    auto *panelLayout = new QHBoxLayout(FModeRowPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    FModeRowCombo = new QComboBox(FModeRowPanel);
    auto *remove = new QToolButton(FModeRowPanel);
    remove->setObjectName(QStringLiteral("btnDeleteForcedMode"));
    remove->setText(QStringLiteral("✘"));
    panelLayout->addWidget(FModeRowCombo, 1);
    panelLayout->addWidget(remove);
    FModeRowPanel->hide();

    auto *pdf = new QFormLayout;
    FPdfMode = KeyedCombo(page, {"ZMPrefsPdfAutomatic", "ZMPrefsPdfSingle", "ZMPrefsPdfFacing", "ZMPrefsPdfBook",
                                  "ZMPrefsPdfContinuous", "ZMPrefsPdfContinuousFacing", "ZMPrefsPdfContinuousBook"},
                     "cboPdfMode");
    pdf->addRow(KeyedControl(new QLabel, "ZMPrefsPdfDisplayMode"), FPdfMode);
    auto *maps = KeyedControl(new QPushButton(page), "ZMPrefsOpenMapsSettings");
    maps->setObjectName(QStringLiteral("btnMapsSettings"));
    connect(maps, &QPushButton::clicked, this, [this] { ShowMapsSettings(this, {}); });
    pdf->addRow(KeyedControl(new QLabel, "ZMPrefsMaps"), maps);
    layout->addLayout(pdf);
    auto *openWith = KeyedControl(new QGroupBox(page), "ZMPrefsOpenWithMode");
    openWith->setObjectName(QStringLiteral("gbOpenWithDisplayMode"));
    auto *openWithLayout = new QVBoxLayout(openWith);
    FOpenWithMode = new QButtonGroup(this);
    // The ids 0 to 2 are the values stored in OpenWithMode.
    int tag = 0;
    for (const char *key : {"ZMPrefsOpenWithAuto", "ZMPrefsOpenWithFull", "ZMPrefsOpenWithCompact"}) {
        auto *radio = KeyedControl(new QRadioButton(openWith), key);
        radio->setObjectName(QString::fromLatin1(key));
        FOpenWithMode->addButton(radio, tag++);
        openWithLayout->addWidget(radio);
    }
    layout->addWidget(openWith);

    connect(add, &QPushButton::clicked, this, &TZMOptions::AddForcedMode);
    connect(FForcedModes, &QTreeWidget::itemEntered, this, &TZMOptions::ShowForcedModePanel);
    // Changes the row under the panel. Caption and number are set together: the caption is what
    // shows, the number is what ApplyViewers writes.
    connect(FModeRowCombo, &QComboBox::activated, this, [this] {
        if (!FModePanelItem)
            return;
        FModePanelItem->setText(1, FModeRowCombo->currentText());
        FModePanelItem->setData(1, Qt::UserRole, FModeRowCombo->currentData());
        FVisited[pgViewers] = true;
        SimpleApplyEnable();
    });
    connect(remove, &QToolButton::clicked, this, [this] {
        // Deleting a null pointer does nothing, so no test is needed. The pointer is cleared at
        // once, or the combo's handler could reach the deleted row.
        delete FModePanelItem;
        FModePanelItem = nullptr;
        FModeRowPanel->hide();
        FVisited[pgViewers] = true;
        SimpleApplyEnable();
    });
    connect(FForcedModes, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        FModeMask->setText(item->text(0));
        FModeCombo->setCurrentIndex(FModeCombo->findData(item->data(1, Qt::UserRole)));
        // The row about to be deleted may be the one under the panel; the panel then has to let go
        // of it first.
        if (item == FModePanelItem) {
            FModePanelItem = nullptr;
            FModeRowPanel->hide();
        }
        delete item;
        FVisited[pgViewers] = true;
        SimpleApplyEnable();
    });
    // The chosen index goes into the setting at once, and ApplyViewers writes the same index
    // again.
    connect(FPdfMode, &QComboBox::activated, this, [this](int index) {
        ZMSettings::SumatraPDFDefaultDisplayMode = index;
        SimpleApplyEnable();
    });
    connect(FOpenWithMode, &QButtonGroup::idClicked, this, &TZMOptions::SimpleApplyEnable);
    return page;
}

// Adds a row whose second column holds the mode's number as data behind its caption. A mode 42
// without a name in ListViewerModes shows as #42 and is written back as 42.
void TZMOptions::AddForcedModeRow(const QString &mask, int mode)
{
    // A mode this caller does not offer keeps its number and shows it.
    const QString caption = mode >= 0 && mode < ListViewerModes.size() && !ListViewerModes[mode].isEmpty()
                                ? ListViewerModes[mode]
                                : QStringLiteral("#%1").arg(mode);
    auto *item = new QTreeWidgetItem(FForcedModes, {mask, caption});
    item->setData(1, Qt::UserRole, mode);
}

void TZMOptions::ShowViewers()
{
    if (!BeginPageLoad(pgViewers))
        return;
    FModeCombo->clear();
    FModeRowCombo->clear();
    // Unnamed modes are left out, so an index in the combo is not the mode's number; the number is
    // kept as the item's data and used throughout.
    for (int mode = 0; mode < ListViewerModes.size(); ++mode)
        if (!ListViewerModes[mode].isEmpty()) {
            FModeCombo->addItem(ListViewerModes[mode], mode);
            FModeRowCombo->addItem(ListViewerModes[mode], mode);
        }
    FModeCombo->setCurrentIndex(FModeCombo->count() > 1 ? 0 : -1);
    FForcedModes->clear();
    // The setting may hold no value at all, which is shown as an empty list.
    QStringList lines = ZMSettings::ForcedViewModes.value_or(QStringList());
    std::sort(lines.begin(), lines.end(), [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    for (const QString &line : std::as_const(lines)) {
        // A line is a mask, a bar and a number: "*.log|3" gives the mask *.log and mode 3. If what
        // follows the bar is not a number, the mode is 0.
        const qsizetype bar = line.indexOf(u'|');
        if (bar < 0)
            continue; // not a forced mode: dropped at the next Apply
        bool numeric = false;
        const int mode = line.mid(bar + 1, 999).trimmed().toInt(&numeric);
        AddForcedModeRow(line.left(bar), numeric ? mode : 0);
    }
    FPdfMode->setCurrentIndex(std::clamp(ZMSettings::SumatraPDFDefaultDisplayMode, 0, 6));
    // Corrected in the setting itself before it is used as an id, since button() would return null
    // for a number outside 0 to 2.
    if (ZMSettings::OpenWithMode < 0 || ZMSettings::OpenWithMode > 2)
        ZMSettings::OpenWithMode = 0;
    FOpenWithMode->button(ZMSettings::OpenWithMode)->setChecked(true);
    EndPageLoad(false);
}

// Needs a mask that is not blank and a chosen mode, and otherwise does nothing. The number comes
// from the item's data, as the combo's index can differ from it.
void TZMOptions::AddForcedMode()
{
    if (FModeMask->text().trimmed().isEmpty() || FModeCombo->currentIndex() < 0)
        return;
    AddForcedModeRow(FModeMask->text(), FModeCombo->currentData().toInt());
    FModeMask->clear();
    SimpleApplyEnable();
}

void TZMOptions::ShowForcedModePanel(QTreeWidgetItem *item)
{
    // Remembered for the panel's handlers, which change or delete this row.
    FModePanelItem = item;
    if (!item) {
        FModeRowPanel->hide();
        return;
    }
    const QRect rect = FForcedModes->visualItemRect(item);
    // The panel starts where the second column does, so the mask stays visible beside it.
    const int left = FForcedModes->header()->sectionPosition(1);
    FModeRowPanel->setGeometry(left, rect.top(), FForcedModes->viewport()->width() - left, rect.height());
    // A mode that is not offered leaves the combo blank; the row keeps its number unless the user
    // picks another mode.
    FModeRowCombo->setCurrentIndex(FModeRowCombo->findData(item->data(1, Qt::UserRole)));
    FModeRowPanel->show();
    FModeRowPanel->raise();
}

void TZMOptions::ApplyViewers()
{
    QStringList lines;
    for (int i = 0; i < FForcedModes->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = FForcedModes->topLevelItem(i);
        // Writes the format ShowViewers reads. The number is taken from the data, not from the
        // caption, which depends on the language and may be a mere #42.
        lines << item->text(0) + u'|' + QString::number(item->data(1, Qt::UserRole).toInt());
    }
    // Stored even when there are no lines, so the setting holds an empty list from then on rather
    // than no value.
    ZMSettings::ForcedViewModes = lines;
    ZMSettings::SumatraPDFDefaultDisplayMode = std::max(0, FPdfMode->currentIndex());
    ZMSettings::OpenWithMode = std::max(0, FOpenWithMode->checkedId());
}

// -------------------------------------------------------------------- Apply

bool TZMOptions::BtnApplyClick()
{
    // Writes the pages, tells the program, saves, and restarts if a new font asks for it. Pages
    // not visited are skipped throughout: their controls were not filled from the settings, and
    // writing them would replace the user's values with blanks and defaults.
    bool restart = false;
    // General goes first because it is the one that can be refused; at this point nothing has been
    // written.
    if (FVisited[pgGeneral] && !ApplyGeneral(restart))
        return false;
    if (FVisited[pgExploration])
        ApplyExploration();
    if (FVisited[pgColors])
        ApplyColors();
    using namespace ZMSettings;
    if (FVisited[pgFileColors]) {
        ShowHiddenSystem = FShowHidden->isChecked();
        SortWithLogicalOrder = FLogicalOrder->isChecked();
        SortFolders = FSortFolders->isChecked();
        AlternateNames = FAltNames->isChecked();
        FormatSize = std::max(0, FSizeFormat->currentIndex());
        CustomizeColors = FColorize->isChecked();
    }
    if (FVisited[pgFileEdition])
        ApplyFileEdition();
    if (FVisited[pgThumbs]) {
        // Back from the slider's units to screen pixels, the reverse of ShowThumbs: 100 at 144 DPI
        // is stored as 150.
        Size = FThumbSize->value() * ScreenDpiOf(this) / 96;
        IExtractPrior = std::max(0, FSystemThumbs->checkedId());
        ThumbnailInInfotip = FThumbInInfotip->isChecked();
    }
    if (FVisited[pgDiff]) {
        ColorMissing = FColorMissing->Color();
        ColorModified = FColorModified->Color();
        UseInternalDiffTool = !FExternalDiff->isChecked();
        PathOfExternalDiffTool = FDiffPath->text();
        ParamsOfExternalDiffTool = FDiffParams->text();
    }
    if (FVisited[pgViewers])
        ApplyViewers();
    // Called once all pages are in the settings, so the callbacks see the new values together.
    // They run before the save, so a setting they change goes into the file too.
    if (CallBackApplySettings)
        CallBackApplySettings(this);
    if (CallBackRefreshLists)
        CallBackRefreshLists(this);
    // A failed save is reported and nothing more: the new settings stay in force in this run, and
    // Apply is turned off as after a success.
    if (QString failure; !SaveSettings(SettingsFilePath, &failure))
        AskUser(failure, QString(), MB_OK | MB_ICONERROR, IDOK);
    FChangePending = false;
    FBtnApply->setEnabled(false);
    raise();
    // Comes after the save, because the new process is started at once and must find the new
    // settings on the disk.
    if (restart && RestartProgram)
        RestartProgram();
    return true;
}

// Installed on the viewports of the two lists that have inline panels. Events are passed on to the
// base class, so the lists work as before.
bool TZMOptions::eventFilter(QObject *watched, QEvent *event)
{
    // The inline row panels leave with the mouse.
    if (event->type() == QEvent::Leave) {
        // The panel lies over the list; if the pointer is on it, it must stay, or its button could
        // not be reached.
        if (watched == FColorList->viewport() && !FColorRowPanel->underMouse())
            FColorRowPanel->hide();
        if (watched == FForcedModes->viewport() && !FModeRowPanel->underMouse())
            FModeRowPanel->hide();
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- launchers

TLaunchPlan RestartPlan() { return OwnRolePlan(QStringLiteral("-New"), {}); }

// The new process is launched first. The end of this one is queued with a zero timer, so it
// happens once control is back in an event loop and not inside the click handler that called here.
void RestartMainWindow()
{
    StartLaunchPlan(RestartPlan());
    // Ends the loops at once, the dialog's with them: quit() would ask the
    // windows to close first, and a window that closes to the tray would stay.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}

// Runs the dialog for a caller that asked for one page or supplies viewer modes. Returns true if
// Apply was clicked, even when the dialog was then cancelled, or if it was accepted after the
// Viewers page had been shown.
bool ShowOptionsForRequest(QWidget *parent, const QString &page, const QStringList &viewerModes)
{
    TZMOptions dialog(parent);
    // Both fields are set before exec, as the show event reads the requested page and the Viewers
    // page reads the modes when it is filled.
    dialog.OptionRequestedPage = page;
    dialog.ListViewerModes = viewerModes;
    bool applied = false;
    QObject::connect(dialog.ApplyButton(), &QPushButton::clicked, &dialog, [&applied] { applied = true; });
    const bool accepted = dialog.exec() == QDialog::Accepted;
    return applied || (accepted && dialog.PageVisited(TZMOptions::pgViewers));
}
