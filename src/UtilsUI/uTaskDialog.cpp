/*
 * Builds a modal message dialog from a TTaskDialog description and its TTaskDialogOptions, and
 * hands back the ID of the button that closed it. The form's constructor stacks the top panel, the
 * button rows and the footer, then picks the default button and fits the height. The order
 * matters: the top panel and the rows both append to FButtons, the rows set FHasButtonRow for the
 * footer, and the default button is chosen from the finished list. Buttons end the dialog through
 * done() with their ID, while ReadResults copies the input fields back separately. The blocking
 * call runs the form on the stack; the non-blocking one lets the form delete itself.
 */
#include "UtilsUI/uTaskDialog.h"

#include "Utils/uMainWindowServices.h"
#include "Utils/uThumbnails.h"
#include "UtilsUI/uDarkStyle.h"
#include "UtilsUI/uWindowServices.h"
#include "UtilsUI/uZMCommons.h"
#include "lang/uLang.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QToolButton>

namespace {

// The order in which the common buttons stand from left to right, whatever bits the caller
// combined.
constexpr TCommonButton CommonOrder[] = {cbOK, cbYes, cbNo, cbCancel, cbRetry, cbClose};

// Indexed by TCommonButton, so the entries must keep the order of that enum: cbYes is 1 and finds
// "ZMTaskBtnYes".
const char *const CommonKeys[] = {"ZMTaskBtnOK", "ZMTaskBtnYes", "ZMTaskBtnNo", "ZMTaskBtnCancel", "ZMTaskBtnRetry", "ZMTaskBtnClose"};

int Px(int px) { return ScaledPx(px - 1); }

// The dialog icons are drawn here so that they look the same on every desktop
// and under every skin: a coloured disc (or triangle, or shield) with a sign.
QPixmap IconOfKind(int kind, bool footer, int size)
{
    // The main and footer enums agree on the values 0 to 4 but not on the shield: it is 6 as a
    // main icon and 5 in a footer, where 5 as a main icon means no icon. The footer argument tells
    // the two apart.
    const bool shield = footer ? kind == tfiShield : kind == tiShield;
    if (kind == tiNone || (!footer && kind == tiNotUsed))
        return {};
    const qreal dpr = qApp->devicePixelRatio();
    // The pixmap has physical pixels while the painting below uses logical ones: size 32 on a
    // screen of ratio 2 gives 64 x 64 pixels, still drawn in coordinates from 0 to 32. The ratio
    // must be set before the painter is opened.
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0.5, 0.5, size - 1.0, size - 1.0);
    QColor sign = Qt::white;
    if (shield) {
        DrawShieldPicture(p, box);
        return pixmap;
    }
    // The warning gets a triangle, every other kind left here a disc: red for an error, blue for
    // the rest.
    if (kind == tiWarning) {
        QPainterPath path;
        path.moveTo(box.center().x(), box.top() + 1);
        path.lineTo(box.right(), box.bottom());
        path.lineTo(box.left(), box.bottom());
        path.closeSubpath();
        p.setPen(QPen(QColor(0xE0, 0xA0, 0x00), size / 16.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(QColor(0xF5, 0xB8, 0x00));
        p.drawPath(path);
        // White would hardly show on the yellow triangle, so its sign is dark.
        sign = QColor(0x20, 0x20, 0x20);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(kind == tiError ? QColor(0xD3, 0x2F, 0x2F) : QColor(0x1E, 0x6F, 0xD9));
        p.drawEllipse(box);
    }
    // The cross is drawn as two lines and not as a letter, so it doesn't depend on the font. At
    // size 32 they run between 10.56 and 21.44 on both axes.
    if (kind == tiError) {
        p.setPen(QPen(sign, size / 9.0, Qt::SolidLine, Qt::RoundCap));
        const qreal a = size * 0.33, b = size * 0.67;
        p.drawLine(QPointF(a, a), QPointF(b, b));
        p.drawLine(QPointF(b, a), QPointF(a, b));
        return pixmap;
    }
    QFont f = QApplication::font();
    f.setBold(true);
    // The sign scales with the icon: at size 32 the warning sign is int(17.6) = 17 pixels high and
    // the others int(19.84) = 19. The lower limit of 6 keeps the size valid for tiny icons.
    f.setPixelSize(qMax(6, int(size * (kind == tiWarning ? 0.55 : 0.62))));
    p.setFont(f);
    p.setPen(sign);
    QRectF textBox = box;
    // A triangle has its room at the bottom. Lowering only the top edge of the box by 0.2 of the
    // size moves the centred sign down by half of that, 3.2 at size 32.
    if (kind == tiWarning)
        textBox.adjust(0, size * 0.2, 0, 0);
    p.drawText(textBox, Qt::AlignCenter, kind == tiQuestion ? QStringLiteral("?") : kind == tiWarning ? QStringLiteral("!") : QStringLiteral("i"));
    return pixmap;
}

// Shared by all text blocks of the dialog. Plain text format makes characters such as "<" appear
// as written instead of being read as markup, and the mouse can select the text for copying.
QLabel *NewTextLabel(const QString &name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(ExpandTaskDialogLineBreaks(text), parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    return label;
}

// Takes the title of the first main window that has one, and falls back to the program's title
// from the language table.
QString DefaultCaption()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow *>(w) && !w->windowTitle().isEmpty())
            return w->windowTitle();
    }
    return ZMText("ZMTitle");
}

