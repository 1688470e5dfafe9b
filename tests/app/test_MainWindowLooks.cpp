// How the main window presents itself: its title, the font the user chose
// for it, and disabled commands under a dark skin.
#include "zmListedRows.h"
#include "zmMainWindowFixture.h"
#include "zmXvfb.h"

#include "Utils/libFileUtils.h"
#include "Utils/uColorWord.h"
#include "Utils/uSettings.h"
#include "platform/TZMIniFile.h"
#include "Utils/uThumbnails.h"
#include "UtilsUI/uFirstPaint.h"
#include "UtilsUI/uSkins.h"
#include "app/frmRibbon.h"
#include "app/uFavoritesBar.h"
#include "frmLV/clsCommonFrmLVModel.h"
#include "frmLV/clsFrmLVControler.h"
#include "frmLV/frmBreadcrumb.h"
#include "frmLV/frmFrame2.h"
#include "frmLV/frmLVSyncsManager.h"
#include "lang/uLang.h"
#include "platform/uIconTheme.h"
#include "zmBuildInfo.h"
#include "zmTestImages.h"

#include <QFontDatabase>
#include <QAbstractItemView>
#include <QMenu>
#include <QFontMetrics>
#include <QFontInfo>
#include <QAbstractButton>
#include <QLabel>
#include <QProcess>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QLocale>
#include <QStyle>


namespace {

class MainWindowLooks : public TMainWindowFixture
{
protected:
    std::unique_ptr<TfrmMainGui> Open()
    {
        auto window = NewActiveWindow({"-ZMLeft", FLeft, "-ZMRight", FRight});
        for (TFrame2 *pane : {window->Frame21(), window->Frame22()})
            EXPECT_TRUE(QTest::qWaitFor([pane] { return !pane->IsRefreshing() && !pane->ReturnPath().isEmpty(); }, 5000));
        return window;
    }

    // A skin chosen as the user chooses it: the Themes menu of the ribbon's
    // Tools tab, its entry clicked. False when the entry was not there.
    static bool ChooseSkin(TfrmMainGui *window, const QString &skin)
    {
        ClickRibbonTab(window, 5);
        QMenu *themes = nullptr;
        if (!QTest::qWaitFor([&] {
                themes = window->findChild<QMenu *>(QStringLiteral("popMenuThemes"));
                return themes != nullptr;
            }, 5000))
            return false;
        themes->popup(window->mapToGlobal(QPoint(40, 40)));
        if (!QTest::qWaitForWindowExposed(themes))
            return false;
        for (QAction *entry : themes->actions())
            if (entry->text() == skin) {
                QTest::mouseClick(themes, Qt::LeftButton, {}, themes->actionGeometry(entry).center());
                return TZMSkinManager::Instance().CurrentSkinName() == skin;
            }
        themes->close();
        return false;
    }
};

// A family the system has that differs from the one in use.
QString OtherFontFamily()
{
    const QString current = QApplication::font().family();
    for (const QString &family : QFontDatabase::families())
        if (family != current && !QFontDatabase::isPrivateFamily(family) && QFontDatabase::isScalable(family))
            return family;
    return QString();
}

// How far a picture stands out from its background: the mean difference of
// lightness from the corner pixel, over the given area.
double Contrast(const QImage &image, const QRect &area)
{
    const int background = image.pixelColor(0, 0).lightness();
    double sum = 0;
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x, ++count)
            sum += std::abs(image.pixelColor(x, y).lightness() - background);
    return count ? sum / count : 0;
}

} // namespace

