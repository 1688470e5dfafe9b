#include "frmLV/frmBreadcrumb.h"

#include "frmLV/clsCommonFrmLVModel.h"
#include "frmLV/frmDropDownFolderList.h"
#include "lang/uLang.h"
#include "platform/IconRegistry.h"
#include "platform/uThemeIcon.h"
#include "platform/uFileSystem.h"
#include "platform/uPaths.h"
#include "platform/uPosixFiles.h"
#include "UtilsUI/libFolderPickers.h"
#include "Utils/libFileUtils.h"
#include "Utils/uPIDL.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <limits>

namespace {

QString WithoutTrailingSlash(QString p)
{
    while (p.size() > 1 && (p.endsWith(u'/') || p.endsWith(u'\\')))
        p.chop(1);
    return p;
}

} // namespace

int TZMCrumbBar::AtDpi(int pixelsAt96Dpi) const { return pixelsAt96Dpi * logicalDpiX() / 96; }

TZMCrumbBar::TZMCrumbBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ZMCrumbBar"));
    setAutoFillBackground(true);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    FStack = new QStackedWidget(this);
    outer->addWidget(FStack);

    FCrumbPage = new QWidget(FStack);
    auto *row = new QHBoxLayout(FCrumbPage);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(0);
    FFilterButton = new QToolButton(FCrumbPage);
    FFilterButton->setAutoRaise(true);
    FFilterButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    FFilterButton->setToolTip(ZMText("frmLVCrumbFilterHint"));
    FFilterButton->hide();
    connect(FFilterButton, &QToolButton::clicked, this, &TZMCrumbBar::FilterClicked);
    FLocationButton = new QToolButton(FCrumbPage);
    FLocationButton->setAutoRaise(true);
    FLocationButton->setIcon(style()->standardIcon(QStyle::SP_DirIcon));
    FLocationButton->setToolTip(ZMText("ZMCrumbEditHint"));
    connect(FLocationButton, &QToolButton::clicked, this, [this] { SetEditing(true); });
    FRootArrow = new QToolButton(FCrumbPage);
    FRootArrow->setAutoRaise(true);
    FRootArrow->setArrowType(Qt::RightArrow);
    connect(FRootArrow, &QToolButton::clicked, this, [this] { ShowDropDown(-1, FRootArrow); });
    // The segments scroll inside the rest of the bar; its empty part, as
    // every part that takes no click itself, starts edit mode.
    FScroller = new TZMPageScroller(FCrumbPage);
    FScroller->setObjectName(QStringLiteral("ZMCrumb_ScrollWindow"));
    FSegmentHost = new QWidget;
    FSegmentHost->setObjectName(QStringLiteral("ZMCrumb_DynamicToolBar"));
    FSegmentLayout = new QHBoxLayout(FSegmentHost);
    FSegmentLayout->setContentsMargins(0, 0, 0, 0);
    FSegmentLayout->setSpacing(0);
    FScroller->SetContent(FSegmentHost);
    row->addWidget(FFilterButton);
    row->addWidget(FLocationButton);
    row->addWidget(FRootArrow);
    row->addWidget(FScroller, 1);
    FStack->addWidget(FCrumbPage);

    auto *editPage = new QWidget(FStack);
    auto *editRow = new QHBoxLayout(editPage);
    editRow->setContentsMargins(1, 1, 1, 1);
    editRow->setSpacing(2);
    FEdit = new QLineEdit(editPage);
    FEdit->installEventFilter(this);
    FGoButton = new QToolButton(editPage);
    FGoButton->setObjectName(QStringLiteral("btnGo"));
    // A picture only, the width of a small icon and its border.
    FGoButton->setIcon(ZMThemeIcon(QStringLiteral("go-next"), style()->standardIcon(QStyle::SP_ArrowRight)));
    FGoButton->setAutoRaise(true);
    FGoButton->setToolTip(ZMText("ZMOK"));
    connect(&TZMLanguageTable::Instance(), &TZMLanguageTable::LanguageChanged, FGoButton,
            [this] { FGoButton->setToolTip(ZMText("ZMOK")); });
    FGoButton->setFocusPolicy(Qt::NoFocus);
    FGoButton->setFixedWidth(AtDpi(22));
    editRow->addWidget(FEdit, 1);
    editRow->addWidget(FGoButton);
    FStack->addWidget(editPage);
    connect(FEdit, &QLineEdit::returnPressed, this, &TZMCrumbBar::ConfirmEdit);
    connect(FGoButton, &QToolButton::clicked, this, [this] {
        if (FEditing) // confirmed already by the press that closed the completions
            ConfirmEdit();
    });
    setFixedHeight(FEdit->sizeHint().height() + 4);
    ApplyColors();
}