// The window a box without a given owner belongs to: the active window of
// the program, else its main window. A box without an owner is a window of
// its own that the window manager may put under a maximised main window,
// which the modal box then leaves deaf to every click.
QWidget *TaskDialogOwner()
{
    QWidget *active = QApplication::activeWindow();
    // Popups and tool tips close by themselves, and a dialog owned by one would disappear with it.
    if (active && active->isVisible() && !(active->windowType() == Qt::Popup || active->windowType() == Qt::ToolTip))
        return active;
    QWidget *main = MainWindowWidget();
    return main && main->isVisible() ? main : nullptr;
}

} // namespace

QString ExpandTaskDialogLineBreaks(const QString &text)
{
    // Texts of the language table break lines with CR LF; a label shows LF.
    QString result = text;
    // CR LF goes first as a pair, then the written-out backslash and "n" become a line break too.
    // A CR without LF stays as it is.
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return result.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
}

// A run of control characters counts as one separator and empty items are dropped, so "A\r\n\r\nB"
// gives two items. The position in this list is what the button and radio IDs count from. A
// written-out backslash and "n" is no control character and stays inside its item.
QStringList SplitTaskDialogItems(const QString &list)
{
    static const QRegularExpression controls(QStringLiteral("[\\x00-\\x1F]+"));
    return list.split(controls, Qt::SkipEmptyParts);
}

QString CommonButtonCaption(TCommonButton button) { return ZMText(CommonKeys[button]); }

void NameStandardButtons(QDialogButtonBox *buttons, QDialogButtonBox::StandardButtons which)
{
    // Buttons of kinds not in this table keep the toolkit's text.
    static const std::pair<QDialogButtonBox::StandardButton, const char *> keys[] = {
        {QDialogButtonBox::Ok, "ZMTaskBtnOK"},       {QDialogButtonBox::Cancel, "ZMTaskBtnCancel"},
        {QDialogButtonBox::Close, "ZMTaskBtnClose"}, {QDialogButtonBox::Yes, "ZMTaskBtnYes"},
        {QDialogButtonBox::No, "ZMTaskBtnNo"},       {QDialogButtonBox::Retry, "ZMTaskBtnRetry"},
        {QDialogButtonBox::Help, "ZMTaskBtnHelp"},   {QDialogButtonBox::Apply, "ZMTaskBtnApply"}};
    // Looks the buttons up anew on each run and skips those the box doesn't have, which is why the
    // default of all bits in which works for any box.
    const auto name = [buttons, which] {
        for (const auto &[standard, key] : keys)
            if (which.testFlag(standard))
                if (QPushButton *button = buttons->button(standard))
                    button->setText(ZMText(key));
    };
    name();
    // With the box as context object the connection ends when the box is destroyed, so the lambda
    // can't run on a dead pointer.
    QObject::connect(&TZMLanguageTable::Instance(), &TZMLanguageTable::LanguageChanged, buttons, name);
}

