/*
 * Builds the two windows that present the product: a splash that reports progress while the
 * program starts, and an about box with links and a credits page. Both take their labels from
 * MakeProductBlock and their wording from ProductTexts, which reads the running executable.
 * Start-up code reports through SplashStatus, which reaches the splash by the pointer SetSplash
 * stored, so that call has to come first. The about box fills itself through LanguageChanged and
 * LoadCredits, when it is made and again when it is shown; a language change refreshes its texts
 * in between.
 */
#include "app/frmAbout.h"
#include "app/uNamedLabel.h"

#include "Utils/uSettingsFiles.h"
#include "Utils/uWebAddresses.h"
#include "UtilsUI/uDarkStyle.h"
#include "UtilsUI/uSkins.h"
#include "lang/uLang.h"
#include "platform/clsCEVersionInfo.h"
#include "platform/uPosixFiles.h"
#include "platform/uThemeIcon.h"
#include "UtilsUI/uTaskDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QThread>
#include <QVBoxLayout>

namespace {

// Borrowed, not owned: whoever deletes the splash must call SetSplash(nullptr) first, or
// SplashStatus would use a dead window.
TSplash *GSplash = nullptr;

// Used by tests: each status of a splash on the screen, once drawn, is
// written to the file ZM_SPLASH_TRACE names ("status", the splash's window
// and the text, a tab apart), and the start waits (ten seconds at most) until
// the test has looked at the splash and made "<file>.<n>", n counting the
// statuses from 1.
void TraceStatusShown(const QWidget &splash, const QString &text)
{
    // Read once, at the first status; a later change of the variable has no effect in this
    // process.
    static const QString trace = qEnvironmentVariable("ZM_SPLASH_TRACE");
    static int shown = 0;
    if (trace.isEmpty() || !splash.isVisible())
        return;
    // Written before the wait below, since the test answers only after it has read this line.
    ZMPosix::AppendToFile(trace, "status\t" + QByteArray::number(splash.winId()) + '\t' + text.toUtf8() + '\n');
    // The count rises only for statuses of a visible splash, as the return above comes first. With
    // the trace file "/tmp/t" the first answer expected is "/tmp/t.1", the next "/tmp/t.2".
    const QString seen = trace + u'.' + QString::number(++shown);
    QElapsedTimer waited;
    waited.start();
    // Blocks the calling thread, looking for the file every 5 ms; after ten seconds the start
    // simply goes on.
    while (!ZMPosix::Exists(seen) && waited.elapsed() < 10000)
        QThread::msleep(5);
}

// The libraries the program is built on, for the built-in credits page.
const struct
{
    // An empty Address gives a name without a link. Addresses go into the page unescaped and are
    // read as Latin-1, so an entry must not hold a quote, an ampersand or an angle bracket there;
    // the other texts are escaped.
    const char *Name, *Use, *Licence, *Address;
} Libraries[] = {
    {"Qt 6", "windows, network, XML", "LGPL 3", "https://www.qt.io/"},
    {"SQLite", "duplicate finder database", "public domain", "https://www.sqlite.org/"},
    {"OpenSSL 3", "secure connections", "Apache 2.0", "https://www.openssl.org/"},
    {"GLib / GIO", "file operations of the desktop", "LGPL 2.1+", "https://gitlab.gnome.org/GNOME/glib"},
    {"7-Zip library (p7zip)", "archives", "LGPL 2.1 with the unRAR restriction", "https://www.7-zip.org/"},
    {"libarchive", "archives", "BSD 2-clause", "https://www.libarchive.org/"},
    {"zlib", "compression", "zlib licence", "https://zlib.net/"},
    {"Crypto++", "hashes", "Boost Software Licence 1.0", "https://www.cryptopp.com/"},
    {"RHash", "hashes", "BSD zero-clause", "https://github.com/rhash/RHash"},
    {"QtKeychain", "stored secrets", "BSD 3-clause", "https://github.com/frankosterfeld/qtkeychain"},
    {"QScintilla", "code view", "GPL 3", "https://www.riverbankcomputing.com/software/qscintilla/"},
    {"Poppler", "PDF documents", "GPL 2+", "https://poppler.freedesktop.org/"},
    {"libgxps", "XPS documents", "LGPL 2.1+", "https://gitlab.gnome.org/GNOME/libgxps"},
    {"cairo", "XPS rendering", "LGPL 2.1 or MPL 1.1", "https://www.cairographics.org/"},
    {"DjVuLibre", "DjVu documents", "GPL 2+", "https://djvu.sourceforge.net/"},
    {"CHMLib", "compiled help files", "LGPL 2.1+", ""},
    {"libmobi", "MOBI books", "LGPL 3+", "https://github.com/bfabiszewski/libmobi"},
    {"TagLib", "audio tags", "LGPL 2.1 or MPL 1.1", "https://taglib.org/"},
    {"GStreamer", "media player", "LGPL 2.1+", "https://gstreamer.freedesktop.org/"},
    {"libVLC", "media player", "LGPL 2.1+", "https://www.videolan.org/"},
    {"projectM", "visualisations", "LGPL 2.1", "https://github.com/projectM-visualizer/projectm"},
    {"ExifTool", "metadata", "Artistic or GPL", "https://exiftool.org/"},
    {"Adwaita icon theme", "icons", "LGPL 3 or CC BY-SA 3.0", "https://gitlab.gnome.org/GNOME/adwaita-icon-theme"},
};

// Makes one table row per library; LoadCredits uses the page when credits.html can't be opened.
QString BuiltinCredits()
{
    QString html = QStringLiteral("<html><body><h3>%1</h3><table cellspacing=\"4\">").arg(ZMText("frmAboutCreditsTitle").toHtmlEscaped());
    for (const auto &library : Libraries) {
        const QString name = QString::fromUtf8(library.Name).toHtmlEscaped();
        const QString address = QString::fromLatin1(library.Address);
        // The texts are passed to one arg call, which replaces the places in a single pass, so a
        // percent sign in an inserted text is not taken for a place.
        html += QStringLiteral("<tr><td><b>%1</b></td><td>%2</td><td>%3</td></tr>")
                    .arg(address.isEmpty() ? name : QStringLiteral("<a href=\"%1\">%2</a>").arg(address, name),
                         QString::fromUtf8(library.Use).toHtmlEscaped(), QString::fromUtf8(library.Licence).toHtmlEscaped());
    }
    return html + QStringLiteral("</table></body></html>");
}

// A label showing a link to a web address; the address is its hint.
QLabel *LinkLabel(QWidget *parent, const char *name)
{
    QLabel *label = NamedLabel(parent, name);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The label does not open links itself; a click goes through OpenWebAddress, as the links of
    // the credits page do.
    QObject::connect(label, &QLabel::linkActivated, label, [](const QString &link) { OpenWebAddress(link); });
    return label;
}


// The product's icon with its name (bold, twice the size), tag line (bold)
// and version beside it, as both windows show them.
struct TProductBlock
{
    // The parent given to MakeProductBlock owns the labels. Row, which contains Texts, has no
    // owner until the caller adds it to a layout. Texts is handed out so that the about box can
    // append its links below the version.
    QLabel *Name, *TagLine, *Version;
    QVBoxLayout *Texts;
    QHBoxLayout *Row;
};

TProductBlock MakeProductBlock(QWidget *parent)
{
    TProductBlock block;
    auto *icon = NamedLabel(parent, "imgAboutIcon");
    const QIcon image = ZMThemeIcon(QStringLiteral("system-file-manager"));
    // Without a theme icon the label stays empty and the texts still show.
    if (!image.isNull())
        icon->setPixmap(image.pixmap(64, 64));
    block.Name = NamedLabel(parent, "lblAboutName");
    block.TagLine = NamedLabel(parent, "lblAboutTagLine");
    block.Version = NamedLabel(parent, "lblAboutVersion");
    QFont bold = block.Name->font();
    bold.setBold(true);
    block.TagLine->setFont(bold);
    // The tag line has already taken its copy of the font, so only the name grows: a 10 point font
    // gives a 20 point name.
    bold.setPointSizeF(bold.pointSizeF() * 2);
    block.Name->setFont(bold);
    block.Texts = new QVBoxLayout;
    for (QLabel *label : {block.Name, block.TagLine, block.Version})
        block.Texts->addWidget(label);
    block.Row = new QHBoxLayout;
    block.Row->addWidget(icon, 0, Qt::AlignTop);
    block.Row->addLayout(block.Texts, 1);
    return block;
}

} // namespace