// The title carries the product's version; an instance with the rights of
// the administrator says so in its caption and shows the shield as its icon.
// The window's first paint comes right after show(): the ribbon and the
// blocks under it have their final places by then, or the whole window is
// laid out and painted a second time once the event loop runs.
TEST_F(MainWindowLooks, TheWindowIsLaidOutWholeForItsFirstPaint)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    for (const bool expanded : {true, false}) {
        ZMSettings::ShowRibbonExpanded = expanded;
        // Within the private server's screen, wider than the window's least width.
        ZMSettings::WinLeft = ZMSettings::WinTop = 0;
        ZMSettings::WinWidth = 800;
        ZMSettings::WinHeight = 560;
        // As the program starts it: built under the splash, its buttons'
        // pictures read, shown.
        const std::unique_ptr<TfrmMainGui> window = BuildMainWindowUnderSplash({"zelmarosh", "-New", "-ZMLeft", FLeft, "-ZMRight", FRight});
        bool painted = false;
        ZMAfterFirstPaint(window.get(), [&painted] { painted = true; });
        ZMReadButtonIconsBeforeFirstPaint(window.get());
        window->show(); // no event is handled before the first paint's layout is read
        QWidget *dock = window->menuWidget();
        QToolBar *home = window->RibbonMenus()->Ribbon()->TabToolBar(1);
        const QRect dockAtShow = dock->geometry(), centralAtShow = window->centralWidget()->geometry();
        if (expanded)
            EXPECT_GE(home->height(), home->sizeHint().height()) << "the Home toolbar is cut at the first paint";
        for (TFrame2 *pane : {window->Frame21(), window->Frame22()})
            ASSERT_TRUE(QTest::qWaitFor([pane] { return !pane->IsRefreshing() && !pane->ReturnPath().isEmpty(); }, 15000));
        ASSERT_TRUE(QTest::qWaitFor([&painted] { return painted; }, 15000));
        QCoreApplication::sendPostedEvents(); // the layouts asked for since
        EXPECT_EQ(dock->geometry(), dockAtShow) << "expanded " << expanded;
        EXPECT_EQ(window->centralWidget()->geometry(), centralAtShow) << "expanded " << expanded;
    }
}

// Each command shows the ribbon's picture where the icon theme has it, else
// its own, else the style's picture where the style has one for it.
TEST_F(MainWindowLooks, CommandsShowTheThemesPictureOrTheStylesWhereItHasNone)
{
    const QString root = ZMTest::NewTempFolder("icons");
    const QString theme = root + "zmcommands/";
    ASSERT_TRUE(ZMTest::WriteFile(theme + "index.theme", "[Icon Theme]\nName=commands\nDirectories=16x16/actions\n\n"
                                                          "[16x16/actions]\nSize=16\nType=Fixed\n"));
    const QList<std::pair<const char *, QColor>> pictures = {
        {"edit-cut", Qt::red}, {"edit-copy", Qt::green}, {"accessories-text-editor", Qt::blue},
        {"drive-harddisk", Qt::yellow}, {"go-up", Qt::magenta}};
    for (const auto &[name, colour] : pictures)
        ASSERT_TRUE(ZMTest::WriteFile(theme + "16x16/actions/" + name + ".png", ZMTest::FilledImageBytes(colour, 16, "PNG")));
    const QStringList savedPaths = QIcon::themeSearchPaths();
    const QString savedTheme = QIcon::themeName(), savedFallback = QIcon::fallbackThemeName();
    const auto restore = qScopeGuard([&] {
        QIcon::setThemeSearchPaths(savedPaths);
        QIcon::setThemeName(savedTheme);
        QIcon::setFallbackThemeName(savedFallback);
    });
    QIcon::setThemeSearchPaths({root});
    QIcon::setFallbackThemeName(QString());
    QIcon::setThemeName("zmcommands");

    auto window = Open();
    const auto drawn = [](const QIcon &icon) { return icon.pixmap(16).toImage().convertToFormat(QImage::Format_ARGB32); };
    const auto style = [&](QStyle::StandardPixmap which) { return drawn(QApplication::style()->standardIcon(which)); };
    const auto plain = [](const QColor &colour) {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(colour);
        return image;
    };
    const struct {
        TActionId Id;
        QImage Expected;
    } cases[] = {
        {TActionId::CutItems, plain(Qt::red)},           // its own, named alike for the ribbon
        {TActionId::CopyToOtherList, plain(Qt::green)},  // the ribbon's is missing: its own
        {TActionId::Rename, plain(Qt::blue)},            // the ribbon's
        {TActionId::CalcOneDirSize, plain(Qt::yellow)},  // the ribbon's only
        {TActionId::CalcDirsSizes, QImage()},            // the ribbon's only, missing
        {TActionId::GoUpDir, plain(Qt::magenta)},        // the theme's over the style's
        {TActionId::Backward, style(QStyle::SP_ArrowBack)},
        {TActionId::Refresh, style(QStyle::SP_BrowserReload)},
    };
    for (const auto &c : cases) {
        const QIcon icon = window->Action(c.Id)->icon();
        EXPECT_EQ(icon.isNull(), c.Expected.isNull()) << ActionSpec(c.Id).Name;
        if (!c.Expected.isNull())
            EXPECT_EQ(drawn(icon), c.Expected) << ActionSpec(c.Id).Name;
    }
}