QString TZMCrumbBar::SegmentCaption(int index) const
{
    return index >= 0 && index < FSegments.size() ? FSegments[index].Caption->text().replace(QStringLiteral("&&"), QStringLiteral("&"))
                                                  : QString();
}

QString TZMCrumbBar::SegmentPath(int index) const
{
    return index >= 0 && index < FSegments.size() ? FSegments[index].Crumb.Path : QString();
}

ItemIdList TZMCrumbBar::SegmentPIDL(int index) const
{
    return index >= 0 && index < FSegments.size() ? FSegments[index].Crumb.Folder : ItemIdList();
}

QToolButton *TZMCrumbBar::SegmentButton(int index) const
{
    return index >= 0 && index < FSegments.size() ? FSegments[index].Caption : nullptr;
}

QToolButton *TZMCrumbBar::SegmentArrow(int index) const
{
    return index >= 0 && index < FSegments.size() ? FSegments[index].Arrow : nullptr;
}

void TZMCrumbBar::ClearCrumbs()
{
    for (TSegment &s : FSegments) {
        delete s.Caption;
        delete s.Arrow;
    }
    FSegments.clear();
}

void TZMCrumbBar::AddCrumb(const TLocationCrumb &crumb, TCommonFrmLVModel *model)
{
    TSegment s{crumb, model, new QToolButton(FSegmentHost), new QToolButton(FSegmentHost)};
    const QString name = crumb.Caption.trimmed().isEmpty() ? LastComponentOf(WithoutTrailingSlash(crumb.Path)) : crumb.Caption;
    s.Caption->setText(QString(name).replace(u'&', QStringLiteral("&&")));
    s.Caption->setAutoRaise(true);
    // A folder is hinted by the path that opens it; one the file system does
    // not hold (the computer, the Trash) by its name, not its parsing name.
    if (crumb.Folder.IsNone())
        s.Caption->setToolTip(FCrumbs.Opens(crumb.Path));
    else
        s.Caption->setToolTip(crumb.Path.startsWith(u'/') ? crumb.Path : name);
    s.Arrow->setAutoRaise(true);
    s.Arrow->setArrowType(Qt::RightArrow);
    s.Arrow->setFixedWidth(s.Arrow->sizeHint().height() * 2 / 3);
    const int index = int(FSegments.size());
    connect(s.Caption, &QToolButton::clicked, this, [this, index] {
        Open(FSegments[index].Crumb.Folder, FSegments[index].Crumb.Path);
    });
    connect(s.Arrow, &QToolButton::clicked, this, [this, index] { ShowDropDown(index, FSegments[index].Arrow); });
    for (QToolButton *b : {s.Caption, s.Arrow}) {
        b->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(b, &QWidget::customContextMenuRequested, this,
                [this, b, index](const QPoint &p) { emit CrumbContextPopup(b->mapToGlobal(p), index); });
    }
    FSegmentLayout->addWidget(s.Caption);
    FSegmentLayout->addWidget(s.Arrow);
    s.Caption->show();
    s.Arrow->show();
    FSegments.append(s);
}

namespace {

bool SameCrumbs(const TLocationCrumbs &a, const TLocationCrumbs &b)
{
    if (a.IconIndex != b.IconIndex || a.OpenPrefix != b.OpenPrefix || a.Segments.size() != b.Segments.size())
        return false;
    for (qsizetype i = 0; i < a.Segments.size(); ++i) {
        const TLocationCrumb &x = a.Segments[i];
        const TLocationCrumb &y = b.Segments[i];
        if (x.Caption != y.Caption || x.Folder != y.Folder || x.Path != y.Path)
            return false;
    }
    return true;
}

} // namespace