int CommonButtonResult(TCommonButton button)
{
    // Indexed by TCommonButton like CommonKeys. The numbers differ from the enum: cbYes is 1, its
    // result mrYes is 6.
    static const int results[] = {mrOk, mrYes, mrNo, mrCancel, mrRetry, mrClose};
    return results[button];
}

// Works on its own copy of the options, which it may complete, and keeps no reference to the
// description; results reach the caller only through ReadResults.
TZMTaskDialogForm::TZMTaskDialogForm(const TTaskDialog &dialog, const TTaskDialogOptions &options)
    : QDialog(options.Parent ? options.Parent : TaskDialogOwner())
    , FOptions(options)
{
    setObjectName(QStringLiteral("ZMTaskDialog"));
    // CustomizeWindowHint turns off the default title bar hints, so only the title and the close
    // button asked for here remain.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    StayOnTopWithOwner(this);
    setWindowTitle(dialog.WindowCaption.isEmpty() ? DefaultCaption() : dialog.WindowCaption);
    // A dialog with neither common nor custom buttons would offer nothing to press, so it gets OK.
    // A default button the caller named is left alone.
    if (FOptions.Buttons == 0 && SplitTaskDialogItems(dialog.CustomButtons).isEmpty()) {
        FOptions.Buttons = CommonButton(cbOK);
        if (FOptions.DefaultButton == 0)
            FOptions.DefaultButton = mrOk;
    }

    const QFontMetrics fm(font());
    // The factor 1.3 is the enlargement the instruction line gets later in the non-classic style:
    // 240 pixels in the dialog's font count as 312 and ask for the wide form, 230 count as 299 and
    // don't. A given Width overrides this choice.
    const bool wide = fm.horizontalAdvance(dialog.MainInstruction) * 1.3 > 300 ||
                      fm.horizontalAdvance(dialog.BodyText) >= 301 || dialog.CustomButtons.size() > 40;
    FClientWidth = Px(FOptions.Width > 0 ? FOptions.Width : wide ? 480 : 420);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    BuildTopPanel(dialog, layout);
    BuildButtonRows(dialog, layout);
    BuildFooter(dialog, layout);
    ChooseDefaultButton();
    RetranslateCommonButtons();
    // Only common captions come from the language table, so only they are set again. Their new
    // text can change the layout, hence the second fit.
    connect(&TZMLanguageTable::Instance(), &TZMLanguageTable::LanguageChanged, this, [this] {
        RetranslateCommonButtons();
        FitHeight();
    });
    setFixedWidth(FClientWidth);
    FitHeight();
}