TEST_F(MainWindowLooks, TheTitleCarriesTheVersionAndTheAdministratorMark)
{
    ASSERT_TRUE(EnsureIconTheme(QStringLiteral("Adwaita")));
    const QIcon shield = ShieldIcon();
    ASSERT_FALSE(shield.isNull()) << "the theme's shield is needed to compare";
    const auto picture = [](const QIcon &icon) { return icon.pixmap(24).toImage().convertToFormat(QImage::Format_ARGB32); };
    for (const bool admin : {false, true}) {
        SCOPED_TRACE(admin);
        // An earlier window of this process (run by root) may have set the application's icon.
        QApplication::setWindowIcon(QIcon());
        SetAdministratorCheck([admin] { return admin; });
        const auto restore = qScopeGuard([] {
            SetAdministratorCheck({});
            QApplication::setWindowIcon(QIcon());
        });
        auto window = Open();
        const QString title = window->windowTitle();
        EXPECT_TRUE(title.contains(QStringLiteral("Zelmarosh " ZM_VERSION_TEXT))) << qPrintable(title);
        EXPECT_EQ(title.endsWith(QStringLiteral(" (Admin instance)")), admin) << qPrintable(title);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->testAttribute(Qt::WA_SetWindowIcon); }, 5000))
            << "set once the start has settled";
        EXPECT_EQ(picture(window->windowIcon()) == picture(shield), admin);
        EXPECT_EQ(window->windowIcon().availableSizes() == QList<QSize>{QSize(24, 24)}, admin) << "the ribbon's size";
        EXPECT_EQ(picture(QApplication::windowIcon()) == picture(shield), admin) << "the application's icon";
    }
}

// The height of what is drawn on a widget: rows that differ from its
// background (the pixel at its right end, half-way down).
int InkHeight(QWidget *widget, const QRect &area)
{
    const QImage shot = widget->grab().toImage();
    const QColor background = shot.pixelColor(shot.width() - 1, shot.height() / 2);
    int top = -1, bottom = -1;
    const QRect inside = area & shot.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (std::abs(shot.pixelColor(x, y).lightness() - background.lightness()) > 60) {
                top = top < 0 ? y : top;
                bottom = y;
                break;
            }
    return top < 0 ? 0 : bottom - top + 1;
}