void TZMCrumbBar::SetLocation(const TLocationCrumbs &crumbs, const QString &path, TCommonFrmLVModel *locationModel)
{
    const bool sameModels = std::all_of(FSegments.begin(), FSegments.end(), [&](const TSegment &s) {
        return s.Model == (s.Crumb.Folder.IsNone() ? locationModel : ShellModel);
    });
    FPath = WithoutTrailingSlash(path);
    FPIDL = crumbs.Segments.isEmpty() ? ItemIdList() : crumbs.Segments.last().Folder;
    FLocationModel = locationModel;
    if (sameModels && SameCrumbs(crumbs, FCrumbs) && !FSegments.isEmpty())
        return;
    FCrumbs = crumbs;
    ClearCrumbs();
    for (const TLocationCrumb &crumb : crumbs.Segments)
        AddCrumb(crumb, crumb.Folder.IsNone() ? locationModel : ShellModel);
    FLocationButton->setIcon(crumbs.IconIndex >= 0 ? IconRegistry::Instance().Icon(crumbs.IconIndex)
                                                   : style()->standardIcon(QStyle::SP_DirIcon));
    ApplyColors();
    FScroller->ScrollToEnd();
}

QString TZMCrumbBar::SegmentOpens(int index) const
{
    return index >= 0 && index < FSegments.size() && FSegments[index].Crumb.Folder.IsNone()
               ? FCrumbs.Opens(FSegments[index].Crumb.Path)
               : QString();
}

void TZMCrumbBar::Open(const ItemIdList &pidl, const QString &path)
{
    if (pidl.IsNone())
        emit NewPath(FCrumbs.Opens(path), pidl);
    else
        emit NewPath(PIDLToPath(pidl), pidl);
}

TPopupComboVT *TZMCrumbBar::DropDownFor(int segment)
{
    auto *list = new TPopupComboVT(segment < 0 ? ShellModel : FSegments[segment].Model, this);
    list->ShowHidden = ShowHidden;
    list->PIDLPathToHighlight = FPIDL;
    if (!FCrumbs.Segments.isEmpty() && FCrumbs.Segments.last().Folder.IsNone())
        list->PathToHighlight = FCrumbs.Segments.last().Path;
    const int defaultWidth = segment < 0 ? 200 : 300;
    list->SetMaximumListWidth(AtDpi(PopupMaxWidth > 0 ? PopupMaxWidth : defaultWidth));
    bool filled = false;
    if (segment < 0) {
        filled = list->SetRootPIDL(ItemIdList::Desktop());
        list->InsertPIDLItem(ItemIdList::Desktop(), 0);
        list->InsertPIDLItem(ItemIdList(), 1);
        filled = true;
    } else {
        const TLocationCrumb &s = FSegments[segment].Crumb;
        filled = s.Folder.IsNone() ? list->SetRootPath(s.Path) : list->SetRootPIDL(s.Folder);
    }
    if (!filled) {
        delete list;
        return nullptr;
    }
    connect(list, &TPopupComboVT::Chosen, this, &TZMCrumbBar::Open);
    return list;
}

void TZMCrumbBar::ShowDropDown(int segment, QToolButton *under)
{
    if (FOpenList)
        FOpenList->close();
    TPopupComboVT *list = DropDownFor(segment);
    if (!list) {
        QApplication::beep(); // a folder without sub-folders
        return;
    }
    // The arrow turns down and stays pressed while its list is open.
    under->setDown(true);
    under->setArrowType(Qt::DownArrow);
    list->setMaximumHeight(AtDpi(PopupMaxHeight > 0 ? PopupMaxHeight : 400));
    list->setMinimumHeight(qMin(AtDpi(120), list->sizeHint().height()));
    // A segment's list opens under its arrow, reaching back over the caption;
    // the root list at the root arrow's left edge.
    QPoint at = under->mapToGlobal(QPoint(0, under->height()));
    if (segment >= 0)
        at.setX(under->mapToGlobal(QPoint(under->width(), 0)).x() - AtDpi(60));
    FOpenList = list;
    QPointer<QToolButton> arrow = under;
    connect(list, &TPopupComboVT::aboutToHide, this, [this, list, arrow] {
        if (FOpenList == list)
            FOpenList = nullptr;
        if (arrow) {
            arrow->setDown(false);
            arrow->setArrowType(Qt::RightArrow);
        }
        list->deleteLater();
    });
    list->PopupAt(at);
}