void TZMTaskDialogForm::BuildTopPanel(const TTaskDialog &dialog, QVBoxLayout *layout)
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlTop"));
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    // The classic style lets the panel blend into the dialog's window colour; otherwise it takes
    // the skin's background.
    pal.setColor(QPalette::Window, FOptions.ClassicStyle ? palette().color(QPalette::Window) : GetSkinColor(skBackground, true));
    pal.setColor(QPalette::WindowText, GetSkinColor(skText, true));
    panel->setPalette(pal);
    layout->addWidget(panel);

    const int margin = Px(FOptions.ClassicStyle ? 10 : 16);
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(margin, margin, margin, Px(16));
    row->setSpacing(Px(12));
    const int size = Px(32);
    const QPixmap icon = IconOfKind(FOptions.MainIcon, false, size);
    if (!icon.isNull()) {
        auto *iconLabel = new QLabel(panel);
        iconLabel->setObjectName(QStringLiteral("imgMain"));
        iconLabel->setPixmap(icon);
        iconLabel->setFixedSize(size, size);
        row->addWidget(iconLabel, 0, Qt::AlignTop);
    }
    auto *column = new QVBoxLayout;
    column->setSpacing(Px(10));
    row->addLayout(column, 1);

    if (!dialog.MainInstruction.isEmpty()) {
        QLabel *label = NewTextLabel(QStringLiteral("lblInstruction"), dialog.MainInstruction, panel);
        QFont f = label->font();
        if (FOptions.ClassicStyle) {
            f.setPointSizeF(f.pointSizeF() + 1.5);
            f.setBold(true);
        } else {
            f.setPointSizeF(f.pointSizeF() * 1.3);
        }
        label->setFont(f);
        QPalette lp = label->palette();
        const QColor hot = GetSkinColor(skHotText, true);
        // The skin's hot text colour is used when the skin is dark or defines one itself. A light
        // skin without one gets a dark blue for the instruction.
        lp.setColor(QPalette::WindowText, IsDarkSkin() || TZMSkinManager::Instance().CurrentSkin().Colors[skHotText].isValid()
                                              ? hot : QColor(0x00, 0x33, 0x99));
        label->setPalette(lp);
        column->addWidget(label);
    }
    if (!dialog.BodyText.isEmpty())
        column->addWidget(NewTextLabel(QStringLiteral("lblBody"), dialog.BodyText, panel));
    if (!dialog.ExpandedText.isEmpty()) {
        FExpandedLabel = NewTextLabel(QStringLiteral("lblExpanded"), dialog.ExpandedText, panel);
        FExpandLabel = dialog.ExpandLabel;
        FCollapseLabel = dialog.CollapseLabel;
        // Folding needs both captions. If either is missing there is no expander, and the expanded
        // text is simply always visible.
        if (!FExpandLabel.isEmpty() && !FCollapseLabel.isEmpty()) {
            FExpander = new QToolButton(panel);
            FExpander->setObjectName(QStringLiteral("btnExpand"));
            FExpander->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            FExpander->setAutoRaise(true);
            FExpander->setCheckable(true);
            auto update = [this](bool expanded) {
                FExpander->setArrowType(expanded ? Qt::UpArrow : Qt::DownArrow);
                FExpander->setText(ExpandTaskDialogLineBreaks(expanded ? FCollapseLabel : FExpandLabel));
                FExpandedLabel->setVisible(expanded);
                FitHeight();
            };
            connect(FExpander, &QToolButton::toggled, this, update);
            column->addWidget(FExpander, 0, Qt::AlignLeft);
            // The folded state is set by hand instead of calling update, which would fit the
            // height while the layout is still half built; the constructor does that once at the
            // end.
            FExpander->setArrowType(Qt::DownArrow);
            FExpander->setText(ExpandTaskDialogLineBreaks(FExpandLabel));
            FExpandedLabel->setVisible(false);
        }
        column->addWidget(FExpandedLabel);
    }

    const QStringList customs = SplitTaskDialogItems(dialog.CustomButtons);
    // BuildButtonRows tests the same flag the other way round, so custom items become either
    // command links or push buttons, with the same IDs in both cases.
    if ((FOptions.Flags & tdfUseCommandLinks) && !customs.isEmpty()) {
        auto *links = new QVBoxLayout;
        links->setSpacing(Px(2));
        for (int i = 0; i < customs.size(); ++i) {
            const QString text = ExpandTaskDialogLineBreaks(customs[i]);
            // Only the first break parts title and note: "Save\nKeep a copy" gives the title
            // "Save" and the note "Keep a copy". Later breaks stay in the note.
            const qsizetype br = text.indexOf(u'\n');
            auto *link = new QCommandLinkButton(br < 0 ? text : text.left(br), br < 0 ? QString() : text.mid(br + 1), panel);
            link->setObjectName(QStringLiteral("btn%1").arg(ZMFirstCustomButtonID + i));
            links->addWidget(link);
            FButtons.append({link, ZMFirstCustomButtonID + i, -1});
            // The ID is captured by value as its own variable, because i has moved on by the time
            // the link is clicked.
            connect(link, &QAbstractButton::clicked, this, [this, id = ZMFirstCustomButtonID + i] { done(id); });
        }
        column->addLayout(links);
    }

    const QStringList radios = SplitTaskDialogItems(dialog.RadioButtons);
    if (!radios.isEmpty()) {
        FRadioGroup = new QButtonGroup(this);
        auto *box = new QVBoxLayout;
        box->setContentsMargins(Px(16), 0, 0, 0);
        box->setSpacing(Px(4));
        for (int i = 0; i < radios.size(); ++i) {
            auto *radio = new QRadioButton(ExpandTaskDialogLineBreaks(radios[i]), panel);
            const int id = ZMFirstRadioButtonID + i;
            radio->setObjectName(QStringLiteral("rad%1").arg(id));
            FRadioGroup->addButton(radio, id);
            box->addWidget(radio);
            // The first choice is always checked, so one is set even if DefaultRadio is 0 or
            // unknown. With DefaultRadio 202, radio 200 is checked first and the exclusive group
            // clears it when 202 follows.
            if (i == 0 || id == FOptions.DefaultRadio)
                radio->setChecked(true);
        }
        column->addLayout(box);
    }

    const QStringList choices = SplitTaskDialogItems(dialog.SelectionItems);
    if (!choices.isEmpty()) {
        FQueryCombo = new QComboBox(panel);
        FQueryCombo->setObjectName(QStringLiteral("cbxQuery"));
        FQueryCombo->setEditable(FOptions.Flags & tdfQuery);
        FQueryCombo->addItems(choices);
        // A QueryText that isn't among the choices gives -1, which leaves nothing selected. An
        // editable box then shows the text itself, so the caller's initial input isn't lost.
        const int index = choices.indexOf(dialog.QueryText);
        FQueryCombo->setCurrentIndex(index);
        if (FQueryCombo->isEditable() && index < 0)
            FQueryCombo->setEditText(dialog.QueryText);
        column->addWidget(FQueryCombo);
    } else if (FOptions.Flags & tdfQuery) {
        // Without choices the query is a plain input line; masking applies only to this form of
        // the field.
        FQueryEdit = new QLineEdit(dialog.QueryText, panel);
        FQueryEdit->setObjectName(QStringLiteral("edtQuery"));
        if (FOptions.Flags & tdfQueryMasked)
            FQueryEdit->setEchoMode(QLineEdit::Password);
        column->addWidget(FQueryEdit);
    }
    column->addStretch(1);
}