// Cuts the first matching prefix, case-sensitively: "Zelmarosh x64 - Tool" gives "Tool". The two
// prefixes can't match the same text, so their order does not matter.
QString TagLineOf(const QString &fileDescription)
{
    for (const QString prefix : {QStringLiteral("Zelmarosh - "), QStringLiteral("Zelmarosh x64 - ")})
        if (fileDescription.startsWith(prefix))
            return fileDescription.mid(prefix.size());
    return fileDescription;
}

TProductTexts ProductTexts(const QString &portableMark)
{
    const TCEVersionInfo info(QCoreApplication::applicationFilePath());
    TProductTexts texts;
    texts.Name = info.ProductName;
    // An empty name gets no mark and stays empty, because both windows test for that: the splash
    // shows a fixed name instead and the about box leaves its label as it is.
    if (!portableMark.isEmpty() && !texts.Name.isEmpty())
        texts.Name += QStringLiteral(" (") + portableMark + u')';
    texts.TagLine = TagLineOf(info.FileDescription);
    texts.Version = info.ProductVersion;
    return texts;
}

void SetWebLink(QLabel *label, const QString &text, const QString &address, bool underlined)
{
    // The colour is written out: a label keeps the colour of its links from
    // the first time their text was set.
    const QString style = QStringLiteral(" style=\"color:%1;text-decoration:%2\"")
                              .arg(label->palette().color(QPalette::Link).name(),
                                   underlined ? QStringLiteral("underline") : QStringLiteral("none"));
    // Address and text are escaped, so an ampersand in a query does not break the markup; the hint
    // below gets the address as it is.
    label->setText(QStringLiteral("<a href=\"%1\"%2>%3</a>").arg(address.toHtmlEscaped(), style, text.toHtmlEscaped()));
    label->setToolTip(address);
}

