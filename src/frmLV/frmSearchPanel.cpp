/*
 * Builds a file search form in two shapes, a lite one with a mask box and an advanced one with
 * three rolling sections, and drives a search from it. Button presses and Enter lead to
 * StartSearch, which turns the controls into a TSearchCriteria, hands it to the model's engine and
 * emits SearchStartAsked. The model reports back through callbacks set in SetModel; these move
 * FStage on, and FStage decides the Search button's text and the status labels. The advanced
 * controls hold the criteria, so lite text is copied into them before use. Saved searches go
 * through the same controls to and from an ini file.
 */
#include "frmLV/frmSearchPanel.h"

#include "UtilsUI/libFolderPickers.h"
#include "UtilsUI/uRollPanel.h"
#include "UtilsUI/uTaskDialog.h"
#include "UtilsUI/uZMCommons.h"
#include "Utils/uSettingsFiles.h"
#include "Utils/uSettings.h"
#include "Utils/uSettingsLists.h"
#include "frmLV/frmSearchFS.h"
#include "lang/uLang.h"
#include "platform/TZMIniFile.h"
#include "platform/uPosixFiles.h"
#include "platform/uXdgDirs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QWindow>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTimeEdit>
#include <QToolButton>

#include <utility>

namespace {

// The history is offered in a list as the user types, never filled in: what
// was typed is what is searched for.
//
// A click beside the offered list closes it and still reaches what was
// clicked: the list holds the pointer while it is open and would take that
// click for itself, and what the user then types would land in the box the
// list belongs to.
class TCompletionClickThrough : public QObject
{
public:
    using QObject::QObject;

protected:
    // Three cases are handled: a key that reaches the list after it closed, a press inside the
    // list, which is left to the list, and a press beside it, which closes the list and is
    // replayed on the window below. Returning true keeps the event from the completer's own
    // filter, which would otherwise act on it a second time.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *popup = qobject_cast<QWidget *>(watched);
        if (!popup)
            return false;
        // Keys typed right after such a click may still come to the closed
        // list, which would pass them to its own box: they go where the
        // click put the focus.
        if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && !popup->isVisible()) {
            QWidget *focus = QApplication::focusWidget();
            // With no focus, or with the focus in the list itself, there is nowhere else to send
            // the key. Sending it back to the list would bring it into this filter again.
            if (!focus || focus->window() == popup)
                return false;
            QCoreApplication::sendEvent(focus, event);
            return true;
        }
        if (event->type() != QEvent::MouseButtonPress)
            return false;
        const auto *press = static_cast<QMouseEvent *>(event);
        const QPoint global = press->globalPosition().toPoint();
        if (popup->rect().contains(popup->mapFromGlobal(global)))
            return false;
        // The press is handed on here; the system must not hand it on again.
        popup->setAttribute(Qt::WA_NoMouseReplay);
        // The list is hidden before the press is replayed, so that it has let go of the pointer by
        // the time the clicked window gets the event.
        popup->hide();
        QWidget *target = QApplication::widgetAt(global);
        QWindow *window = target ? target->window()->windowHandle() : nullptr;
        // No window of this application lies under the pointer, as with a click on the desktop.
        // The click has then done its work by closing the list.
        if (!window || target->window() == popup->window())
            return true;
        // A handed-on press is not the system's own, so it moves no focus:
        // the focus goes where a click would put it.
        for (QWidget *w = target; w && !w->isWindow(); w = w->parentWidget())
            if (w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus)) {
                // The walk starts at the widget clicked and goes up through its parents, so a
                // click on a child that takes no focus still focuses the enclosing control that
                // does. It stops before the window itself.
                w->setFocus(Qt::MouseFocusReason);
                break;
            }
        // The press to the clicked window, as the system would have sent it,
        // so that its release follows it there (the caret goes to the spot).
        const QPointF local = window->mapFromGlobal(press->globalPosition());
        // Posted, not sent: the press is delivered from the event loop after this filter has
        // returned. The queue takes ownership of the event, hence the new without a delete.
        QCoreApplication::postEvent(window, new QMouseEvent(QEvent::MouseButtonPress, local, local,
                                                            press->globalPosition(), press->button(), press->buttons(),
                                                            press->modifiers()));
        return true;
    }
};

// Call this after setEditable(true): Qt gives a combo box its default completer at that point, and
// without one nothing happens here. The default completer completes inline, which would put
// history text into the field. The filter object is a child of the completer and is deleted with
// it.
void OfferCompletions(QComboBox *box)
{
    if (QCompleter *completer = box->completer()) {
        completer->setCompletionMode(QCompleter::PopupCompletion);
        // Installed after the completer's own filter, so it is asked first.
        completer->popup()->installEventFilter(new TCompletionClickThrough(completer));
    }
}


// The fifteen attribute boxes, in the order of the panel.
struct TAttributeBox
{
    // CaptionKey is looked up with ZMText for the label. IniKey names the value in a saved search
    // and also ends the box's object name, so changing it makes older saved searches fall back to
    // the default for that box.
    const char *CaptionKey;
    const char *IniKey;
    quint32 Bit;
};
// A row's index is also the index of its box in AttributeBoxes and its place in the grid.
// AttributeIniOrder and the box constants below refer to rows by index, so they have to change
// along with any reordering here.
constexpr TAttributeBox AttributeTable[15] = {
    {"ZMSearchAttrArchive", "Archive", FILE_ATTRIBUTE_ARCHIVE},
    {"ZMSearchAttrReadonly", "Readonly", FILE_ATTRIBUTE_READONLY},
    {"ZMSearchAttrHidden", "Hidden", FILE_ATTRIBUTE_HIDDEN},
    {"ZMSearchAttrSystem", "System", FILE_ATTRIBUTE_SYSTEM},
    {"ZMSearchAttrDirectory", "Directory", FILE_ATTRIBUTE_DIRECTORY},
    {"ZMSearchAttrNormal", "Normal", FILE_ATTRIBUTE_NORMAL},
    {"ZMSearchAttrOffline", "Offline", FILE_ATTRIBUTE_OFFLINE},
    {"ZMSearchAttrVirtual", "Virtual", 0x10000},
    {"ZMSearchAttrCompressed", "Compressed", FILE_ATTRIBUTE_COMPRESSED},
    {"ZMSearchAttrEncrypted", "Encrypted", FILE_ATTRIBUTE_ENCRYPTED},
    {"ZMSearchAttrTemporary", "Temporary", FILE_ATTRIBUTE_TEMPORARY},
    {"ZMSearchAttrNotIndexed", "NotContentIndexed", FILE_ATTRIBUTE_NOT_CONTENT_INDEXED},
    {"ZMSearchAttrReparsePoint", "ReparsePoint", FILE_ATTRIBUTE_REPARSE_POINT},
    {"ZMSearchAttrSparseFile", "SparseFile", FILE_ATTRIBUTE_SPARSE_FILE},
    {"ZMSearchAttrDevice", "Device", FILE_ATTRIBUTE_DEVICE},
};
// The order of the boxes in a saved search.
constexpr int AttributeIniOrder[15] = {0, 1, 2, 3, 4, 8, 9, 6, 12, 13, 10, 14, 5, 7, 11};
// Indexes into AttributeTable and AttributeBoxes, not attribute bits.
constexpr int HiddenBox = 2, SystemBox = 3, DirectoryBox = 4;

// A box's state as a saved search writes it: 0 unchecked, 1 checked, 2 grayed.
int IniState(Qt::CheckState state)
{
    return state == Qt::Checked ? 1 : state == Qt::PartiallyChecked ? 2 : 0;
}
// The inverse of IniState. A number other than 1 or 2, such as one edited into the file by hand,
// gives an unchecked box.
Qt::CheckState BoxState(int ini) { return ini == 1 ? Qt::Checked : ini == 2 ? Qt::PartiallyChecked : Qt::Unchecked; }

// Grayed means the attribute plays no part in the search, while unchecked demands that it be
// absent. An unchecked Hidden box therefore leaves hidden files out, and a grayed one lets them in
// alongside the others.
TFileAttributeStatus CheckBoxStateToAttributeStatus(Qt::CheckState state)
{
    return state == Qt::Checked   ? TFileAttributeStatus::fsSet
           : state == Qt::Unchecked ? TFileAttributeStatus::fsUnset
                                    : TFileAttributeStatus::fsIgnore;
}