// Registers the button in FButtons, where default choice and retranslation find it. A commonIndex
// of -1 marks a custom button, whose caption a language change leaves alone.
QAbstractButton *TZMTaskDialogForm::AddButton(const QString &caption, int result, int commonIndex)
{
    auto *button = new QPushButton(caption, this);
    button->setObjectName(QStringLiteral("btn%1").arg(result));
    FButtons.append({button, result, commonIndex});
    connect(button, &QAbstractButton::clicked, this, [this, result] { done(result); });
    return button;
}

void TZMTaskDialogForm::BuildButtonRows(const TTaskDialog &dialog, QVBoxLayout *layout)
{
    // Left to right: the common buttons, then the custom ones, so that the
    // last custom button sits at the right edge.
    QList<QAbstractButton *> ordered;
    for (TCommonButton b : CommonOrder) {
        if (FOptions.Buttons & CommonButton(b))
            ordered << AddButton(CommonButtonCaption(b), CommonButtonResult(b), b);
    }
    if (!(FOptions.Flags & tdfUseCommandLinks)) {
        const QStringList customs = SplitTaskDialogItems(dialog.CustomButtons);
        for (int i = 0; i < customs.size(); ++i)
            ordered << AddButton(ExpandTaskDialogLineBreaks(customs[i]), ZMFirstCustomButtonID + i, -1);
    }
    // Returning here leaves FHasButtonRow false, which makes the footer use spacing instead of a
    // rule line.
    if (ordered.isEmpty() && dialog.VerificationText.isEmpty())
        return;

    auto *area = new QWidget(this);
    area->setObjectName(QStringLiteral("pnlButtons"));
    FHasButtonRow = true;
    auto *rows = new QVBoxLayout(area);
    const int margin = Px(FOptions.ClassicStyle ? 10 : 16);
    rows->setContentsMargins(margin, Px(12), margin, Px(12));
    rows->setSpacing(Px(8));
    layout->addWidget(area);

    // Place the buttons from the right edge leftwards; a row is full when the
    // next button would start left of the middle of the dialog.
    const int gap = Px(8);
    const int right = FClientWidth - margin;
    int x = right;
    QList<QAbstractButton *> row;
    // Example: with a client width of 420, a margin of 16, a gap of 8 and buttons 100 wide, x goes
    // 404, 296, 188. As 188 is below 210, a third button opens a new row. Since the walk starts at
    // the last button, the first row, placed on top, holds the last buttons of the order.
    for (qsizetype i = ordered.size() - 1; i >= 0; --i) {
        QAbstractButton *button = ordered[i];
        const int width = qMax(button->sizeHint().width(), button->fontMetrics().horizontalAdvance(button->text()) + Px(40));
        // The cap keeps a very long caption from demanding more than the space between the
        // margins.
        button->setMinimumWidth(qMin(width, right - margin));
        // The test for an empty row guarantees each row at least one button, however wide that
        // button is.
        if (!row.isEmpty() && x < FClientWidth / 2) {
            FRows.append(row);
            row.clear();
            x = right;
        }
        row.prepend(button);
        x -= width + gap;
    }
    if (!row.isEmpty())
        FRows.append(row);

    if (!dialog.VerificationText.isEmpty()) {
        FVerification = new QCheckBox(ExpandTaskDialogLineBreaks(dialog.VerificationText), area);
        FVerification->setObjectName(QStringLiteral("chkVerification"));
        // Either the field or the flag is enough to start with the box checked.
        FVerification->setChecked(dialog.VerificationChecked || (FOptions.Flags & tdfVerificationFlagChecked));
    }
    // After a single row, x stands one gap left of its leftmost button. After several rows it
    // describes only the last one filled and says nothing about the first.
    const int firstRowLeft = FRows.size() == 1 ? x : right;
    const bool checkBoxFits = FVerification && FRows.size() <= 1 &&
                              margin + FVerification->sizeHint().width() + gap * 2 < firstRowLeft;
    for (int r = 0; r < FRows.size(); ++r) {
        auto *line = new QHBoxLayout;
        line->setSpacing(gap);
        if (r == 0 && checkBoxFits)
            line->addWidget(FVerification);
        line->addStretch(1);
        for (QAbstractButton *button : std::as_const(FRows[r]))
            line->addWidget(button);
        // The buttons were created as children of the dialog; adding the line to the layout of
        // area makes area their parent.
        rows->addLayout(line);
    }
    if (FVerification && !checkBoxFits)
        rows->addWidget(FVerification);
}

