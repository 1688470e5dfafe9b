/*
 * Builds the pane's two status bars and keeps the disk gauge and disk text in step with the
 * current folder. ShowDiskSpace takes a cached answer or requests one, and both routes end in
 * ApplyDiskSpace, which sets the label's forms and the gauge's position together. The labels
 * choose among their forms at paint time, so a resize needs no new text. FDiskFolder ties a late
 * answer to the folder it was asked for.
 */
#include "frmLV/frmPaneStatusBar.h"

#include "lang/uLang.h"
#include "platform/uPosixFiles.h"
#include "platform/uVolumeSpace.h"
#include "Utils/libFileUtils.h"
#include "UtilsUI/uFirstPaint.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

// Red rises and green falls by two per percent: 0 gives (0, 200, 0), 50 gives (100, 100, 0) and
// 100 gives (200, 0, 0).
QColor DiskGaugeColor(int percent)
{
    const int p = qBound(0, percent, 100);
    return QColor(qMin(255, 2 * p), qMax(0, 200 - 2 * p), 0);
}

TDiskGauge::TDiskGauge(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pbDiskGauge"));
    setCursor(Qt::PointingHandCursor);
}

void TDiskGauge::SetPosition(int value)
{
    // Stored as given; Percent() clamps it on reading, so Position() can return a value outside
    // 0..100.
    FPosition = value;
    update();
}

int TDiskGauge::Percent() const { return qBound(0, FPosition, 100); }

QSize TDiskGauge::sizeHint() const { return {fontMetrics().horizontalAdvance(QStringLiteral("100%")) * 3, fontMetrics().height()}; }

QSize TDiskGauge::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 8, fontMetrics().height()};
}

void TDiskGauge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // drawRect with a one-pixel pen covers one pixel more than the rectangle each way, so the
    // outline ends on the last column and leaves one row free above and below.
    const QRect frame = rect().adjusted(0, 1, -1, -2);
    p.setPen(palette().color(QPalette::Mid));
    p.setBrush(palette().color(QPalette::Base));
    p.drawRect(frame);
    const int percent = Percent();
    // The fill stays inside the outline and rounds down: a gauge 102 pixels wide has 100 inner
    // columns, so 37 percent fills 37 of them.
    const QRect filled(frame.left() + 1, frame.top() + 1, (frame.width() - 1) * percent / 100, frame.height() - 1);
    p.fillRect(filled, DiskGaugeColor(percent));
    // The caption stays readable on both parts: light over the fill, the text colour beside it.
    const QString caption = QString::number(percent) + u'%';
    p.setPen(palette().color(QPalette::Text));
    p.drawText(frame, Qt::AlignCenter, caption);
    p.setClipRect(filled);
    p.setPen(Qt::white);
    p.drawText(frame, Qt::AlignCenter, caption);
}

void TDiskGauge::mouseReleaseEvent(QMouseEvent *e)
{
    // Letting go after dragging off the gauge emits nothing.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit Clicked();
}

TFitLabel::TFitLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void TFitLabel::SetForms(const QStringList &forms)
{
    FForms = forms;
    setText(forms.isEmpty() ? QString() : forms.first());
    // The minimum width depends on the last form, which setText never sees, so the layout must be
    // told even when the first form is unchanged.
    updateGeometry();
    update();
    ZMLayOutNow(this); // painted once, in its new place
}

QString TFitLabel::ShownText() const
{
    if (FForms.isEmpty())
        return text();
    const int room = contentsRect().width();
    const QFontMetrics fm = fontMetrics();
    // With forms 200, 120 and 60 pixels wide, a room of 130 shows the second; a room of 40 fits
    // none, so the last is elided.
    for (const QString &form : FForms)
        if (fm.horizontalAdvance(form) <= room)
            return form;
    return fm.elidedText(FForms.last(), Qt::ElideRight, room);
}