// SaveSearch erases exactly these five sections before writing, so a new criterion stored in
// another section needs adding to that loop too.
const QString FilesSection = QStringLiteral("Criteria.Files");
const QString ContentSection = QStringLiteral("Criteria.Content");
const QString TimeSection = QStringLiteral("Criteria.TimeStamp");
const QString SizeSection = QStringLiteral("Criteria.Size");
const QString AttributesSection = QStringLiteral("Criteria.Attributes");

// Date kinds in a saved search: flag, then the four keys of a row.
struct TDateKeys
{
    // Flag says whether the row was ticked; when it is missing or false, LoadSearch doesn't read
    // the other four. D and T are the date and time halves, stored as separate strings.
    const char *Flag, *AfterD, *AfterT, *BeforeD, *BeforeT;
};
// The order is that of DateRows, and of the bounds table in FillCriteria: modified, accessed,
// created. The three are matched by index alone.
constexpr TDateKeys DateKeys[3] = {
    {"Mod", "ModifiedAfterD", "ModifiedAfterT", "ModifiedBeforeD", "ModifiedBeforeT"},
    {"Acc", "AccessedAfterD", "AccessedAfterT", "AccessedBeforeD", "AccessedBeforeT"},
    {"Creat", "CreatedAfterD", "CreatedAfterT", "CreatedBeforeD", "CreatedBeforeT"},
};

// The values are the indexes of the depth box, so they must keep the order in which DepthTexts
// lists its choices.
enum TDepth { dpUnlimited, dpSelectedOnly, dpChoose };

QString Key(const char *key) { return QString::fromLatin1(key); }

// The choices of the depth box, by TDepth, and of the size units, by power of 1024.
QStringList DepthTexts()
{
    return {ZMText("ZMSearchDepthUnlimited"), ZMText("ZMSearchDepthSelected"), ZMText("ZMSearchDepthChoose")};
}
QStringList UnitTexts() { return {ZMText("ZMUnitByte"), ZMText("ZMUnitKB"), ZMText("ZMUnitMB"), ZMText("ZMUnitGB")}; }

// A roll panel shows its caption in its own header, so it can't go through SetControlCaption like
// the labels, boxes and buttons.
void ShowText(QWidget *control, const QString &text)
{
    if (auto *panel = qobject_cast<TRollPanel *>(control))
        panel->SetHeaderCaption(text);
    else
        SetControlCaption(control, text);
}

} // namespace

QString SearchDateFormat()
{
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    // The year is widened to four digits, so "dd.MM.yy" becomes "dd.MM.yyyy". The test comes first
    // because replacing inside a format that already has "yyyy" would double it to eight letters.
    // SaveSearch and LoadSearch both use this format, so what one writes the other can parse.
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

QString SearchTimeFormat()
{
    return ZMLongTimeFormat();
}

// ---------------------------------------------------------------- building

template <class TControl> TControl *TfrmSearchPanel::Texted(TControl *control, const char *key)
{
    // Sets the caption now and records the control with its key, so that LanguageChanged can set
    // it again in another language. A caption that depends on state, like that of btnSearch, must
    // not come through here, or a language change would put the fixed text back.
    ShowText(control, ZMText(key));
    FTexts.append({control, key});
    return control;
}

// The order matters. The pages and buttons have to exist before the connections and the loops over
// them, and ResetCriteria has to run before the form is used, as it fills the unit boxes and
// selects the first radio buttons.
TfrmSearchPanel::TfrmSearchPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pnlSearch"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    BuildLitePanel();
    layout->addWidget(pnlSearchLite);

    FAdvanced = new QWidget(this);
    auto *advanced = new QVBoxLayout(FAdvanced);
    advanced->setContentsMargins(0, 0, 0, 0);
    advanced->setSpacing(1);
    // FAdvanced needs its layout by now, because AddRollPanel adds each section to it. The
    // sections appear in the order of these three calls.
    rpSearchNameLocation = AddRollPanel("rpSearchNameLocation", "ZMSearchNameLocation", BuildNameLocationPage());
    rpSearchDateTime = AddRollPanel("rpSearchDateTime", "ZMSearchDateTime", BuildDateTimePage());
    rpSearchSizeAttr = AddRollPanel("rpSearchSizeAttr", "ZMSearchSizeAttr", BuildSizeAttrPage());
    layout->addWidget(FAdvanced);

    FButtons = new QWidget(this);
    FButtons->setObjectName(QStringLiteral("pnlSearchButtons"));
    auto *buttons = new QHBoxLayout(FButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    const auto button = [this, buttons](QPushButton *&b, const char *name, const char *text, const char *hint) {
        b = Texted(new QPushButton(FButtons), text);
        b->setObjectName(Key(name));
        // A button without a hint gets no entry in FHints, so LanguageChanged has nothing to look
        // up for it.
        if (hint) {
            b->setToolTip(ZMText(hint));
            FHints.append({b, hint});
        }
        buttons->addWidget(b);
    };
    buttons->addStretch(1);
    button(btnExit, "btnExit", "ZMSearchExit", "ZMSearchExitHint");
    button(btnLoadSearch, "btnLoadSearch", "ZMSearchLoad", "ZMSearchLoadHint");
    button(btnSaveSearch, "btnSaveSearch", "ZMSearchSave", "ZMSearchSaveHint");
    btnSearch = new QPushButton(ZMText(SearchButtonKey()), FButtons); // its text follows the search
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    buttons->addWidget(btnSearch);
    layout->addWidget(FButtons);
    ApplyMaskHints();

    // The form's own controls call into the panel directly, while anything that concerns the
    // surrounding window leaves it as a signal, such as SearchStartAsked, SearchAbortAsked or
    // SearchQuit.
    connect(btnExit, &QPushButton::clicked, this, &TfrmSearchPanel::btnExitClick);
    connect(btnSearch, &QPushButton::clicked, this, &TfrmSearchPanel::btnSearchClick);
    connect(btnSaveSearch, &QPushButton::clicked, this, &TfrmSearchPanel::btnSaveSearchClick);
    connect(btnLoadSearch, &QPushButton::clicked, this, &TfrmSearchPanel::btnLoadSearchClick);
    connect(btnAdvSearch, &QPushButton::clicked, this, &TfrmSearchPanel::btnAdvSearchClick);
    connect(btnFolderList, &QToolButton::clicked, this, &TfrmSearchPanel::ChooseFolder);
    // Enter searches (keyPressEvent); with the offered history open, where
    // nothing of it was chosen, it searches what was typed (eventFilter).
    for (QComboBox *box : {cboFileMasksLite, cboFileMasks, cboFileContent})
        if (QCompleter *completer = box->completer())
            completer->popup()->installEventFilter(this);
    // A button with the focus takes Enter itself.
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setAutoDefault(button != btnSearch);
    // The timer runs from SearchBegin to SearchFinish. At 100 ms a tick, the ring of eight images
    // on the Search button goes round in 0.8 seconds.
    connect(&FProgressTimer, &QTimer::timeout, this, &TfrmSearchPanel::UpdateSearchProgress);
    FProgressTimer.setInterval(100);
    ResetCriteria();
    // With both lists null, the fields are filled from what they hold: empty masks become "*.*"
    // and an empty folder list becomes the home folder.
    SearchShow(nullptr, nullptr, slsForceLite);
}

TfrmSearchPanel::~TfrmSearchPanel() = default;

// The lite form has its own mask box but no other criteria. Its text reaches cboFileMasks in
// btnSearchClick or btnAdvSearchClick, and the rest of a lite search comes from the hidden
// advanced controls as ResetCriteria left them.
void TfrmSearchPanel::BuildLitePanel()
{
    pnlSearchLite = new QWidget(this);
    pnlSearchLite->setObjectName(QStringLiteral("pnlSearchLite"));
    auto *grid = new QGridLayout(pnlSearchLite);
    grid->setContentsMargins(0, 0, 0, 0);
    lblNameMaskLite = Texted(new QLabel(pnlSearchLite), "ZMSearchMasksLabel");
    lblNameMaskLite->setObjectName(QStringLiteral("lblNameMaskLite"));
    lblNameMaskLite->setWordWrap(true);
    cboFileMasksLite = new QComboBox(pnlSearchLite);
    cboFileMasksLite->setObjectName(QStringLiteral("cboFileMasksLite"));
    cboFileMasksLite->setEditable(true);
    cboFileMasksLite->setInsertPolicy(QComboBox::NoInsert);
    OfferCompletions(cboFileMasksLite);
    lblNameMaskLite->setBuddy(cboFileMasksLite);
    btnAdvSearch = Texted(new QPushButton(pnlSearchLite), "ZMSearchAdvanced");
    btnAdvSearch->setObjectName(QStringLiteral("btnAdvSearch"));
    lblScopeLite = new QLabel(pnlSearchLite);
    lblScopeLite->setObjectName(QStringLiteral("lblScopeLite"));
    // Folder names are shown as they are. With Qt's automatic format, a name that looks like
    // markup would be rendered as rich text.
    lblScopeLite->setTextFormat(Qt::PlainText);
    grid->addWidget(lblNameMaskLite, 0, 0, 1, 2);
    grid->addWidget(cboFileMasksLite, 1, 0);
    grid->addWidget(btnAdvSearch, 1, 1);
    grid->addWidget(lblScopeLite, 2, 0, 1, 2);
    grid->setColumnStretch(0, 1);
}

// Wraps a finished page in a roll panel and takes ownership of it through setParent. The page goes
// to index 1 of the panel's layout, which is where ExpandOnly looks for it, and the cast relies on
// that layout being a QVBoxLayout.
TRollPanel *TfrmSearchPanel::AddRollPanel(const char *name, const char *captionKey, QWidget *page)
{
    auto *panel = new TRollPanel(FAdvanced);
    panel->setObjectName(Key(name));
    Texted(panel, captionKey);
    page->setParent(panel);
    page->setObjectName(Key(name) + QStringLiteral("Page"));
    static_cast<QVBoxLayout *>(panel->layout())->insertWidget(1, page);
    FAdvanced->layout()->addWidget(panel);
    // The click has already changed the roll state when this runs. If it opened the section, the
    // other two are closed; if it closed the section, the others are left as they are.
    connect(panel, &TRollPanel::OnHeaderClick, this, [this](QObject *sender) {
        auto *clicked = static_cast<TRollPanel *>(sender);
        if (clicked->RollState() == rsExpanded)
            ExpandOnly(clicked);
    });
    return panel;
}

QWidget *TfrmSearchPanel::BuildNameLocationPage()
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    int row = 0;
    // Puts a label on a line of its own and moves row on, so the control that follows lands just
    // below. The control has to be created before the call, since its pointer becomes the label's
    // buddy.
    const auto label = [&](const char *key, QWidget *buddy) {
        auto *l = Texted(new QLabel(page), key);
        l->setWordWrap(true);
        l->setBuddy(buddy);
        grid->addWidget(l, row++, 0, 1, 3);
    };
    cboFileMasks = new QComboBox(page);
    cboFileMasks->setObjectName(QStringLiteral("cboFileMasks"));
    cboFileMasks->setEditable(true);
    cboFileMasks->setInsertPolicy(QComboBox::NoInsert);
    OfferCompletions(cboFileMasks);
    label("ZMSearchMasksLabel", cboFileMasks);
    grid->addWidget(cboFileMasks, row++, 0, 1, 3);

    edFolderList = new QLineEdit(page);
    edFolderList->setObjectName(QStringLiteral("edFolderList"));
    btnFolderList = new QToolButton(page);
    btnFolderList->setObjectName(QStringLiteral("edFolderListSubEditButton0"));
    btnFolderList->setText(QStringLiteral("..."));
    label("ZMSearchFoldersLabel", edFolderList);
    // The field and its button share a grid line, so row moves on with the second one.
    grid->addWidget(edFolderList, row, 0, 1, 2);
    grid->addWidget(btnFolderList, row++, 2);
    chkLookIntoSupportedArchives = Texted(new QCheckBox(page), "ZMSearchArchives");
    chkLookIntoSupportedArchives->setObjectName(QStringLiteral("chkLookIntoSupportedArchives"));
    chkIgnoreReparsePoints = Texted(new QCheckBox(page), "ZMSearchIgnoreLinks");
    chkIgnoreReparsePoints->setObjectName(QStringLiteral("chkIgnoreReparsePoints"));
    grid->addWidget(chkLookIntoSupportedArchives, row, 0);
    grid->addWidget(chkIgnoreReparsePoints, row++, 1);

    cboFileContent = new QComboBox(page);
    cboFileContent->setObjectName(QStringLiteral("cboFileContent"));
    cboFileContent->setEditable(true);
    cboFileContent->setInsertPolicy(QComboBox::NoInsert);
    OfferCompletions(cboFileContent);
    label("ZMSearchContentLabel", cboFileContent);
    grid->addWidget(cboFileContent, row++, 0, 1, 3);
    // Unlike label, this leaves row alone, so that two boxes can stand side by side; the caller
    // moves on with ++row.
    const auto check = [&](QCheckBox *&box, const char *name, const char *key, int column) {
        box = Texted(new QCheckBox(page), key);
        box->setObjectName(Key(name));
        grid->addWidget(box, row, column);
    };
    check(chkCaseSensitive, "chkCaseSensitive", "ZMSearchCaseSensitive", 0);
    check(chkWholeWord, "chkWholeWord", "ZMSearchWholeWord", 1);
    ++row;
    check(chkDenyContent, "chkDenyContent", "ZMSearchDenyContent", 0);
    check(chkHexadecimal, "chkHexadecimal", "ZMSearchHexadecimal", 1);
    ++row;

    cboSearchDepthOptions = new QComboBox(page);
    cboSearchDepthOptions->setObjectName(QStringLiteral("cboSearchDepthOptions"));
    cboSearchDepthOptions->addItems(DepthTexts());
    seSearchDepthCustom = new QSpinBox(page);
    seSearchDepthCustom->setObjectName(QStringLiteral("seSearchDepthCustom"));
    // The upper limit is the largest value that fits the quint16 FillCriteria casts it to.
    seSearchDepthCustom->setRange(0, 65535);
    label("ZMSearchDepthLabel", cboSearchDepthOptions);
    grid->addWidget(cboSearchDepthOptions, row, 0);
    grid->addWidget(seSearchDepthCustom, row++, 1);
    // Connected after the items were added. Adding them moves the index from -1 to 0, and
    // UpdateEnabledStates would then touch the date and size controls, which later pages create.
    connect(cboSearchDepthOptions, &QComboBox::currentIndexChanged, this, &TfrmSearchPanel::UpdateEnabledStates);
    return page;
}