void TZMTaskDialogForm::BuildFooter(const TTaskDialog &dialog, QVBoxLayout *layout)
{
    if (dialog.FooterText.isEmpty())
        return;
    // A line parts the footer from a button row; without one, space does.
    if (FHasButtonRow) {
        auto *line = new QFrame(this);
        line->setObjectName(QStringLiteral("lnFooter"));
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        layout->addWidget(line);
    } else {
        layout->addSpacing(Px(16));
    }
    auto *footer = new QHBoxLayout;
    const int margin = Px(16);
    footer->setContentsMargins(margin, Px(8), margin, Px(10));
    footer->setSpacing(Px(8));
    // Passing true selects the footer numbering of the icon kinds.
    const QPixmap icon = IconOfKind(FOptions.FooterIcon, true, Px(16));
    if (!icon.isNull()) {
        auto *iconLabel = new QLabel(this);
        iconLabel->setObjectName(QStringLiteral("imgFooter"));
        iconLabel->setPixmap(icon);
        footer->addWidget(iconLabel, 0, Qt::AlignTop);
    }
    footer->addWidget(NewTextLabel(QStringLiteral("lblFooter"), dialog.FooterText, this), 1);
    layout->addLayout(footer);
}

// Finds the button that answers Escape and the one that answers Enter. The default is the button
// whose result the options name, else OK, else the first entry of FButtons, which is the first
// command link if there are any.
void TZMTaskDialogForm::ChooseDefaultButton()
{
    QAbstractButton *def = nullptr;
    const bool onlyOk = FOptions.Buttons == CommonButton(cbOK);
    for (const TButtonInfo &info : std::as_const(FButtons)) {
        // OK alone among the common buttons also answers Escape, custom buttons or not.
        if (info.Result == mrCancel || (onlyOk && info.Result == mrOk))
            FCancelButton = info.Button;
        if (!def && FOptions.DefaultButton != 0 && info.Result == FOptions.DefaultButton)
            def = info.Button;
    }
    if (!def) {
        for (const TButtonInfo &info : std::as_const(FButtons)) {
            if (info.Result == mrOk)
                def = info.Button;
        }
    }
    if (!def && !FButtons.isEmpty())
        def = FButtons.first().Button;
    for (const TButtonInfo &info : std::as_const(FButtons)) {
        if (auto *push = qobject_cast<QPushButton *>(info.Button)) {
            // Buttons in a dialog are auto-default at first, which would let the default move with
            // the focus. Switching that off keeps it on def. Command links are push buttons too,
            // so the cast covers them.
            push->setAutoDefault(false);
            push->setDefault(info.Button == def);
        }
    }
    // An input field takes the focus before any button, so the user can type at once and Enter
    // still reaches the default button.
    if (FQueryEdit)
        FQueryEdit->setFocus();
    else if (FQueryCombo)
        FQueryCombo->setFocus();
    else if (def)
        def->setFocus();
}