QSize TFitLabel::minimumSizeHint() const
{
    const QSize full = QLabel::minimumSizeHint();
    if (FForms.isEmpty())
        return {qMin(full.width(), 20), full.height()};
    const QMargins m = contentsMargins();
    // The layout can squeeze the label down to its shortest form, while the preferred width still
    // follows the full text held by QLabel.
    return {fontMetrics().horizontalAdvance(FForms.last()) + m.left() + m.right() + 2 * margin(), full.height()};
}

void TFitLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    style()->drawItemText(&p, contentsRect(), int(alignment()), palette(), isEnabled(), ShownText(), foregroundRole());
}

TPaneStatusBars::TPaneStatusBars(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pnlStatusBars"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto makeBar = [this, column] {
        auto *bar = new QFrame(this);
        bar->setFrameShape(QFrame::StyledPanel);
        auto *row = new QHBoxLayout(bar);
        row->setContentsMargins(4, 1, 4, 1);
        row->setSpacing(6);
        column->addWidget(bar);
        return row;
    };
    auto makeLabel = [this] { return new TFitLabel(this); };
    QHBoxLayout *bar1 = makeBar();
    FGauge = new TDiskGauge(this);
    FLbl0 = makeLabel();
    FLbl1 = makeLabel();
    FLbl1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bar1->addWidget(FGauge);
    // The stretch gives spare width to the folder statistics; the disk text beside it gets none.
    bar1->addWidget(FLbl0, 1);
    bar1->addWidget(FLbl1, 0);
    QHBoxLayout *bar2 = makeBar();
    FLbl2 = makeLabel();
    bar2->addWidget(FLbl2, 1);
    FViewMode = new QToolButton(this);
    FViewMode->setObjectName(QStringLiteral("ViewModeSwitch"));
    FViewMode->setAutoRaise(true);
    FViewMode->setPopupMode(QToolButton::InstantPopup);
    FViewMode->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    FViewMode->setToolTip(ZMText("ZMViewModeHint"));
    FViewMode->setFixedHeight(FLbl2->sizeHint().height() + 2);
    bar2->addWidget(FViewMode, 0);
}

void TPaneStatusBars::ShowDiskSpace(const QString &folder)
{
    // Set before any return, so an answer still pending for an earlier folder fails the comparison
    // below.
    FDiskFolder = folder;
    if (folder.isEmpty()) {
        ApplyDiskSpace(std::nullopt);
        return;
    }
    if (const auto cached = ZMVolumeSpace::Cached(folder)) {
        ApplyDiskSpace(*cached);
        return;
    }
    // Asked off the UI thread; what is shown stays until the answer comes, and
    // an answer for a folder the pane has left is dropped.
    ZMVolumeSpace::Request(folder, this, [this, folder](const ZMVolumeSpace::TSpace &space) {
        if (folder == FDiskFolder)
            ApplyDiskSpace(space);
    });
}

void TPaneStatusBars::ApplyDiskSpace(const std::optional<ZMPosix::TZMVolumeSpace> &space)
{
    if (!space) {
        FLbl1->SetForms({});
        FLbl1->setToolTip(QString());
        FGauge->hide();
        return;
    }
    const QLocale locale;
    const QString free = FormatFileSize(ZMSizeFormatDynamic, space->AvailableToUser);
    const QString total = FormatFileSize(ZMSizeFormatDynamic, space->Total);
    const QString text = ZMText("ZMDiskFreeSpaceByteUnit")
                             .arg(free, locale.toString(space->AvailableToUser), total, locale.toString(space->Total));
    FLbl1->SetForms({text, ZMText("ZMDiskFreeSpaceShort").arg(free, total), ZMText("ZMDiskFreeShort").arg(free)});
    FLbl1->setToolTip(text + u'\n' + ZMText("ZMDiskFreeSpaceByteUnitHint"));
    // A volume of unknown or zero size has no room left: a full gauge.
    const qint64 size = space->Total;
    // Whatever the user cannot use counts as used: a size of 500 with 125 available gives 75.
    // Multiplying as double keeps large volumes from overflowing.
    FGauge->SetPosition(size > 0 ? int(qRound64(double(size - space->AvailableToUser) * 100.0 / double(size))) : 100);
    FGauge->show();
}