// The five radio buttons share the page as parent, which makes them exclusive in Qt without a
// button group. Below them stands one row per kind of date, each with a tick box and two date and
// time pairs.
QWidget *TfrmSearchPanel::BuildDateTimePage()
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    const auto radio = [&](QRadioButton *&r, const char *name, const char *key, int row, int column) {
        r = Texted(new QRadioButton(page), key);
        r->setObjectName(Key(name));
        grid->addWidget(r, row, column);
        connect(r, &QRadioButton::toggled, this, &TfrmSearchPanel::UpdateEnabledStates);
    };
    radio(rbDontRememberDate, "rbDontRememberDate", "ZMSearchIgnoreDates", 0, 0);
    radio(rbWithinLastWeek, "rbWithinLastWeek", "ZMSearchLastWeek", 0, 1);
    radio(rbPastMonth, "rbPastMonth", "ZMSearchLastMonth", 0, 2);
    radio(rbWithinPastYear, "rbWithinPastYear", "ZMSearchLastYear", 1, 1);
    radio(rbSpecifyDate, "rbSpecifyDate", "ZMSearchSpecifyDate", 1, 2);
    const char *checks[3][2] = {{"chkModDate", "ZMSearchModDate"}, {"chkLastAccDate", "ZMSearchAccDate"},
                                {"chkCreatDate", "ZMSearchCreatDate"}};
    // These prefixes make up the object names only, as in DTPLastAccDateFrom. They differ from the
    // ini keys in DateKeys.
    const char *prefixes[3] = {"Mod", "LastAcc", "Creat"};
    for (int k = 0; k < 3; ++k) {
        TDateRow &r = DateRows[size_t(k)];
        r.Check = Texted(new QCheckBox(page), checks[k][1]);
        r.Check->setObjectName(Key(checks[k][0]));
        QFont bold = r.Check->font();
        bold.setBold(true);
        r.Check->setFont(bold);
        // The pickers of a row sit in a container of their own, so UpdateEnabledStates can switch
        // them all with one call.
        r.Pickers = new QWidget(page);
        auto *line = new QHBoxLayout(r.Pickers);
        line->setContentsMargins(0, 0, 0, 0);
        const QString p = Key(prefixes[k]);
        const auto date = [&](const QString &name) {
            auto *d = new QDateEdit(r.Pickers);
            d->setObjectName(QStringLiteral("DTP") + p + name);
            d->setCalendarPopup(true);
            d->setDisplayFormat(SearchDateFormat());
            return d;
        };
        const auto time = [&](const QString &name) {
            auto *t = new QTimeEdit(r.Pickers);
            t->setObjectName(QStringLiteral("DTP") + p + name);
            t->setDisplayFormat(SearchTimeFormat());
            return t;
        };
        line->addWidget(Texted(new QLabel(r.Pickers), "ZMSearchBetween"));
        line->addWidget(r.DateFrom = date(QStringLiteral("DateFrom")));
        line->addWidget(r.TimeFrom = time(QStringLiteral("TimeFrom")));
        line->addWidget(Texted(new QLabel(r.Pickers), "ZMSearchAnd"));
        line->addWidget(r.DateTo = date(QStringLiteral("DateTo")));
        line->addWidget(r.TimeTo = time(QStringLiteral("TimeTo")));
        line->addStretch(1);
        grid->addWidget(r.Check, 2 + k, 0);
        grid->addWidget(r.Pickers, 2 + k, 1, 1, 2);
        connect(r.Check, &QCheckBox::toggled, this, &TfrmSearchPanel::UpdateEnabledStates);
    }
    return page;
}