// The font chosen in the options, read from the settings file at start-up
// under the skin's style sheet, is the whole window's: ribbon, menus, status
// bars, breadcrumb, centre bar and panes; the favourites bar and the status
// bar show it in bold, and the File button is white on the skin's accent.
TEST_F(MainWindowLooks, TheFontInTheSettingsDressesTheWholeWindow)
{
    const QString family = OtherFontFamily();
    if (family.isEmpty())
        GTEST_SKIP() << "only one font family installed";
    constexpr int size = 20; // far from any system font's size: it shows in the pictures
    {
        TZMIniFile ini(SettingsFilePath);
        ini.WriteBool(QStringLiteral("General"), QStringLiteral("GUIFontUseSystem"), false);
        ini.WriteString(QStringLiteral("General"), QStringLiteral("GUIFont"), family);
        ini.WriteInteger(QStringLiteral("General"), QStringLiteral("GUIFontSize"), size);
        ini.UpdateFile();
    }
    const QFont before = QApplication::font("QMenu");
    const QFont systemFont = QApplication::font();
    const auto restore = qScopeGuard([&] {
        QApplication::setFont(systemFont);
        QApplication::setFont(before, "QMenu");
        QFile::remove(SettingsFilePath);
        LoadSettings(SettingsFilePath);
    });
    // As the program starts: the settings, then the skin, then the window.
    LoadSettings(SettingsFilePath);
    InitSkins();
    auto window = Open();
    TfrmRibbonMenus *menus = window->RibbonMenus();
    TZMRibbon *ribbon = menus->Ribbon();
    QToolButton *ribbonButton = ribbon->TabToolBar(1)->findChild<QToolButton *>();
    ASSERT_NE(ribbonButton, nullptr);
    QMenu *menu = menus->Menu(1);
    ASSERT_NE(menu, nullptr);
    QToolButton *centreButton = nullptr;
    for (QToolButton *button : window->CenterToolBar()->findChildren<QToolButton *>())
        if (!centreButton && button->isEnabled() && !button->text().isEmpty())
            centreButton = button;
    ASSERT_NE(centreButton, nullptr);
    TZMCrumbBar *crumbs = window->Frame21()->CrumbBar();
    ASSERT_NE(crumbs, nullptr);
    QWidget *crumb = crumbs->SegmentButton(0);
    const struct
    {
        const char *Where;
        QWidget *Widget;
        bool Bold;
    } parts[] = {
        {"ribbon tabs", ribbon->Tabs(), false},
        {"ribbon button", ribbonButton, false},
        {"menu", menu, false},
        {"window status bar", window->statusBar(), true},
        {"status bar hint", window->statusBar()->findChild<QLabel *>(QStringLiteral("stbHint")), true},
        {"favourites bar", window->Favorites()->Bar(), true},
        {"breadcrumb", crumb ? crumb : crumbs, false},
        {"centre bar", centreButton, false},
        {"pane list", window->Frame21()->Views()->CurrentListView(), false},
    };
    for (const auto &part : parts) {
        ASSERT_NE(part.Widget, nullptr) << part.Where;
        const QFontInfo shown(part.Widget->font());
        EXPECT_EQ(shown.family(), family) << part.Where;
        EXPECT_EQ(part.Widget->font().pointSize(), size) << part.Where;
        EXPECT_EQ(part.Widget->font().bold(), part.Bold) << part.Where;
    }
    // What is drawn: the ribbon's tab captions and a centre bar caption are
    // as tall as the chosen size makes them, taller than the system's font.
    const int chosenHeight = QFontMetrics(QFont(family, size)).capHeight();
    const int systemHeight = QFontMetrics(systemFont).height();
    ASSERT_GT(chosenHeight, systemHeight) << "the chosen size must stand out";
    QTabBar *tabs = ribbon->Tabs();
    // The faint top row of a glyph's edge may fall under the ink threshold:
    // one pixel short still stands well above what the system's font draws.
    EXPECT_GE(InkHeight(tabs, tabs->tabRect(0)) + 1, chosenHeight) << "ribbon tab";
    EXPECT_GE(InkHeight(centreButton, centreButton->rect()) + 1, chosenHeight) << "centre bar " << centreButton->text().toStdString();
    // The File button: white text.
    QToolButton *file = ribbon->FileButton();
    EXPECT_EQ(file->palette().color(QPalette::ButtonText), QColor(Qt::white));
}