void TZMTaskDialogForm::RetranslateCommonButtons()
{
    for (const TButtonInfo &info : std::as_const(FButtons)) {
        if (info.CommonIndex >= 0)
            info.Button->setText(CommonButtonCaption(TCommonButton(info.CommonIndex)));
    }
}

void TZMTaskDialogForm::FitHeight()
{
    // Showing or hiding a label only schedules a new layout. Activating it now makes the sizes
    // below count the change already.
    layout()->activate();
    // Wrapped text needs more height the narrower it is, so a layout that supports it is asked for
    // its height at the fixed client width.
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(FClientWidth) : sizeHint().height();
    setFixedHeight(qMax(height, layout()->totalMinimumSize().height()));
}

// Escape and the window's close button both arrive here. Clicking the cancel button sends its own
// result, so a dialog with only OK answers mrOk. Without such a button the dialog closes with
// mrCancel if the flag allows it, and otherwise stays open.
void TZMTaskDialogForm::reject()
{
    if (FCancelButton)
        FCancelButton->click();
    else if (FOptions.Flags & tdfAllowDialogCancellation)
        done(mrCancel);
}

// Fills the fields whatever button was pressed, so the caller must check the result before using
// them. Without an input field QueryText keeps its old value, as VerificationChecked does without
// a check box; RadioResult is always written. In an editable list the index may not match a text
// typed by hand.
void TZMTaskDialogForm::ReadResults(TTaskDialog &dialog) const
{
    if (FQueryCombo) {
        dialog.SelectionIndex = FQueryCombo->currentIndex();
        dialog.QueryText = FQueryCombo->currentText();
    } else if (FQueryEdit) {
        dialog.QueryText = FQueryEdit->text();
    }
    if (FVerification)
        dialog.VerificationChecked = FVerification->isChecked();
    dialog.RadioResult = FRadioGroup && FRadioGroup->checkedId() >= 0 ? FRadioGroup->checkedId() : 0;
}

// Row 0 is the top row; a row number out of range gives an empty list.
QList<QAbstractButton *> TZMTaskDialogForm::ButtonRows(int row) const
{
    return row >= 0 && row < FRows.size() ? FRows[row] : QList<QAbstractButton *>();
}

// The description is const here, so done receives only the button ID. The returned form deletes
// itself after closing, and the caller must not keep using the pointer beyond that.
TZMTaskDialogForm *OpenTaskDialog(const TTaskDialog &dialog, const TTaskDialogOptions &options,
                                  std::function<void(int result)> done)
{
    PlayIconSound(options.MainIcon); // as every message box does, before it opens
    auto *form = new TZMTaskDialogForm(dialog, options);
    form->setAttribute(Qt::WA_DeleteOnClose);
    if (done)
        QObject::connect(form, &QDialog::finished, form, [done = std::move(done)](int result) { done(result); });
    form->open();
    return form;
}

void OpenTaskMessage(QWidget *parent, const QString &text, int iconKind, const QString &caption)
{
    TTaskDialog dialog;
    dialog.WindowCaption = caption.isEmpty() ? ZMText("ZMTitle") : caption;
    dialog.BodyText = text;
    TTaskDialogOptions options;
    options.Buttons = CommonButton(cbOK);
    options.MainIcon = iconKind;
    options.Parent = parent;
    OpenTaskDialog(dialog, options);
}

// The form lives on the stack and exec() blocks until it closes, so its widgets still exist when
// ReadResults reads them.
int ShowTaskDialog(TTaskDialog &dialog, const TTaskDialogOptions &options)
{
    TZMTaskDialogForm form(dialog, options);
    const int result = form.exec();
    form.ReadResults(dialog);
    return result;
}