// The two size radio buttons are exclusive among themselves, as this page is a different parent
// from that of the date buttons.
QWidget *TfrmSearchPanel::BuildSizeAttrPage()
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    rbSizeDontCare = Texted(new QRadioButton(page), "ZMSearchIgnoreSize");
    rbSizeDontCare->setObjectName(QStringLiteral("rbSizeDontCare"));
    rbSizeBetween = Texted(new QRadioButton(page), "ZMSearchSizeBetween");
    rbSizeBetween->setObjectName(QStringLiteral("rbSizeBetween"));
    const auto number = [page](const char *name) {
        auto *s = new QSpinBox(page);
        s->setObjectName(Key(name));
        s->setRange(0, std::numeric_limits<int>::max());
        return s;
    };
    // The unit boxes stay empty here. ResetCriteria fills them, and does so again at each reset.
    const auto unit = [page](const char *name) {
        auto *c = new QComboBox(page);
        c->setObjectName(Key(name));
        return c;
    };
    seSizeNum1 = number("seSizeNum1");
    cbSizeUnit1 = unit("cbSizeUnit1");
    seSizeNum2 = number("seSizeNum2");
    cbSizeUnit2 = unit("cbSizeUnit2");
    auto *sizeLine = new QHBoxLayout;
    sizeLine->addWidget(rbSizeDontCare);
    sizeLine->addWidget(rbSizeBetween);
    sizeLine->addWidget(seSizeNum1);
    sizeLine->addWidget(cbSizeUnit1);
    sizeLine->addWidget(Texted(new QLabel(page), "ZMSearchAnd"));
    sizeLine->addWidget(seSizeNum2);
    sizeLine->addWidget(cbSizeUnit2);
    sizeLine->addStretch(1);
    grid->addLayout(sizeLine, 0, 0, 1, 5);
    // One connection is enough: the two buttons exclude each other, so this one toggles whichever
    // of them is chosen.
    connect(rbSizeBetween, &QRadioButton::toggled, this, &TfrmSearchPanel::UpdateEnabledStates);

    grid->addWidget(Texted(new QLabel(page), "ZMSearchAttributesLabel"), 1, 0, 1, 5);
    for (int i = 0; i < 15; ++i) {
        auto *box = Texted(new QCheckBox(page), AttributeTable[i].CaptionKey);
        box->setObjectName(QStringLiteral("chkAttr") + Key(AttributeTable[i].IniKey));
        // The third, grayed state is the neutral one: the attribute is ignored.
        box->setTristate(true);
        AttributeBoxes[size_t(i)] = box;
        grid->addWidget(box, 2 + i / 5, i % 5);
    }
    sbResetDefaultAttrs = Texted(new QPushButton(page), "ZMSearchResetAttributes");
    sbResetDefaultAttrs->setObjectName(QStringLiteral("sbResetDefaultAttrs"));
    grid->addWidget(sbResetDefaultAttrs, 5, 0, 1, 2);
    connect(sbResetDefaultAttrs, &QPushButton::clicked, this, &TfrmSearchPanel::ResetDefaultAttributes);
    return page;
}

// Connects the panel to the model that runs the search. The callbacks capture this, so the panel
// has to stay alive as long as the model may call them. With a null model the panel still works as
// a form, but StartSearch reports an error.
void TfrmSearchPanel::SetModel(TFrmSearchFS *model)
{
    FModel = model;
    if (!model)
        return;
    model->OnSearchBegin = [this] { SearchBegin(); };
    model->OnSearchFinish = [this] { SearchFinish(); };
    model->OnSearchError = [this](const QString &text) { emit SearchError(text); };
    // On the engine's thread: only the folder's name crosses, under the lock.
    model->OnFolderChange = [this](const QString &folder, TFolderIgnore &) {
        // ShowFoundAndFolder reads the name on the panel's side under the same lock. No widget is
        // touched and no signal emitted here, since Qt widgets belong to the GUI thread.
        QMutexLocker lock(&FFolderLock);
        FCurrentFolder = folder;
    };
}

// ---------------------------------------------------------------- the panel's form

bool TfrmSearchPanel::IsLite() const { return !pnlSearchLite->isHidden(); }

// The model is asked, not FStage, which is kept for the texts shown. Without a model no search can
// be running.
bool TfrmSearchPanel::Searching() const { return FModel && FModel->Busy(); }

// Opens one section and closes the other two, then fits the panel's height to the result.
// LanguageChanged passes false for focusIt, so that new captions don't pull the focus away from
// where the user is working.
void TfrmSearchPanel::ExpandOnly(TRollPanel *expanded, bool focusIt)
{
    for (TRollPanel *panel : {rpSearchNameLocation, rpSearchDateTime, rpSearchSizeAttr}) {
        QWidget *page = panel->layout()->itemAt(1)->widget();
        const bool open = panel == expanded;
        // The page's visibility is set before the measuring below; pages of closed sections are
        // hidden, so Tab can't reach their controls.
        page->setVisible(open);
        if (open)
            panel->SetExpandedHeigth(panel->HeaderHeight() + page->sizeHint().height() + 4);
        // A click rolls the section open before its page is measured: it
        // reaches the height its page needs here.
        if (open && panel->RollState() == rsExpanded && !panel->IsRolling())
            panel->setFixedHeight(panel->ExpandedHeigth());
        // The others close at once, so the height fitted below is final.
        const bool animated = std::exchange(panel->RollAnimation, false);
        // The state is set while RollAnimation is off, and the panel's own setting is put back
        // right after, so later clicks on a header still animate if they did before.
        panel->SetRollState(open ? rsExpanded : rsCollapsed);
        panel->RollAnimation = animated;
    }
    if (QWidget *page = expanded->layout()->itemAt(1)->widget(); page && focusIt)
        page->setFocus();
    FitHeight();
}

void TfrmSearchPanel::FitHeight()
{
    // The list below takes what the panel leaves.
    FAdvanced->adjustSize();
    // A Qt layout gives hidden widgets no room, so the hint covers the buttons and whichever of
    // the two forms is showing.
    setFixedHeight(sizeHint().height());
}

// Brings the enabled states in line with the choices made. It is the slot for the date, size and
// depth controls, and ResetCriteria and LoadSearch also call it directly, for the case where their
// changes toggled nothing.
void TfrmSearchPanel::UpdateEnabledStates()
{
    const bool specify = rbSpecifyDate->isChecked();
    for (TDateRow &row : DateRows) {
        // Outside "specify dates" the rows are unticked as well as disabled. Unticking emits
        // toggled, which enters this method again, but the nested call finds less to untick each
        // time, so it ends. It follows that rbSpecifyDate must be checked before a row can be
        // ticked.
        row.Check->setEnabled(specify);
        if (!specify)
            row.Check->setChecked(false);
        row.Pickers->setEnabled(specify && row.Check->isChecked());
    }
    const bool between = rbSizeBetween->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{seSizeNum1, seSizeNum2, cbSizeUnit1, cbSizeUnit2})
        w->setEnabled(between);
    seSearchDepthCustom->setEnabled(cboSearchDepthOptions->currentIndex() == dpChoose);
}

// Everything is set to "ignore", then Hidden and System follow ShowSystemAndHidden: when it is off
// they are unchecked, which excludes such files from the search.
void TfrmSearchPanel::ResetDefaultAttributes()
{
    for (int i = 0; i < 15; ++i)
        AttributeBoxes[size_t(i)]->setCheckState(Qt::PartiallyChecked);
    const Qt::CheckState hidden = ShowSystemAndHidden ? Qt::PartiallyChecked : Qt::Unchecked;
    AttributeBoxes[HiddenBox]->setCheckState(hidden);
    AttributeBoxes[SystemBox]->setCheckState(hidden);
}

