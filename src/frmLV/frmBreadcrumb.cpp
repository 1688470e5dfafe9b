#include "frmLV/frmBreadcrumb.h"

#include "frmLV/frmDropDownFolderList.h"
#include "lang/uLang.h"
#include "Utils/uPIDL.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>

namespace {

QString WithoutTrailingSlash(QString p)
{
    while (p.size() > 1 && (p.endsWith(u'/') || p.endsWith(u'\\')))
        p.chop(1);
    return p;
}

// "$NAME", "${NAME}" and "%NAME%" are replaced by the environment's values.
QString ExpandEnvVars(const QString &text)
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString out = text;
    static const QRegularExpression percent(QStringLiteral("%([A-Za-z_][A-Za-z0-9_]*)%"));
    static const QRegularExpression dollar(QStringLiteral("\\$\\{?([A-Za-z_][A-Za-z0-9_]*)\\}?"));
    for (const QRegularExpression *re : {&percent, &dollar}) {
        QString result;
        qsizetype last = 0;
        auto it = re->globalMatch(out);
        while (it.hasNext()) {
            const auto m = it.next();
            if (!env.contains(m.captured(1)))
                continue;
            result += out.mid(last, m.capturedStart() - last) + env.value(m.captured(1));
            last = m.capturedEnd();
        }
        out = result + out.mid(last);
    }
    return out;
}

} // namespace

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
    FSegmentHost = new QWidget(FCrumbPage);
    // The bar may be narrower than its segments: ScrollToEnd hides the leading ones.
    FSegmentHost->setMinimumWidth(1);
    FSegmentLayout = new QHBoxLayout(FSegmentHost);
    FSegmentLayout->setContentsMargins(0, 0, 0, 0);
    FSegmentLayout->setSpacing(0);
    row->addWidget(FFilterButton);
    row->addWidget(FLocationButton);
    row->addWidget(FRootArrow);
    row->addWidget(FSegmentHost);
    row->addStretch(1);
    FStack->addWidget(FCrumbPage);

    auto *editPage = new QWidget(FStack);
    auto *editRow = new QHBoxLayout(editPage);
    editRow->setContentsMargins(1, 1, 1, 1);
    editRow->setSpacing(2);
    FEdit = new QLineEdit(editPage);
    FEdit->installEventFilter(this);
    FGoButton = new QToolButton(editPage);
    FGoButton->setText(ZMText("ZMOK"));
    FGoButton->setFocusPolicy(Qt::NoFocus);
    editRow->addWidget(FEdit, 1);
    editRow->addWidget(FGoButton);
    FStack->addWidget(editPage);
    connect(FEdit, &QLineEdit::returnPressed, this, &TZMCrumbBar::ConfirmEdit);
    connect(FGoButton, &QToolButton::clicked, this, &TZMCrumbBar::ConfirmEdit);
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
    return index >= 0 && index < FSegments.size() ? FSegments[index].Path : QString();
}