// A skin chosen in the Themes menu leaves the captions that are bold bold:
// the favourites bar, the status bar and the folder tabs (re-polishing the
// widgets for a new skin must not give them their inherited font back).
TEST_F(MainWindowLooks, AChangeOfSkinKeepsTheBoldBars)
{
    TZMSkinManager &skins = TZMSkinManager::Instance();
    const QString previous = skins.CurrentSkinName();
    const auto restore = qScopeGuard([&] { skins.SetCurrentSkin(previous); });
    // As the program starts: the skin, then the window.
    InitSkins();
    auto window = Open();
    const auto boldParts = [&] {
        QStringList bold;
        if (window->Favorites()->Bar()->font().bold())
            bold << "favourites bar";
        if (const QToolButton *button = window->Favorites()->Bar()->findChild<QToolButton *>(); button && button->font().bold())
            bold << "favourite";
        if (window->statusBar()->font().bold())
            bold << "status bar";
        for (TFrame2 *pane : {window->Frame21(), window->Frame22()})
            if (pane->TabBar()->font().bold())
                bold << pane->objectName();
        return bold;
    };
    const QStringList before = boldParts();
    ASSERT_EQ(before.size(), 5) << before.join(u',').toStdString();
    for (const QString skin : {QStringLiteral("Eos"), previous}) {
        SCOPED_TRACE(skin.toStdString());
        ASSERT_TRUE(ChooseSkin(window.get(), skin));
        EXPECT_EQ(boldParts().join(u',').toStdString(), before.join(u',').toStdString());
    }
    // A favourite added now (the list's "Add to favourites") shows in bold as the others do.
    emit window->Frame21()->QueryAddToFavorites(window->Frame21()->FullPIDL(), QStringLiteral("here"));
    QToolBar *bar = window->Favorites()->Bar();
    int favourites = 0;
    for (QAction *action : bar->actions())
        if (action->objectName().startsWith(QLatin1String("fav"))) {
            ++favourites;
            ASSERT_NE(bar->widgetForAction(action), nullptr);
            EXPECT_TRUE(bar->widgetForAction(action)->font().bold()) << action->text().toStdString();
        }
    EXPECT_GE(favourites, 2);
}

// The user's own list colours hold under every skin: the background the
// user chose fills the whole list, below its rows too, and the colours the
// user left at the system's (the text) are the system's, not a dark skin's
// light text on the user's light background.
TEST_F(MainWindowLooks, TheUsersListColoursHoldUnderEverySkin)
{
    TZMSkinManager &skins = TZMSkinManager::Instance();
    const QString previous = skins.CurrentSkinName();
    const auto restore = qScopeGuard([&] { skins.SetCurrentSkin(previous); });
    ZMSettings::UserColor = true;
    ZMSettings::ImmersiveSkin = false;
    ZMSettings::ColorBackground = RGBColorWord(0xFF, 0xFF, 0xC0);
    ZMSettings::ColorTexte = clWindowText;
    ZMTest::WriteFile(FRight + "plain.txt", "p");
    InitSkins(); // as the program starts: the skin with its style sheet, then the window
    auto window = Open();
    TFrame2 *right = window->Frame22();
    TCommonFrmLVModel *model = right->Controler()->ModelInUse();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ZMTest::ListedRowOfFile(model, "plain.txt") > 0; }, 5000));
    const int plain = ZMTest::ListedRowOfFile(model, "plain.txt"); // neither focused nor selected
    QAbstractItemView *list = right->Views()->CurrentListView();
    for (const QString skin : {QStringLiteral("Eos"), QStringLiteral("Default")}) {
        SCOPED_TRACE(skin.toStdString());
        ASSERT_TRUE(ChooseSkin(window.get(), skin));
        const QImage shown = list->viewport()->grab().toImage();
        EXPECT_EQ(shown.pixelColor(5, shown.height() - 5), QColor(0xFF, 0xFF, 0xC0)) << "below the rows";
        ASSERT_NE(model->FocusedIndex, plain);
        const QColor text = right->Views()->ItemLook(plain, false, list->font(), false).Text;
        EXPECT_EQ(text, skins.SystemPalette().color(QPalette::Text)) << text.name().toStdString();
    }
}