// Puts the criteria back to a search that restricts nothing but attributes. The mask and folder
// fields aren't touched; SearchShow looks after them before it calls this.
void TfrmSearchPanel::ResetCriteria()
{
    cboSearchDepthOptions->setCurrentIndex(dpUnlimited);
    cboFileContent->setEditText(QString());
    for (QCheckBox *box : {chkCaseSensitive, chkWholeWord, chkDenyContent})
        box->setChecked(false);
    rbDontRememberDate->setChecked(true);
    // The date and time are read once, so both ends of all three rows start from the same moment.
    const QDate today = QDate::currentDate();
    const QTime now = QTime::currentTime();
    for (TDateRow &row : DateRows) {
        row.Check->setChecked(false);
        row.DateFrom->setDate(today);
        row.DateTo->setDate(today);
        row.TimeFrom->setTime(now);
        row.TimeTo->setTime(now);
    }
    rbSizeDontCare->setChecked(true);
    // Both size rows go back to 0 bytes. The units are cleared before they are added, or each
    // reset would append another four entries.
    for (auto [number, unit] : {std::pair{seSizeNum1, cbSizeUnit1}, std::pair{seSizeNum2, cbSizeUnit2}}) {
        number->setValue(0);
        unit->clear();
        unit->addItems(UnitTexts());
        unit->setCurrentIndex(0);
    }
    ResetDefaultAttributes();
    UpdateEnabledStates();
}

void TfrmSearchPanel::ApplyMaskHints()
{
    for (QComboBox *box : {cboFileMasksLite, cboFileMasks})
        box->setToolTip(ZMText("ZMCommMaskHint"));
}

void TfrmSearchPanel::LanguageChanged()
{
    // The control is tested because one of the registered widgets may be gone by now.
    for (const auto &[control, key] : std::as_const(FTexts))
        if (control)
            ShowText(control, ZMText(key));
    for (const auto &[control, key] : std::as_const(FHints))
        if (control)
            control->setToolTip(ZMText(key));
    ApplyMaskHints();
    // The choices keep their places: only their words change.
    const auto retext = [](QComboBox *box, const QStringList &texts) {
        // Texts are changed in place. Clearing and refilling the box would lose the selection and
        // fire currentIndexChanged.
        for (int i = 0; i < box->count() && i < texts.size(); ++i)
            box->setItemText(i, texts[i]);
    };
    retext(cboSearchDepthOptions, DepthTexts());
    retext(cbSizeUnit1, UnitTexts());
    retext(cbSizeUnit2, UnitTexts());
    ShowScope();
    // The button's text follows FStage, so a change of language in the middle of a search still
    // shows the abort text and not the search text.
    btnSearch->setText(ZMText(SearchButtonKey()));
    // Longer or shorter words may take more or fewer lines.
    if (!IsLite())
        for (TRollPanel *panel : {rpSearchNameLocation, rpSearchDateTime, rpSearchSizeAttr})
            if (panel->RollState() == rsExpanded)
                ExpandOnly(panel, false);
    FitHeight();
}

void TfrmSearchPanel::ShowScope()
{
    // For display only: "/a;/b" is shown as "/a; /b", while the field keeps its compact form.
    lblScopeLite->setText(ZMText("ZMSearchScopeLabel").arg(edFolderList->text().replace(u';', QStringLiteral("; "))));
}

// The stages None, Complete and Aborted share the default, since in each of them the button starts
// a new search.
const char *TfrmSearchPanel::SearchButtonKey() const
{
    switch (FStage) {
    case TSearchStage::Searching:
        return "ZMListFindAbort";
    case TSearchStage::Aborting:
        return "ZMListFindWait";
    default:
        return "ZMListFindSearch";
    }
}

// Prepares the form for a new search. A null or empty itemMasks keeps the masks already there, a
// null baseDirs keeps the folders, and slsKeepAsItIs keeps the present shape. The other criteria
// are reset on every call, so a loaded search would not survive one.
void TfrmSearchPanel::SearchShow(const QStringList *itemMasks, const QStringList *baseDirs, TSearchLiteSetting lite)
{
    if (!Searching())
        FStage = TSearchStage::None; // the pane's labels start blank again
    if (lite != slsKeepAsItIs) {
        pnlSearchLite->setVisible(lite == slsForceLite);
        FAdvanced->setVisible(lite == slsForceAdvanced);
    }
    // Masks: the history, then the given masks, each followed by ";".
    QString masks = cboFileMasks->currentText();
    if (itemMasks && !itemMasks->isEmpty()) {
        masks.clear();
        for (const QString &mask : *itemMasks)
            masks += mask + u';';
    } else if (masks.isEmpty()) {
        masks = QStringLiteral("*.*");
    }
    for (QComboBox *combo : {cboFileMasks, cboFileMasksLite}) {
        combo->clear();
        combo->addItems(ZMSettings::FilterHistory);
        // This comes last: adding items to an empty combo box selects the first one, which would
        // leave the newest listed history entry in the field instead of the masks.
        combo->setEditText(masks);
    }
    cboFileContent->clear();
    cboFileContent->addItems(ZMSettings::ContentHistory);

    // Folders that don't exist are dropped. If none is left, the field becomes empty and the home
    // folder steps in below.
    if (baseDirs) {
        QStringList kept;
        // Folders given in double quotes lose them; a name that really holds
        // a quote (a Linux name may) is kept as it stands.
        for (const QString &given : *baseDirs) {
            // The name is tried as given first, and only if there is nothing by that name are its
            // quotes removed. So "/home/my files" in quotes becomes the plain path.
            const QString dir = ZMPosix::Exists(given) ? given : QString(given).remove(u'"');
            if (ZMPosix::Exists(dir))
                kept << dir;
        }
        edFolderList->setText(kept.join(u';'));
    }
    if (edFolderList->text().trimmed().isEmpty())
        edFolderList->setText(HomeFolder());
    ShowScope();

    // This has to follow the refilling of cboFileContent, as the added history puts its first
    // entry into the field and ResetCriteria empties it again.
    ResetCriteria();
    if (IsLite()) {
        cboFileMasksLite->setFocus();
    } else {
        ExpandOnly(rpSearchNameLocation);
    }
    FitHeight();
}

void TfrmSearchPanel::btnAdvSearchClick()
{
    // Copied first, because SearchShow takes the masks to keep from cboFileMasks and then writes
    // them to both boxes.
    cboFileMasks->setEditText(cboFileMasksLite->currentText());
    SearchShow(nullptr, nullptr, slsForceAdvanced);
}

// ---------------------------------------------------------------- criteria