// ------------------------------------------------------------------ splash

// Not of the splash-screen window type: showing one of those runs the
// event loop, before the main window exists.
TSplash::TSplash() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Splash"));
    const TProductBlock block = MakeProductBlock(this);
    lblAboutName = block.Name;
    lblAboutTagLine = block.TagLine;
    lblAboutVersion = block.Version;
    Label2 = new QLineEdit(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setReadOnly(true);
    Label2->setFrame(false);

    // The mark is a fixed word here, while the about box takes the translated one.
    const TProductTexts texts = ProductTexts(PortableMode ? QStringLiteral("Portable") : QString());
    lblAboutName->setText(texts.Name.isEmpty() ? QStringLiteral("Zelmarosh") : texts.Name);
    lblAboutTagLine->setText(texts.TagLine);
    lblAboutVersion->setText(ZMText("frmAboutVersion").arg(texts.Version));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 8);
    column->addLayout(block.Row);
    column->addWidget(Label2);
    setFixedWidth(420);
    adjustSize();
    // Placed after adjustSize, since centring needs the final size.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // Installed on the application, so the filter sees the show events of windows the splash knows
    // nothing about. Qt drops the filter when the splash is destroyed.
    qApp->installEventFilter(this);
}

// Hides the splash when another top-level window that is a dialog or modal is shown. The event
// itself is passed on, so the dialog appears as usual. The splash is hidden, not deleted, and
// SetStatus may still be called on it.
bool TSplash::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched != this && watched->isWidgetType()) {
        const auto *widget = static_cast<QWidget *>(watched);
        if (widget->isWindow() && (widget->windowType() == Qt::Dialog || widget->isModal()))
            hide();
    }
    return QWidget::eventFilter(watched, event);
}

void TSplash::SetStatus(const char *textKey)
{
    Label2->setText(ZMText(textKey));
    // Drawn now: the window is being built on this thread, and the event loop
    // runs again only once it is done. (Once the event loop has drawn the
    // splash a first time, this puts the new text on the screen.)
    repaint();
    TraceStatusShown(*this, Label2->text());
}

void SetSplash(TSplash *splash) { GSplash = splash; }

void SplashStatus(const char *textKey)
{
    if (GSplash)
        GSplash->SetStatus(textKey);
}

// --------------------------------------------------------------- about box