void TZMCrumbBar::SetEditing(bool value)
{
    if (value == FEditing)
        return;
    FEditing = value;
    if (value) {
        emit BeginEdit();
        FEdit->setText(FPath);
        // Paths complete as typed, relative ones from the folder shown, and
        // those inside the location shown (an archive) from its folders.
        SetEditAutoComplete(FEdit, false, FPath,
                            [this](const QString &folder, QStringList &names) { return ListLocationFolder(folder, names); });
        // The completions' list takes the press that closes it: one on Go
        // must confirm all the same.
        if (QCompleter *completer = FEdit->completer())
            completer->popup()->installEventFilter(this);
        FStack->setCurrentIndex(1);
        FEdit->setFocus();
        FEdit->selectAll();
    } else {
        FStack->setCurrentIndex(0);
        emit EndEdit();
    }
}

bool TZMCrumbBar::ListLocationFolder(const QString &folder, QStringList &names)
{
    // Only a folder of the location shown, named as it opens it.
    const QString &prefix = FCrumbs.OpenPrefix;
    if (!FLocationModel || prefix.isEmpty() || !folder.startsWith(prefix))
        return false;
    const QString inner = folder.mid(prefix.size());
    const QString root = inner.isEmpty() ? QStringLiteral("/") : inner;
    QStringList entries, subFolders;
    if (!FLocationModel->EnumeratePath(root, false, true, ShowHidden, entries))
        return false;
    FLocationModel->EnumeratePath(root, true, true, ShowHidden, subFolders);
    // A folder it does not hold is listed as its nearest parent: not this one.
    for (const QString &entry : std::as_const(entries)) {
        const QString path = entry.startsWith(u'/') ? entry.mid(1) : entry;
        const QString name = path.mid(inner.size());
        if (path.startsWith(inner) && !name.isEmpty() && !name.contains(u'/'))
            names << (subFolders.contains(entry) ? name + u'/' : name);
    }
    return true;
}

void TZMCrumbBar::ConfirmEdit()
{
    // Blanks around the typed text go where no name can hold them: before an
    // absolute, home or quoted path, a location with a scheme, a variable.
    // Trailing ones, and those before a relative path, stay for the pane,
    // which tries the path as typed before its trimmed forms: a folder inside
    // an archive or on a server may begin or end with a blank.
    const QString typed = FEdit->text();
    QString text = typed.trimmed();
    if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"')) {
        text = text.mid(1, text.size() - 2);
    } else if (!text.isEmpty()) {
        const bool rooted = QStringLiteral("/~%$:").contains(text.front()) || text.contains(QLatin1String("://"));
        const qsizetype start = rooted ? typed.indexOf(text.front()) : 0;
        text = typed.mid(start, typed.size() - start);
    }
    if (text.contains(u'%') || text.contains(u'$')) {
        qsizetype blanks = 0; // kept: they may end the last name
        while (blanks < text.size() && text.at(text.size() - 1 - blanks).isSpace())
            ++blanks;
        text = ExpandEnvVars(text) + text.right(blanks);
    }
    if (text.startsWith(u'~'))
        text = QDir::homePath() + text.mid(1);
    SetEditing(false);
    // A blank text goes to the pane too: the location shown says where it leads.
    for (const QString &form : TypedPathForms(text))
        if (form.startsWith(u'/') && ZMFs::IsFolder(form)) {
            const ItemIdList list = PathToPIDL(ZMPosix::CleanPath(form));
            if (!list.IsNone()) {
                emit NewPath(PIDLToPath(list), list);
                return;
            }
        }
    emit NewPath(text, ItemIdList());
}