bool TfrmSearchPanel::FillCriteria(TSearchCriteria &criteria, QString &error) const
{
    // Reads the controls into a fresh criteria object, so nothing of an earlier search is carried
    // over. The one failure is a phrase that can't be parsed as hexadecimal: error then holds the
    // text to show and criteria is only partly filled, so the caller must not use it.
    criteria = TSearchCriteria();
    TFileCriteria &files = criteria.Files;
    files.FileName = cboFileMasks->currentText();
    files.Location = edFolderList->text();
    const int depth = cboSearchDepthOptions->currentIndex();
    // The "selected only" choice works through Subfolders. For unlimited depth, MaxLevel is 0,
    // which stands for no limit.
    files.Subfolders = depth != dpSelectedOnly;
    files.MinLevel = 0;
    files.MaxLevel = depth == dpUnlimited ? 0 : quint16(seSearchDepthCustom->value());

    const QString phrase = cboFileContent->currentText();
    // An empty phrase skips the parser even with the hexadecimal box ticked, so a search without
    // content never fails here.
    if (chkHexadecimal->isChecked() && !phrase.isEmpty()) {
        QByteArray bytes;
        if (!ParseHexPhrase(phrase, bytes)) {
            error = ZMText("ZMListFindErrHexaCaption").arg(phrase);
            return false;
        }
        criteria.Content.SetPhraseBytes(bytes);
    } else {
        criteria.Content.SetPhrase(phrase);
    }
    criteria.Content.Options = (chkCaseSensitive->isChecked() ? csoCaseSensitive : 0)
                               | (chkWholeWord->isChecked() ? csoWholeWord : 0)
                               | (chkDenyContent->isChecked() ? csoNegate : 0);

    TDateTimeCriteria &dates = criteria.TimeStamp;
    // The three presets set just the lower bound of the modified date, with a null time. A week is
    // 7 days and a year 365, while the month goes by the calendar: from 31 March, addMonths(-1)
    // gives the last day of February.
    const QDate today = QDate::currentDate();
    if (rbWithinLastWeek->isChecked())
        dates.ModifiedAfter = {today.addDays(-7), QTime()};
    else if (rbPastMonth->isChecked())
        dates.ModifiedAfter = {today.addMonths(-1), QTime()};
    else if (rbWithinPastYear->isChecked())
        dates.ModifiedAfter = {today.addDays(-365), QTime()};
    else if (rbSpecifyDate->isChecked()) {
        // The table pairs each row with its two bounds, in the order of DateRows. Rows left
        // unticked keep the default bounds from the fresh object.
        TDateBound *bounds[3][2] = {{&dates.ModifiedAfter, &dates.ModifiedBefore},
                                    {&dates.AccessedAfter, &dates.AccessedBefore},
                                    {&dates.CreatedAfter, &dates.CreatedBefore}};
        for (int k = 0; k < 3; ++k) {
            const TDateRow &row = DateRows[size_t(k)];
            if (!row.Check->isChecked())
                continue;
            *bounds[k][0] = {row.DateFrom->date(), row.TimeFrom->time()};
            *bounds[k][1] = {row.DateTo->date(), row.TimeTo->time()};
        }
    }

    if (rbSizeBetween->isChecked()) {
        // The unit's index is a power of 1024, which is a shift by ten bits a step: 5 with index 2
        // gives 5 << 20 = 5242880. The value is widened to 64 bits before the shift, so even the
        // largest number in gigabytes fits. An index of -1, no unit chosen, counts as bytes.
        const auto bytes = [](const QSpinBox *number, const QComboBox *unit) {
            return quint64(number->value()) << (10 * qMax(0, unit->currentIndex()));
        };
        criteria.Size.Min = bytes(seSizeNum1, cbSizeUnit1);
        criteria.Size.Max = bytes(seSizeNum2, cbSizeUnit2);
    }

    // Must run after the content was set above, because the rule at the end of this method
    // overrides the Directory box when there is a phrase.
    criteria.Attributes.Clear();
    for (int i = 0; i < 15; ++i)
        criteria.Attributes.SetStatus(AttributeTable[i].Bit,
                                      CheckBoxStateToAttributeStatus(AttributeBoxes[size_t(i)]->checkState()));
    // A content search skips folders.
    if (!criteria.Content.IsEmpty())
        criteria.Attributes.SetStatus(FILE_ATTRIBUTE_DIRECTORY, TFileAttributeStatus::fsUnset);
    return true;
}

// ---------------------------------------------------------------- searching

void TfrmSearchPanel::btnSearchClick()
{
    // The same button starts and aborts, depending on whether the model is busy.
    if (Searching()) {
        AbortSearch();
        return;
    }
    // FillCriteria reads only the advanced mask box, so the lite text has to be in it before the
    // search starts.
    if (IsLite())
        cboFileMasks->setEditText(cboFileMasksLite->currentText());
    StartSearch();
}

// Search is the panel's default button: an Enter that no control of the
// panel takes for itself (a text field, a box, a date) comes up to the panel
// and searches, once however it went through a field and its combo box.
// An Escape that comes up likewise presses Exit.
void TfrmSearchPanel::keyPressEvent(QKeyEvent *event)
{
    // While an abort is pending the Search button is disabled. Enter then goes on to the base
    // class and doesn't ask for the abort again.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && btnSearch->isEnabled()) {
        event->accept();
        btnSearchClick();
        return;
    }
    // The window's Escape is off while the keys are in the panel.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && btnExit->isEnabled()) {
        event->accept();
        btnExitClick();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The history offered under a field holds the keys while it shows: an Enter