TFrmAbout::TFrmAbout(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmAbout"));
    // The font comes from the parent's top-level window, so the box matches it even when the
    // parent itself has a font of its own.
    if (parent)
        setFont(parent->window()->font());
    const TProductBlock block = MakeProductBlock(this);
    lblAboutName = block.Name;
    lblAboutTagLine = block.TagLine;
    lblAboutVersion = block.Version;
    FLicense = LinkLabel(this, "lblLicense");
    FDonate = LinkLabel(this, "lblDonate");
    FHome = LinkLabel(this, "lblHome");

    FCredits = new QTextBrowser(this);
    FCredits->setObjectName(QStringLiteral("WebBrowser"));
    // The page never navigates: links go to the user's browser.
    FCredits->setOpenLinks(false);
    FCredits->setOpenExternalLinks(false);
    connect(FCredits, &QTextBrowser::anchorClicked, this, [](const QUrl &url) { OpenWebAddress(url.toString()); });

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    NameStandardButtons(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto *links = new QHBoxLayout;
    for (QLabel *link : {FLicense, FDonate, FHome})
        links->addWidget(link);
    links->addStretch(1);
    // The links join the text column, under the version and beside the icon.
    block.Texts->addLayout(links);
    auto *column = new QVBoxLayout(this);
    column->addLayout(block.Row);
    column->addWidget(FCredits, 1);
    column->addWidget(buttons);
    resize(560, 460);

    // The signal comes only with a change, so the first filling is called by hand below.
    connect(&TZMLanguageTable::Instance(), &TZMLanguageTable::LanguageChanged, this, &TFrmAbout::LanguageChanged);
    LanguageChanged();
    LoadCredits();
}

// Sets the title, product texts and links anew. It also serves a skin change, because SetWebLink
// writes the current link colour into the text.
void TFrmAbout::LanguageChanged()
{
    setWindowTitle(ZMText("frmAboutCaption"));
    const TProductTexts texts = ProductTexts(PortableMode ? ZMText("ZMPortable") : QString());
    if (!texts.Name.isEmpty())
        lblAboutName->setText(texts.Name);
    lblAboutTagLine->setText(texts.TagLine);
    lblAboutVersion->setText(ZMText("frmAboutVersion").arg(texts.Version));
    SetWebLink(FLicense, ZMText("frmAboutLicense"), WebAddress(waLicense), false);
    SetWebLink(FDonate, ZMText("frmAboutDonate"), WebAddress(waDonate), true);
    // The site's address serves as the visible text as well as the target.
    const QString site = WebAddress(waSite);
    SetWebLink(FHome, site, site, false);
}

void TFrmAbout::LoadCredits()
{
    // The style sheet applies to the text set after it.
    ApplySkinColors();
    QFile file(ShippedDataFolder + QStringLiteral("credits.html"));
    // A file that is missing or can't be read leads to the built-in page. The search path is set
    // before the page, so that relative picture names resolve while it loads.
    if (file.open(QIODevice::ReadOnly)) {
        FCredits->setSearchPaths({ShippedDataFolder}); // the page's own pictures
        FCredits->setHtml(QString::fromUtf8(file.readAll()));
    } else
        FCredits->setHtml(BuiltinCredits());
}

void TFrmAbout::ApplySkinColors()
{
    // The lists' colours in force: the skin's, else the user's, else the system's.
    QPalette colors = QApplication::palette(FCredits);
    // The palette above is the application's, not the one FCredits has, so colours set for an
    // earlier skin don't linger. An invalid skin colour means none is given; background and text
    // fall back independently.
    const QColor skinBackground = GetSkinColor(skBackground), skinText = GetSkinColor(skText);
    const QColor background = skinBackground.isValid() ? skinBackground : colors.color(QPalette::Base);
    const QColor text = skinText.isValid() ? skinText : colors.color(QPalette::Text);
    colors.setColor(QPalette::Base, background);
    colors.setColor(QPalette::Text, text);
    FCredits->setPalette(colors);
    // The palette colours the widget and the sheet colours the page body, so both get the same
    // pair.
    FCredits->document()->setDefaultStyleSheet(
        QStringLiteral("body { background-color: %1; color: %2; }").arg(background.name().toUpper(), text.name().toUpper()));
}

void TFrmAbout::showEvent(QShowEvent *event)
{
    // The skin may have changed since the box was made.
    LanguageChanged();
    // Reads the file again, so the page takes the present colours before the box is drawn.
    LoadCredits();
    QDialog::showEvent(event);
}