bool TZMCrumbBar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && FEditing && FEdit->completer()
        && watched == FEdit->completer()->popup()) {
        const auto *press = static_cast<QMouseEvent *>(event);
        if (press->button() == Qt::LeftButton && FGoButton->isVisible()
            && FGoButton->rect().contains(FGoButton->mapFromGlobal(press->globalPosition().toPoint()))) {
            FEdit->completer()->popup()->hide();
            // Once the list has let the pointer go.
            QTimer::singleShot(0, this, [this] {
                if (FEditing)
                    ConfirmEdit();
            });
            return true;
        }
    }
    if (watched == FEdit) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            SetEditing(false);
            return true;
        }
        if (event->type() == QEvent::FocusOut && FEditing && !FGoButton->underMouse())
            SetEditing(false);
    }
    return QWidget::eventFilter(watched, event);
}

void TZMCrumbBar::mousePressEvent(QMouseEvent *e)
{
    // The empty part of the bar starts edit mode.
    if (e->button() == Qt::LeftButton)
        SetEditing(true);
}

void TZMCrumbBar::contextMenuEvent(QContextMenuEvent *e)
{
    // Only what no segment took: a segment asks for its own menu.
    emit CrumbContextPopup(e->globalPos(), -1);
}

int TZMCrumbBar::SegmentAt(const QPoint &pos) const
{
    // A segment partly scrolled away counts where it shows.
    const QRect shown(FScroller->mapTo(this, FScroller->Viewport().topLeft()), FScroller->Viewport().size());
    if (!shown.contains(pos))
        return -1;
    for (int i = 0; i < FSegments.size(); ++i)
        for (const QToolButton *part : {FSegments[i].Caption, FSegments[i].Arrow})
            if (part->isVisible() && QRect(part->mapTo(this, QPoint(0, 0)), part->size()).contains(pos))
                return i;
    return -1;
}

void TZMCrumbBar::SetActive(bool value)
{
    FActive = value;
    ApplyColors();
}

void TZMCrumbBar::SetColors(const QColor &activeCaption, const QColor &inactiveCaption,
                            const QColor &activeCaptionText, const QColor &inactiveCaptionText)
{
    FColorActiveCaption = activeCaption;
    FColorInactiveCaption = inactiveCaption;
    FColorActiveCaptionText = activeCaptionText;
    FColorInactiveCaptionText = inactiveCaptionText;
    ApplyColors();
    update();
}

QColor TZMCrumbBar::BackgroundColor() const
{
    const QPalette app = QApplication::palette();
    if (FActive)
        return FColorActiveCaption.isValid() ? FColorActiveCaption : app.color(QPalette::Base);
    return FColorInactiveCaption.isValid() ? FColorInactiveCaption : app.color(QPalette::Window);
}

QColor TZMCrumbBar::TextColor() const
{
    const QPalette app = QApplication::palette();
    if (FActive)
        return FColorActiveCaptionText.isValid() ? FColorActiveCaptionText : app.color(QPalette::Text);
    return FColorInactiveCaptionText.isValid() ? FColorInactiveCaptionText : app.color(QPalette::PlaceholderText);
}

void TZMCrumbBar::ApplyColors()
{
    const QPalette app = QApplication::palette();
    const QColor background = BackgroundColor();
    const QColor text = TextColor();
    // The edit box, in either state, takes the inactive bar's background and
    // the active bar's text: a typed path reads as neither pane's crumbs.
    const QColor editBase = FColorInactiveCaption.isValid() ? FColorInactiveCaption : app.color(QPalette::Window);
    const QColor editText = FColorActiveCaptionText.isValid() ? FColorActiveCaptionText : app.color(QPalette::Text);
    QPalette edit = FEdit->palette();
    if (edit.color(QPalette::Base) != editBase || edit.color(QPalette::Text) != editText) {
        edit.setColor(QPalette::Base, editBase);
        edit.setColor(QPalette::Text, editText);
        FEdit->setPalette(edit);
    }
    QPalette pal = palette();
    // Unchanged colours set nothing, so the palette change this sends ends here.
    if (pal.color(QPalette::Window) == background && pal.color(QPalette::ButtonText) == text)
        return;
    pal.setColor(QPalette::Window, background);
    pal.setColor(QPalette::ButtonText, text);
    setPalette(pal);
}