ItemIdList TZMCrumbBar::SegmentPIDL(int index) const
{
    return index >= 0 && index < FSegments.size() ? FSegments[index].PIDL : ItemIdList();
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

void TZMCrumbBar::AddCrumb(const ItemIdList &pidl, const QString &path, TCommonFrmLVModel *model, const QString &caption)
{
    TSegment s{pidl, path, model, new QToolButton(FSegmentHost), new QToolButton(FSegmentHost)};
    QString text = caption.trimmed().isEmpty() ? QFileInfo(WithoutTrailingSlash(path)).fileName() : caption;
    s.Caption->setText(text.replace(u'&', QStringLiteral("&&")));
    s.Caption->setAutoRaise(true);
    s.Caption->setToolTip(path);
    s.Arrow->setAutoRaise(true);
    s.Arrow->setArrowType(Qt::RightArrow);
    s.Arrow->setFixedWidth(s.Arrow->sizeHint().height() * 2 / 3);
    const int index = int(FSegments.size());
    connect(s.Caption, &QToolButton::clicked, this, [this, index] { Notify(FSegments[index].PIDL, FSegments[index].Path); });
    connect(s.Arrow, &QToolButton::clicked, this, [this, index] { ShowDropDown(index, FSegments[index].Arrow); });
    for (QToolButton *b : {s.Caption, s.Arrow}) {
        b->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(b, &QWidget::customContextMenuRequested, this,
                [this, b, index](const QPoint &p) { emit CrumbContextPopup(b->mapToGlobal(p), index); });
    }
    FSegmentLayout->addWidget(s.Caption);
    FSegmentLayout->addWidget(s.Arrow);
    FSegments.append(s);
}

void TZMCrumbBar::SetPIDL(const ItemIdList &pidl)
{
    if (pidl.IsNone() || (pidl == FPIDL && !pidl.IsDesktop()))
        return;
    FPIDL = pidl;
    FPath = PIDLToPath(pidl);
    ClearCrumbs();
    if (!ModelToUseToEnum)
        ModelToUseToEnum = ShellModel;
    QVector<ItemIdList> chain;
    for (ItemIdList l = pidl; !l.IsDesktop(); l = l.Parent())
        chain.prepend(l);
    if (chain.isEmpty())
        chain.append(pidl); // the desktop itself
    for (const ItemIdList &l : chain)
        AddCrumb(l, PIDLToPath(l), ModelToUseToEnum, GetPIDLDisplayName(l));
    ApplyColors();
    ScrollToEnd();
}

void TZMCrumbBar::SetPath(const QString &pathIn)
{
    const QString path = WithoutTrailingSlash(pathIn);
    if (path.trimmed().isEmpty() || path == FPath)
        return;
    if (path.startsWith(u'/') && QFileInfo::exists(path)) {
        const ItemIdList list = PathToPIDL(path);
        if (!list.IsNone()) {
            SetPIDL(list);
            FPath = path;
            return;
        }
    }
    BuildTextSegments(path);
    ApplyColors();
    ScrollToEnd();
}

void TZMCrumbBar::BuildTextSegments(const QString &text)
{
    const QString lower = text.toLower();
    if (lower.startsWith(QLatin1String("ftp://")) || lower.startsWith(QLatin1String("ftps://"))) {
        ClearCrumbs();
        FPIDL = ItemIdList();
        FPath = text;
        QStringList names = text.split(u'/');
        // scheme: "", "" host -> the server name "scheme//host"
        const QString server = names.mid(0, 3).join(u'/');
        names = names.mid(3);
        names.removeAll(QString());
        QString accumulator = QStringLiteral("/");
        AddCrumb({}, accumulator, ModelToUseToEnum, server);
        for (const QString &n : names) {
            accumulator += n + u'/';
            AddCrumb({}, accumulator, ModelToUseToEnum, n);
        }
        return;
    }
    // Inside an archive: the shell segments up to the archive file, then its inner folders.
    QString candidate = text;
    QString archive;
    for (int guard = 0; guard < 256; ++guard) {
        if (QFileInfo(candidate).isFile())
            archive = candidate;
        if (QFileInfo(candidate).isDir() || !archive.isEmpty())
            break;
        const QString parent = QFileInfo(candidate).path();
        if (parent == candidate)
            return; // nothing of the text exists: the bar stays as it was
        candidate = parent;
    }
    if (archive.isEmpty())
        return;
    TCommonFrmLVModel *inner = ModelToUseToEnum;
    ModelToUseToEnum = ShellModel;
    FPIDL = ItemIdList();
    SetPIDL(PathToPIDL(archive));
    ModelToUseToEnum = inner;
    FPath = text;
    QString accumulator = QStringLiteral("/");
    for (const QString &n : text.mid(archive.size()).split(u'/', Qt::SkipEmptyParts)) {
        accumulator += n + u'/';
        AddCrumb({}, accumulator, ModelToUseToEnum, n);
    }
}

void TZMCrumbBar::Notify(const ItemIdList &pidl, const QString &path)
{
    emit NewPath(pidl.IsNone() ? path : PIDLToPath(pidl), pidl);
}

TPopupComboVT *TZMCrumbBar::DropDownFor(int segment)
{
    auto *list = new TPopupComboVT(segment < 0 ? ShellModel : FSegments[segment].Model, this);
    list->ShowHidden = ShowHidden;
    list->PIDLPathToHighlight = FPIDL;
    list->PathToHighlight = FPath;
    bool filled = false;
    if (segment < 0) {
        filled = list->SetRootPIDL(ItemIdList::Desktop());
        list->InsertPIDLItem(ItemIdList::Desktop(), 0);
        list->InsertPIDLItem(ItemIdList(), 1);
        filled = true;
    } else {
        const TSegment &s = FSegments[segment];
        filled = s.PIDL.IsNone() ? list->SetRootPath(s.Path) : list->SetRootPIDL(s.PIDL);
    }
    if (!filled) {
        delete list;
        return nullptr;
    }
    connect(list, &TPopupComboVT::Chosen, this, [this](const ItemIdList &pidl, const QString &path) { Notify(pidl, path); });
    return list;
}

void TZMCrumbBar::ShowDropDown(int segment, QToolButton *under)
{
    TPopupComboVT *list = DropDownFor(segment);
    if (!list) {
        QApplication::beep(); // a folder without sub-folders
        return;
    }
    under->setDown(true);
    list->setMaximumHeight(qMax(120, logicalDpiY() * 400 / 96));
    list->exec(under->mapToGlobal(QPoint(0, under->height())));
    under->setDown(false);
    list->deleteLater();
}

void TZMCrumbBar::SetEditing(bool value)
{
    if (value == FEditing)
        return;
    FEditing = value;
    if (value) {
        emit BeginEdit();
        FEdit->setText(FPath);
        FStack->setCurrentIndex(1);
        FEdit->setFocus();
        FEdit->selectAll();
    } else {
        FStack->setCurrentIndex(0);
        emit EndEdit();
    }
}

void TZMCrumbBar::ConfirmEdit()
{
    QString text = FEdit->text().trimmed();
    if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"'))
        text = text.mid(1, text.size() - 2);
    if (text.contains(u'%') || text.contains(u'$'))
        text = ExpandEnvVars(text);
    if (text.startsWith(u'~'))
        text = QDir::homePath() + text.mid(1);
    SetEditing(false);
    if (text.isEmpty())
        return;
    if (text.startsWith(u'/') && QFileInfo(text).isDir()) {
        const ItemIdList list = PathToPIDL(QDir::cleanPath(QFileInfo(text).absoluteFilePath()));
        if (!list.IsNone()) {
            Notify(list, QString());
            return;
        }
    }
    emit NewPath(text, ItemIdList());
}

bool TZMCrumbBar::eventFilter(QObject *watched, QEvent *event)
{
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
    else if (e->button() == Qt::RightButton)
        emit CrumbContextPopup(e->globalPosition().toPoint(), -1);
}

void TZMCrumbBar::SetActive(bool value)
{
    FActive = value;
    ApplyColors();
}

void TZMCrumbBar::ApplyColors()
{
    const QPalette app = QApplication::palette();
    const QColor background = FActive ? app.color(QPalette::Base) : app.color(QPalette::Window);
    const QColor text = FActive ? app.color(QPalette::Text) : app.color(QPalette::PlaceholderText);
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

void TZMCrumbBar::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    ScrollToEnd();
}

void TZMCrumbBar::ScrollToEnd()
{
    // Leading segments give way so that the current folder stays visible.
    const int available = width() - FLocationButton->sizeHint().width() - FRootArrow->sizeHint().width()
                          - (FFilterButton->isVisible() ? FFilterButton->sizeHint().width() : 0) - 8;
    int used = 0;
    for (int i = int(FSegments.size()) - 1; i >= 0; --i) {
        used += FSegments[i].Caption->sizeHint().width() + FSegments[i].Arrow->sizeHint().width();
        const bool fits = used <= available || i == FSegments.size() - 1;
        FSegments[i].Caption->setVisible(fits);
        FSegments[i].Arrow->setVisible(fits);
    }
}