// with none of its entries chosen closes it and searches what was typed (the
// list itself would only close).
bool TfrmSearchPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Installed on the lists offered under the three editable boxes. If an entry is highlighted,
    // Enter is left to the completer, which puts that entry in the field.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        auto *offered = qobject_cast<QAbstractItemView *>(watched);
        if (offered && offered->isVisible() && !offered->currentIndex().isValid()
            && (key == Qt::Key_Return || key == Qt::Key_Enter) && btnSearch->isEnabled()) {
            offered->hide();
            btnSearchClick();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The list's commands and window keys are the pane's again once the keys
// leave the panel; while they are in it, Search is the default button.
void TfrmSearchPanel::SetEntered(bool entered)
{
    btnSearch->setDefault(entered);
}

// During a search the first press only aborts. Leaving takes another press after SearchFinish has
// enabled the buttons again.
void TfrmSearchPanel::btnExitClick()
{
    if (Searching())
        AbortSearch();
    else
        emit SearchQuit();
}

// Records the history, builds the criteria, and hands them to the engine. The search itself is
// started by whoever receives SearchStartAsked, and the form changes to its searching state when
// the model calls SearchBegin.
void TfrmSearchPanel::StartSearch()
{
    // The box is refilled from the history after the entry was added, then the trimmed text is put
    // back, since clearing and refilling replaced it. FillCriteria runs later and so sees the
    // trimmed text.
    const auto remember = [](QComboBox *combo, void (*add)(const QString &, QStringList *), QStringList &history) {
        const QString text = combo->currentText().trimmed();
        add(text, nullptr);
        combo->clear();
        combo->addItems(history);
        combo->setEditText(text);
    };
    remember(cboFileMasks, AddToFilterHistory, ZMSettings::FilterHistory);
    // An empty phrase is not worth a history entry, and a search by name alone is common.
    if (!cboFileContent->currentText().isEmpty())
        remember(cboFileContent, AddToContentHistory, ZMSettings::ContentHistory);

    TFindFileWZM *engine = FModel ? FModel->FindFileObject() : nullptr;
    if (!engine) {
        emit SearchError(ZMText("ZMListFindErrCreate"));
        return;
    }
    TSearchCriteria criteria;
    QString error;
    // The criteria are built in a local object, so a bad phrase leaves those the engine already
    // holds unchanged. The history above has been updated by then all the same.
    if (!FillCriteria(criteria, error)) {
        OpenTaskMessage(this, error, tiError, ZMText("ZMListFindErrHexaTitle"));
        return;
    }
    engine->Criteria = criteria;
    engine->IgnoreTargetLinks = chkIgnoreReparsePoints->isChecked();
    emit SearchStartAsked();
    // These are reached only by a search that passed the checks above, so a rejected phrase
    // doesn't replace the last valid one.
    LastValidSearchExpression = cboFileContent->currentText();
    LastValidSearchWholeWord = chkWholeWord->isChecked();
    LastValidSearchCaseSensitive = chkCaseSensitive->isChecked();
    LastValidSearchHexa = chkHexadecimal->isChecked();
}

// Asks for the end of the search but doesn't wait for it; the buttons stay disabled until
// SearchFinish. The signal goes out last, so that if the search ends while it is being handled,
// the final texts aren't overwritten by those for aborting.
void TfrmSearchPanel::AbortSearch()
{
    FStage = TSearchStage::Aborting;
    btnSearch->setText(ZMText("ZMListFindWait"));
    SetButtonsEnabled(false);
    emit StatusText(1, ZMText("ZMListFindAborting"), Qt::red);
    emit SearchAbortAsked();
}

void TfrmSearchPanel::SetButtonsEnabled(bool enabled)
{
    for (QPushButton *b : {btnExit, btnLoadSearch, btnSaveSearch, btnSearch})
        b->setEnabled(enabled);
}

// Called by the model when a search begins. Search and Exit stay enabled, as both now abort, while
// loading and saving are blocked until the end.
void TfrmSearchPanel::SearchBegin()
{
    FStage = TSearchStage::Searching;
    SetButtonsEnabled(true);
    btnLoadSearch->setEnabled(false);
    btnSaveSearch->setEnabled(false);
    emit StatusText(0, QStringLiteral("."), QColor());
    emit StatusText(1, ZMText("ZMListFindSearching"), QColor());
    emit StatusText(2, QStringLiteral("."), QColor());
    btnSearch->setText(ZMText("ZMListFindAbort"));
    // The ring starts from its first image at each search, and the timer then moves it on.
    FProgressStep = 0;
    btnSearch->setIcon(SearchProgressImages().first());
    FProgressTimer.start();
}

// The images are drawn once, at the first call, and shared from then on. The application object
// must exist by then, as QPixmap needs it.
const QList<QIcon> &TfrmSearchPanel::SearchProgressImages()
{
    // A ring of eight dots, the brightest one a step further in each image.
    static const QList<QIcon> images = [] {
        constexpr int Dots = 8, Side = 16;
        QList<QIcon> made;
        for (int frame = 0; frame < Dots; ++frame) {
            QPixmap pixmap(Side, Side);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            // The origin moves to the centre, so that rotating the painter carries each dot round
            // the ring.
            painter.translate(Side / 2.0, Side / 2.0);
            for (int dot = 0; dot < Dots; ++dot) {
                // The number of steps since the bright spot passed this dot. In frame 2, dot 7 has
                // age (2 - 7 + 8) % 8 = 3; adding Dots keeps the remainder from going negative.
                const int age = (frame - dot + Dots) % Dots; // 0: the newest
                QColor colour(40, 110, 200);
                // Opacity falls from 1.0 for the newest dot to 0.23 at age 7, so the oldest is
                // still faintly visible.
                colour.setAlphaF(1.0 - 0.11 * age);
                painter.setBrush(colour);
                // Without save and restore the rotations would add up from dot to dot.
                painter.save();
                painter.rotate(360.0 * dot / Dots);
                // The dot sits 5.5 above the centre with a radius of 1.8, reaching 7.3 of the 8
                // units available, so it isn't cut off at the edge at any angle.
                painter.drawEllipse(QPointF(0, -5.5), 1.8, 1.8);
                painter.restore();
            }
            made << QIcon(pixmap);
        }
        return made;
    }();
    return images;
}

// Runs on each tick, and once more from SearchFinish to bring the count and folder up to date. The
// step wraps from 7 back to 0.
void TfrmSearchPanel::UpdateSearchProgress()
{
    if (Searching()) {
        const QList<QIcon> &images = SearchProgressImages();
        FProgressStep = (FProgressStep + 1) % int(images.size());
        btnSearch->setIcon(images[FProgressStep]);
    }
    ShowFoundAndFolder();
}

void TfrmSearchPanel::ShowFoundAndFolder()
{
    emit StatusText(0, ZMCountText("ZMListFindResItemsFound", FModel ? FModel->Count() : 0), QColor());
    QString folder;
    {
        // The lock is held just for the copy. Emitting under it could keep the engine's thread
        // waiting while the labels are redrawn.
        QMutexLocker lock(&FFolderLock);
        folder = FCurrentFolder;
    }
    // Until a first folder is known, the label keeps what it showed before.
    if (!folder.isEmpty())
        emit StatusText(2, folder, QColor());
}

// Sends all three labels again from FStage and the model, without changing either. The texts and
// colours match those sent by SearchBegin, AbortSearch and SearchFinish, so a change in one place
// needs making in the other.
void TfrmSearchPanel::RestateStatus()
{
    if (FStage == TSearchStage::None) {
        for (int label = 0; label < 3; ++label)
            emit StatusText(label, QStringLiteral(" "), QColor());
        return;
    }
    emit StatusText(2, QStringLiteral("."), QColor()); // until a folder was entered
    ShowFoundAndFolder();
    switch (FStage) {
    case TSearchStage::Searching:
        emit StatusText(1, ZMText("ZMListFindSearching"), QColor());
        break;
    case TSearchStage::Aborting:
        emit StatusText(1, ZMText("ZMListFindAborting"), Qt::red);
        break;
    case TSearchStage::Complete:
    case TSearchStage::Aborted:
        emit StatusText(1, ZMText(FStage == TSearchStage::Aborted ? "ZMListFindResAborted" : "ZMListFindResComplete"),
                        FStage == TSearchStage::Aborted ? QColor(Qt::red) : QColor());
        break;
    // Already dealt with by the return above; listed so that the switch names every stage.
    case TSearchStage::None:
        break;
    }
}

void TfrmSearchPanel::SearchFinish()
{
    // The timer is stopped first, then the progress is shown one last time, as the last tick may
    // be nearly 100 ms old.
    FProgressTimer.stop();
    UpdateSearchProgress();
    SetButtonsEnabled(true);
    btnSearch->setText(ZMText("ZMListFindSearch"));
    // Cleared after UpdateSearchProgress, which may still have set a ring image.
    btnSearch->setIcon(QIcon());
    // The engine says whether it was aborted, not FStage, so a search that ran to its end after
    // the button was pressed is shown as the engine reports it. With no engine it counts as
    // complete.
    const bool aborted = FModel && FModel->FindFileObject() && FModel->FindFileObject()->Aborted();
    FStage = aborted ? TSearchStage::Aborted : TSearchStage::Complete;
    emit StatusText(1, ZMText(aborted ? "ZMListFindResAborted" : "ZMListFindResComplete"),
                    aborted ? QColor(Qt::red) : QColor());
    emit SearchFinishedShown();
}

// ---------------------------------------------------------------- folders, saved searches

void TfrmSearchPanel::ChooseFolder()
{
    // Browsing starts from the first folder of the list: with "/a;/b" that is "/a". If the user
    // cancels, the field stays as it was.
    const QString list = edFolderList->text().trimmed();
    QString folder = list.section(u';', 0, 0);
    if (!BrowseForFolder(ZMText("ZMListFindAddSrcFolder"), folder, false, this))
        return;
    // How the new folder joins the list is settled in AddFolderToList, which hands the resulting
    // list back through the callback.
    AddFolderToList(this, list, folder, ZMText("ZMListFindAddSrcFolderConfirmHow"),
                    [this](const QString &newList) { edFolderList->setText(newList); });
}

// Writes the controls to ini in the form LoadSearch reads. Nothing goes to disk here; the caller
// does that with UpdateFile. The sections are erased first because some keys are written only
// under a condition, and an old date range would otherwise linger when an existing file is
// overwritten.
void TfrmSearchPanel::SaveSearch(TZMIniFile &ini) const
{
    for (const QString &section : {FilesSection, ContentSection, TimeSection, SizeSection, AttributesSection})
        ini.EraseSection(section);
    ini.WriteString(FilesSection, QStringLiteral("Filename"), cboFileMasks->currentText());
    ini.WriteString(FilesSection, QStringLiteral("Location"), edFolderList->text());
    const int depth = cboSearchDepthOptions->currentIndex();
    // The depth is one number: 0 for unlimited, 1 for the selected folders only, and otherwise the
    // custom depth.
    ini.WriteInteger(FilesSection, QStringLiteral("MaxLevel"),
                     depth == dpUnlimited ? 0 : depth == dpSelectedOnly ? 1 : seSearchDepthCustom->value());

    ini.WriteString(ContentSection, QStringLiteral("Phrase"), cboFileContent->currentText());
    ini.WriteBool(ContentSection, QStringLiteral("Options.CaseSensitive"), chkCaseSensitive->isChecked());
    ini.WriteBool(ContentSection, QStringLiteral("Options.WholeWord"), chkWholeWord->isChecked());
    ini.WriteBool(ContentSection, QStringLiteral("Options.Negate"), chkDenyContent->isChecked());

    // Type is written for the three presets alone. Their dates are counted back from the day of
    // the search, so a saved "last week" moves with the calendar.
    if (rbWithinLastWeek->isChecked())
        ini.WriteString(TimeSection, QStringLiteral("Type"), QStringLiteral("week"));
    else if (rbPastMonth->isChecked())
        ini.WriteString(TimeSection, QStringLiteral("Type"), QStringLiteral("month"));
    else if (rbWithinPastYear->isChecked())
        ini.WriteString(TimeSection, QStringLiteral("Type"), QStringLiteral("year"));
    const QLocale locale;
    if (rbSpecifyDate->isChecked()) {
        for (int k = 0; k < 3; ++k) {
            const TDateRow &row = DateRows[size_t(k)];
            if (!row.Check->isChecked())
                continue;
            const TDateKeys &keys = DateKeys[k];
            ini.WriteBool(TimeSection, Key(keys.Flag), true);
            // Dates and times are stored as text in the user's locale format. Read back under a
            // locale with another format they may not parse, in which case LoadSearch falls back
            // to the present date or time.
            ini.WriteString(TimeSection, Key(keys.AfterD), locale.toString(row.DateFrom->date(), SearchDateFormat()));
            ini.WriteString(TimeSection, Key(keys.AfterT), locale.toString(row.TimeFrom->time(), SearchTimeFormat()));
            ini.WriteString(TimeSection, Key(keys.BeforeD), locale.toString(row.DateTo->date(), SearchDateFormat()));
            ini.WriteString(TimeSection, Key(keys.BeforeT), locale.toString(row.TimeTo->time(), SearchTimeFormat()));
        }
    }

    ini.WriteBool(SizeSection, QStringLiteral("DontCare"), rbSizeDontCare->isChecked());
    if (!rbSizeDontCare->isChecked()) {
        ini.WriteInteger(SizeSection, QStringLiteral("Min"), seSizeNum1->value());
        ini.WriteInteger(SizeSection, QStringLiteral("MinUnit"), cbSizeUnit1->currentIndex());
        ini.WriteInteger(SizeSection, QStringLiteral("Max"), seSizeNum2->value());
        ini.WriteInteger(SizeSection, QStringLiteral("MaxUnit"), cbSizeUnit2->currentIndex());
    }
    // The loop writes by AttributeIniOrder, starting Archive, Readonly, Hidden, System, Directory
    // and then Compressed; the panel's own order has Normal in sixth place.
    for (int i : AttributeIniOrder)
        ini.WriteInteger(AttributesSection, Key(AttributeTable[i].IniKey),
                         IniState(AttributeBoxes[size_t(i)]->checkState()));
}

// Fills the controls from a saved search; nothing is searched yet. Most missing values have a
// default here, so a file with few keys still loads.
void TfrmSearchPanel::LoadSearch(const TZMIniFile &ini)
{
    cboFileMasks->setEditText(ini.ReadString(FilesSection, QStringLiteral("Filename"), QString()));
    // Both mask boxes get the text, because a search from the lite form copies its own box over
    // the advanced one.
    cboFileMasksLite->setEditText(cboFileMasks->currentText());
    edFolderList->setText(ini.ReadString(FilesSection, QStringLiteral("Location"), QString()));
    const int maxLevel = ini.ReadInteger(FilesSection, QStringLiteral("MaxLevel"), 0);
    // The reverse of the coding in SaveSearch: 0 is unlimited, 1 the selected folders, and 5, say,
    // selects the custom choice and puts 5 in the spin box.
    cboSearchDepthOptions->setCurrentIndex(maxLevel == 0 ? dpUnlimited : maxLevel == 1 ? dpSelectedOnly : dpChoose);
    if (maxLevel > 1)
        seSearchDepthCustom->setValue(maxLevel);

    cboFileContent->setEditText(ini.ReadString(ContentSection, QStringLiteral("Phrase"), QString()));
    chkCaseSensitive->setChecked(ini.ReadBool(ContentSection, QStringLiteral("Options.CaseSensitive"), false));
    chkWholeWord->setChecked(ini.ReadBool(ContentSection, QStringLiteral("Options.WholeWord"), false));
    chkDenyContent->setChecked(ini.ReadBool(ContentSection, QStringLiteral("Options.Negate"), false));

    // The radio button is set before the rows, since UpdateEnabledStates unticks any row ticked
    // while rbSpecifyDate is off. Without a Type the specify choice is made; if no row is ticked,
    // FillCriteria sets no date bound at all.
    const QString type = ini.ReadString(TimeSection, QStringLiteral("Type"), QString());
    if (type == u"week")
        rbWithinLastWeek->setChecked(true);
    else if (type == u"month")
        rbPastMonth->setChecked(true);
    else if (type == u"year")
        rbWithinPastYear->setChecked(true);
    else
        rbSpecifyDate->setChecked(true);
    const QLocale locale;
    const QDate today = QDate::currentDate();
    const QTime now = QTime::currentTime();
    // A missing or unreadable date becomes today, and time below does likewise with the present
    // time, so the pickers are never given an invalid value.
    const auto date = [&](const char *key) {
        const QDate d = locale.toDate(ini.ReadString(TimeSection, Key(key), QString()), SearchDateFormat());
        return d.isValid() ? d : today;
    };
    const auto time = [&](const char *key) {
        const QTime t = locale.toTime(ini.ReadString(TimeSection, Key(key), QString()), SearchTimeFormat());
        return t.isValid() ? t : now;
    };
    for (int k = 0; k < 3; ++k) {
        const TDateKeys &keys = DateKeys[k];
        if (!ini.ReadBool(TimeSection, Key(keys.Flag), false))
            continue; // a kind not saved keeps what it shows
        TDateRow &row = DateRows[size_t(k)];
        row.Check->setChecked(true);
        row.DateFrom->setDate(date(keys.AfterD));
        row.TimeFrom->setTime(time(keys.AfterT));
        row.DateTo->setDate(date(keys.BeforeD));
        row.TimeTo->setTime(time(keys.BeforeT));
    }

    const bool dontCare = ini.ReadBool(SizeSection, QStringLiteral("DontCare"), true);
    (dontCare ? rbSizeDontCare : rbSizeBetween)->setChecked(true);
    if (!dontCare) {
        seSizeNum1->setValue(ini.ReadInteger(SizeSection, QStringLiteral("Min"), 0));
        // The default of -1 leaves the box without a unit, and FillCriteria then takes the number
        // as bytes.
        cbSizeUnit1->setCurrentIndex(ini.ReadInteger(SizeSection, QStringLiteral("MinUnit"), -1));
        seSizeNum2->setValue(ini.ReadInteger(SizeSection, QStringLiteral("Max"), 0));
        cbSizeUnit2->setCurrentIndex(ini.ReadInteger(SizeSection, QStringLiteral("MaxUnit"), -1));
    }
    for (int i : AttributeIniOrder) {
        // A missing attribute is ignored (2), except Hidden and System, which are unchecked (0).
        // These are the values ResetDefaultAttributes gives when ShowSystemAndHidden is off.
        const int fallback = i == HiddenBox || i == SystemBox ? 0 : 2;
        AttributeBoxes[size_t(i)]->setCheckState(
            BoxState(ini.ReadInteger(AttributesSection, Key(AttributeTable[i].IniKey), fallback)));
    }
    UpdateEnabledStates();
}

QString TfrmSearchPanel::SavedSearchesFolder()
{
    // The name is appended directly, so IniFolder has to end with a slash. mkpath does nothing if
    // the folder is already there.
    const QString folder = IniFolder + QStringLiteral("Searches/");
    QDir().mkpath(folder);
    return folder;
}

// Saved searches have a folder of their own: the dialogs never open among
// the program's settings files, where one could be overwritten by mistake.
QFileDialog *TfrmSearchPanel::NewSavedSearchDialog(const char *title, const char *name)
{
    auto *dialog = new QFileDialog(this, ZMText(title), SavedSearchesFolder(), ZMText("ZMListFindSavedFiles"));
    dialog->setObjectName(QLatin1String(name));
    dialog->setFilter(dialog->filter() | (ZMSettings::ShowHiddenSystem ? QDir::Hidden : QDir::Filters()));
    // The dialog deletes itself once closed. Callers show it with open(), which returns at once,
    // so they connect first and don't keep the pointer afterwards.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    return dialog;
}

void TfrmSearchPanel::btnSaveSearchClick()
{
    QFileDialog *dialog = NewSavedSearchDialog("ZMListFindSave", "dlgSaveSearch");
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // Added when the user types no extension: "mine" is saved as "mine.ini".
    dialog->setDefaultSuffix(QStringLiteral("ini"));
    // Runs once a file was chosen, and not on cancel. The success message comes after the try
    // block, so an EZMIniFileError from any of the three steps shows the error instead.
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &file) {
        try {
            TZMIniFile ini(file);
            SaveSearch(ini);
            ini.UpdateFile();
        } catch (const EZMIniFileError &e) {
            OpenTaskMessage(this, QString::fromUtf8(e.what()), tiError, ZMText("ZMListFindSave"));
            return;
        }
        OpenTaskMessage(this, ZMText("ZMListFindSaveSuccess"), tiInformation);
    });
    dialog->open();
}

void TfrmSearchPanel::btnLoadSearchClick()
{
    QFileDialog *dialog = NewSavedSearchDialog("ZMListFindLoad", "dlgLoadSearch");
    dialog->setFileMode(QFileDialog::ExistingFile);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &file) {
        try {
            // The ini object is a temporary that lives until LoadSearch returns, which is enough
            // because the values end up in the controls. If opening it throws, the controls
            // haven't been touched.
            LoadSearch(TZMIniFile(file));
        } catch (const EZMIniFileError &e) {
            OpenTaskMessage(this, QString::fromUtf8(e.what()), tiError, ZMText("ZMListFindLoad"));
            return;
        }
        // A saved search holds the advanced criteria: they show as loaded,
        // rather than stay hidden behind the lite form (whose "Advanced
        // search..." would reset them).
        if (IsLite()) {
            pnlSearchLite->hide();
            FAdvanced->show();
            ExpandOnly(rpSearchNameLocation);
            FitHeight();
        }
    });
    dialog->open();
}