void TZMCrumbBar::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    // The two colours set here are no longer inherited: a new skin must bring
    // them again, or the bar keeps the old skin's.
    if (e->type() == QEvent::ApplicationPaletteChange || e->type() == QEvent::PaletteChange)
        ApplyColors();
}

void TZMCrumbBar::SetFilteredButtonVisible(bool visible) { FFilterButton->setVisible(visible); }

// ---------------------------------------------------------------- page scroller

TZMPageScroller::TZMPageScroller(QWidget *parent) : QWidget(parent)
{
    FClip = new QWidget(this);
    FBack = new QToolButton(this);
    FBack->setObjectName(QStringLiteral("ZMCrumb_ScrollBack"));
    FForward = new QToolButton(this);
    FForward->setObjectName(QStringLiteral("ZMCrumb_ScrollForward"));
    for (QToolButton *b : {FBack, FForward}) {
        b->setAutoRaise(true);
        b->setAutoRepeat(true); // held down, it goes on scrolling
        b->setFocusPolicy(Qt::NoFocus);
        b->hide();
    }
    FBack->setArrowType(Qt::LeftArrow);
    FForward->setArrowType(Qt::RightArrow);
    connect(FBack, &QToolButton::clicked, this, [this] { Step(false); });
    connect(FForward, &QToolButton::clicked, this, [this] { Step(true); });
}

void TZMPageScroller::SetContent(QWidget *content)
{
    FContent = content;
    content->setParent(FClip);
    content->installEventFilter(this);
    ScrollToEnd();
}

QSize TZMPageScroller::sizeHint() const
{
    // The strip asks for no more room than its arrows: segments beyond what
    // it is given scroll, and never widen the pane.
    return QSize(minimumSizeHint().width(), FContent ? FContent->sizeHint().height() : 0);
}

QSize TZMPageScroller::minimumSizeHint() const
{
    // The two arrows: the bar may be narrower than its segments.
    return QSize(2 * FBack->sizeHint().height() * 2 / 3, 0);
}

int TZMPageScroller::Range() const
{
    const int full = FContent ? FContent->sizeHint().width() : 0;
    return qMax(0, full - Viewport().width());
}

QRect TZMPageScroller::Viewport() const
{
    return FClip->geometry();
}

void TZMPageScroller::ScrollToEnd()
{
    FPosition = std::numeric_limits<int>::max();
    Layout();
}

void TZMPageScroller::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    ScrollToEnd();
}

bool TZMPageScroller::eventFilter(QObject *watched, QEvent *event)
{
    // Segments added or gone: the range again, the last one in view.
    if (watched == FContent && event->type() == QEvent::LayoutRequest)
        ScrollToEnd();
    return QWidget::eventFilter(watched, event);
}

void TZMPageScroller::Layout()
{
    if (!FContent)
        return;
    const int w = width();
    const int h = height();
    const int full = FContent->sizeHint().width();
    const bool overflow = full > w;
    const int arrow = overflow ? qMin(FBack->sizeHint().height() * 2 / 3, w / 2) : 0;
    FBack->setVisible(overflow);
    FForward->setVisible(overflow);
    FBack->setGeometry(0, 0, arrow, h);
    FForward->setGeometry(w - arrow, 0, arrow, h);
    FClip->setGeometry(arrow, 0, qMax(0, w - 2 * arrow), h);
    FPosition = std::clamp(FPosition, 0, Range());
    FContent->setGeometry(-FPosition, 0, full, h);
    FBack->setEnabled(FPosition > 0);
    FForward->setEnabled(FPosition < Range());
}

void TZMPageScroller::Step(bool forward)
{
    // The next child hidden on that side comes whole into view.
    const int shown = Viewport().width();
    int target = forward ? Range() : 0;
    for (const QWidget *child : FContent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->isHidden())
            continue;
        const QRect r = child->geometry();
        if (forward && r.right() + 1 > FPosition + shown)
            target = qMin(target, r.right() + 1 - shown);
        else if (!forward && r.left() < FPosition)
            target = qMax(target, r.left());
    }
    FPosition = target;
    Layout();
}