// Under a dark skin a disabled ribbon command fades: its picture stands out
// from the bar far less than when it is enabled.
TEST_F(MainWindowLooks, DisabledRibbonButtonsFadeUnderADarkSkin)
{
    auto window = Open();
    TZMSkinManager &skins = TZMSkinManager::Instance();
    const QString previous = skins.CurrentSkinName();
    skins.SetCurrentSkin(QStringLiteral("Dark"));
    QToolButton *button = nullptr;
    TZMRibbon *ribbon = window->RibbonMenus()->Ribbon();
    for (QToolButton *b : ribbon->TabToolBar(1)->findChildren<QToolButton *>())
        if (b->isVisible() && b->defaultAction() && b->defaultAction()->isEnabled() && !b->icon().isNull()
            && b->toolButtonStyle() == Qt::ToolButtonTextUnderIcon) {
            button = b;
            break;
        }
    ASSERT_NE(button, nullptr);
    // The ribbon is laid out after the window shows: the icon must fit the button first.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return button->width() >= button->iconSize().width() && button->height() >= button->iconSize().height() + 3;
    }, 5000)) << button->width() << "x" << button->height();
    const QRect icon(QPoint((button->width() - button->iconSize().width()) / 2, 3), button->iconSize());
    const double enabled = Contrast(button->grab().toImage(), icon);
    button->defaultAction()->setEnabled(false);
    const double disabled = Contrast(button->grab().toImage(), icon);
    button->defaultAction()->setEnabled(true);
    skins.SetCurrentSkin(previous);
    EXPECT_GT(enabled, 0.0);
    EXPECT_LT(disabled, enabled * 0.6) << "enabled " << enabled << ", disabled " << disabled;
}

// In an archive shown as thumbnails, ".." has its picture like any item.
TEST_F(MainWindowLooks, TheArchivesUpFolderHasAPictureAmongThumbnails)
{
    const QString zip = FRight + "pack.zip";
    ASSERT_TRUE(PackZip(zip, "inside.txt", "packed"));
    auto window = Open();
    TFrame2 *right = window->Frame22();
    right->ChangePath(zip);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !right->IsRefreshing() && right->Controler()->ModelInUse()->Count() == 2; }, 10000));
    right->Views()->CurrentListView()->setFocus();
    // The commands follow the focus once the window has seen it: calls queued behind the window's own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->FrmLVFocused() == right; }, 5000));
    QCoreApplication::sendPostedEvents();
    window->Action(TActionId::Thumbs)->trigger();
    ASSERT_EQ(right->ViewMode(), vmThumbs);
    // The picture's part of the cell, above the caption, once it is painted.
    const auto upHasPicture = [&] {
        const QRect cell = right->Views()->GetDisplayRect(0);
        if (!cell.isValid())
            return false;
        const QImage shot = right->Views()->CurrentListView()->viewport()->grab().toImage();
        const QImage part = shot.copy(cell.left() + 4, cell.top() + 4, cell.width() - 8, cell.height() * 2 / 3 - 4);
        return Contrast(part, part.rect()) > 4.0;
    };
    EXPECT_TRUE(QTest::qWaitFor(upHasPicture, 5000)) << "an empty cell above \"..\"";
}

// The default layout's Size column shows a size of hundreds of megabytes whole.
TEST_F(MainWindowLooks, TheSizeColumnHoldsHundredsOfMegabytes)
{
    QFile big(FLeft + "big.bin");
    ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(209715200)); // sparse: no disk used
    big.close();
    auto window = Open();
    TFrame2 *left = window->Frame21();
    ASSERT_EQ(left->ViewMode(), vmReport);
    auto *tree = qobject_cast<QTreeView *>(left->Views()->CurrentListView());
    ASSERT_NE(tree, nullptr);
    const QString shown = QLocale().toString(209715200);
    int column = -1;
    for (int c = 0; c < tree->model()->columnCount(); ++c)
        if (tree->model()->headerData(c, Qt::Horizontal).toString() == ZMText("ZMListColSize"))
            column = c;
    ASSERT_GE(column, 0);
    const int needed = tree->fontMetrics().horizontalAdvance(shown) + 2 * tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 6;
    EXPECT_GE(tree->columnWidth(column), needed) << qPrintable(shown);
}
