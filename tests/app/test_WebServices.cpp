// The web site's services of the main window against a small HTTP server on
// 127.0.0.1: the update check (when it is due, postponing, no update, a
// newer version, failures) and the news beside Help (seven posts at most,
// ampersands and non-ASCII titles, bad XML, links that are not web links).
// The rules of both files as tables of cases. The splash and the about box:
// their product texts, the credits page and where its links may lead.
#include "zmLoopbackHttp.h"
#include "zmMainWindowFixture.h"
#include "zmTestEnv.h"

#include "Utils/uSettings.h"
#include "Utils/uSettingsFiles.h"
#include "Utils/uWebAddresses.h"
#include "UtilsUI/uSkins.h"
#include "UtilsUI/uTaskDialog.h"
#include "app/frmAbout.h"
#include "app/frmAutoUpdate.h"
#include "app/frmMainGui.h"
#include "app/frmRibbon.h"
#include "app/uAutoUpdate.h"
#include "app/uRSSFeed.h"
#include "lang/uLang.h"
#include "platform/TZMIniFile.h"
#include "platform/clsCEVersionInfo.h"

#include <QAction>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QTextBrowser>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// ------------------------------------------------------------ the rules

TEST(UpdateInfo, MetaLinesGiveTheirTags)
{
    const QByteArray file = "<HTML><HEAD>\n"
                            "<META NAME=\"mxProduct\" CONTENT=\"Zelmarosh\">\r\n"
                            "<meta name='mxVersion' content='3.10.2'>\n"
                            "<META NAME=mxDownload CONTENT=\"https://example.org/a b.tar\">\n"
                            "<META NAME=\"mxNoContent\">\n"
                            "<META CONTENT=\"no name\">\n"
                            "<META NAME=\"mxClientSideName\" CONTENT=\"\">\n"
                            "</HEAD></HTML>\n";
    const QHash<QString, QString> tags = ParseUpdateInfo(file);
    EXPECT_EQ(tags.value("mxProduct"), "Zelmarosh");
    EXPECT_EQ(tags.value("mxVersion"), "3.10.2");
    EXPECT_EQ(tags.value("mxDownload"), "https://example.org/a b.tar");
    EXPECT_TRUE(tags.contains("mxClientSideName"));
    EXPECT_FALSE(tags.contains("mxNoContent"));
    EXPECT_EQ(tags.size(), 4);
}

TEST(UpdateInfo, VersionsCompareAsDottedNumbers)
{
    const struct
    {
        const char *A, *B;
        std::optional<int> Order;
    } cases[] = {
        {"1.9", "1.10", -1},    {"1.10", "1.9", 1},  {"2.0", "2", 0},     {"2.0.0.1", "2", 1},
        {"0.1.0", "0.1.0", 0},  {" 1.2 ", "1.2", 0}, {"1.2a", "1.2", {}}, {"", "1.0", {}},
        {"1..2", "1.2", {}},    {"1.-2", "1.2", {}}, {"1.+2", "1.2", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CompareDottedVersions(c.A, c.B), c.Order) << c.A << " vs " << c.B;
}

TEST(UpdateInfo, AutomaticChecksFollowTheFrequencyAndThePostponement)
{
    const QDateTime now(QDate(2026, 3, 15), QTime(12, 0));
    const QDateTime longAgo = now.addDays(-60);
    const struct
    {
        const char *Name;
        int Frequency;
        QDateTime LastChecked, DontAskBefore;
        bool Due;
    } cases[] = {
        {"daily, 23 h ago", 0, now.addSecs(-23 * 3600), longAgo, false},
        {"daily, a day ago", 0, now.addDays(-1), longAgo, true},
        {"weekly, six days ago", 1, now.addDays(-6), longAgo, false},
        {"weekly, seven days ago", 1, now.addDays(-7), longAgo, true},
        {"monthly, 27 days ago", 2, now.addDays(-27), longAgo, false},
        {"monthly, a calendar month ago", 2, QDateTime(QDate(2026, 2, 15), QTime(12, 0)), longAgo, true},
        {"never", 3, longAgo, longAgo, false},
        {"postponed a week, daily", 0, now.addDays(-2), now.addDays(5), false},
        {"postponement over", 0, now.addDays(-9), now.addSecs(-1), true},
        {"last check in the future", 0, now.addDays(1), longAgo, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AutomaticCheckDue(now, c.LastChecked, c.DontAskBefore, c.Frequency), c.Due) << c.Name;
}

TEST(RSSFeed, ItemsOfTheFirstChannelOnly)
{
    const QByteArray feed = R"(<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0"><channel><title>News</title>
  <item><title>One &amp; two</title><link>https://example.org/1</link><pubDate>Mon, 02 Mar 2026</pubDate></item>
  <item><link>https://example.org/2</link><extra><title>not this</title></extra></item>
  <items><title>not an item</title></items>
</channel><channel><item><title>second channel</title></item></channel></rss>)";
    TRSSFeedRec entries;
    ASSERT_TRUE(ParseRSSFeed(feed, entries));
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].Title, "One & two");
    EXPECT_EQ(entries[0].Link, "https://example.org/1");
    EXPECT_EQ(entries[0].PubDate, "Mon, 02 Mar 2026");
    EXPECT_EQ(entries[1].Title, "");
    EXPECT_EQ(entries[1].Link, "https://example.org/2");
}

TEST(RSSFeed, RefusesBrokenXmlAndDocumentTypes)
{
    const char *const refused[] = {
        "<rss><channel><item><title>open</channel></rss>",
        "<rss><channel><item><title>a &nbsp; b</title></item></channel></rss>",
        "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY e \"expanded\">]><rss><channel><item><title>&e;</title>"
        "</item></channel></rss>",
        "<!DOCTYPE rss SYSTEM \"file:///etc/passwd\"><rss><channel/></rss>",
        "not xml at all",
    };
    for (const char *text : refused) {
        TRSSFeedRec entries{{"kept", "", ""}};
        EXPECT_FALSE(ParseRSSFeed(text, entries)) << text;
        EXPECT_EQ(entries.size(), 1) << "nothing published: " << text;
    }
}

TEST(WebAddresses, OnlySecureOrLoopbackAddressesAreFetchedAndOnlyWebLinksOpened)
{
    const struct
    {
        const char *Url;
        bool Fetchable, WebLink;
    } cases[] = {
        {"https://zelmarosh.org/feed/", true, true},   {"http://zelmarosh.org/feed/", false, true},
        {"http://127.0.0.1:8080/feed/", true, true},   {"http://localhost:8080/", false, true},
        {"file:///etc/passwd", false, false},          {"javascript:alert(1)", false, false},
        {"ftp://example.org/x", false, false},         {"https:///nohost", false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(IsFetchableAddress(QUrl(c.Url)), c.Fetchable) << c.Url;
        EXPECT_EQ(IsWebLink(QUrl(c.Url)), c.WebLink) << c.Url;
    }
}

TEST(WebAddresses, OnlyALoopbackBaseReplacesTheBuiltOne)
{
    const QByteArray saved = qgetenv("ZM_WEB_BASE");
    qputenv("ZM_WEB_BASE", "http://127.0.0.1:4242/site");
    EXPECT_EQ(WebAddress(waNewsFeed), "http://127.0.0.1:4242/site/feed/");
    // Look-alikes that start with the loopback address but name another host.
    for (const char *foreign : {"https://evil.example/", "http://localhost:4242/", "file:///tmp/",
                                "http://127.0.0.1@evil.example/", "http://127.0.0.1:4242@evil.example/",
                                "http://127.0.0.1.evil.example/", "http://127.0.0.1\\@evil.example/",
                                "http://127.0.0.1%2F@evil.example/", "http:127.0.0.1/"}) {
        qputenv("ZM_WEB_BASE", foreign);
        EXPECT_TRUE(WebAddress(waNewsFeed).startsWith("https://")) << foreign;
        EXPECT_FALSE(WebAddress(waNewsFeed).contains("evil")) << foreign;
    }
    qputenv("ZM_WEB_BASE", saved);
}

// ------------------------------------------------- against a local server

// Records what the program asks the desktop to open.
class TOpenedUrls : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> Urls;
public slots:
    void Open(const QUrl &url) { Urls << url; }
};

QString InfoFile(const QString &version)
{
    return QStringLiteral("<html><head>\n<META NAME=\"mxProduct\" CONTENT=\"Zelmarosh\">\n"
                          "<META NAME=\"mxVersion\" CONTENT=\"%1\">\n</head></html>\n")
        .arg(version);
}

QByteArray Feed(int items, const QString &firstTitle = QStringLiteral("Post 1"), const QString &firstLink = {})
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel>");
    for (int i = 1; i <= items; ++i) {
        const QString title = i == 1 ? firstTitle : QStringLiteral("Post %1").arg(i);
        const QString link = i == 1 && !firstLink.isEmpty() ? firstLink : QStringLiteral("https://example.org/post/%1").arg(i);
        xml += QStringLiteral("<item><title>%1</title><link>%2</link><pubDate>day %3</pubDate></item>")
                   .arg(title.toHtmlEscaped(), link.toHtmlEscaped())
                   .arg(i);
    }
    return (xml + QStringLiteral("</channel></rss>")).toUtf8();
}

class WebServices : public TMainWindowFixture
{
protected:
    void SetUp() override
    {
        TMainWindowFixture::SetUp();
        FSavedBase = qgetenv("ZM_WEB_BASE");
        qputenv("ZM_WEB_BASE", Server.Host().toString().toUtf8() + "/");
        Server.Answer = [this](const TZMLoopbackHttp::TRequest &request) -> TZMLoopbackHttp::TAnswer {
            if (request.Path == "/version.htm")
                return Info;
            if (request.Path == "/feed/")
                return News;
            return {404, "no"};
        };
        for (const char *scheme : {"http", "https", "file", "ftp"})
            QDesktopServices::setUrlHandler(scheme, &Opened, "Open");
        FBoxCloser.callOnTimeout([this] {
            if (auto *box = qobject_cast<TZMTaskDialogForm *>(QApplication::activeModalWidget())) {
                for (QLabel *label : box->findChildren<QLabel *>())
                    BoxTexts << label->text();
                box->done(mrOk);
            }
        });
        FBoxCloser.start(20);
    }
    void TearDown() override
    {
        Window.reset();
        for (const char *scheme : {"http", "https", "file", "ftp"})
            QDesktopServices::unsetUrlHandler(scheme);
        qputenv("ZM_WEB_BASE", FSavedBase);
    }
    QStringList Paths() const
    {
        QStringList paths;
        for (const auto &request : Server.Requests)
            paths << QString::fromLatin1(request.Path);
        return paths;
    }
    // The check is over: its dates are written and the busy flag is clear.
    bool WaitForCheckEnd()
    {
        return QTest::qWaitFor([] { return !TUpdateCheck::Busy(); }, 10000);
    }
    QDateTime SavedDate(const char *key)
    {
        const auto ini = OpenIniWithRetry(SettingsFilePath);
        return ini ? ini->ReadDateTime("AutoUpdate", key, QDateTime()) : QDateTime();
    }

    TZMLoopbackHttp Server;
    TZMLoopbackHttp::TAnswer Info{200, InfoFile("0.0.1").toUtf8()};
    TZMLoopbackHttp::TAnswer News{200, Feed(3)};
    TOpenedUrls Opened;
    QStringList BoxTexts;
    QTimer FBoxCloser;
    std::unique_ptr<TfrmMainGui> Window;
    QByteArray FSavedBase;
};

QString CurrentVersion() { return TCEVersionInfo(QCoreApplication::applicationFilePath()).ProductVersion; }

TEST_F(WebServices, ManualCheckWithoutNewerVersionSaysSoAndWritesTheDate)
{
    Info = {200, InfoFile(CurrentVersion()).toUtf8()};
    Window = NewActiveWindow({});
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    Window->CheckForUpdates(true);
    Window->CheckForUpdates(true); // a second click while the first runs does nothing
    ASSERT_TRUE(WaitForCheckEnd());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !BoxTexts.isEmpty(); }, 5000));
    EXPECT_TRUE(BoxTexts.contains(ZMText("ZMWebSiteNoUpdate"))) << BoxTexts.join('|').toStdString();
    EXPECT_EQ(Paths(), QStringList{"/version.htm"});
    EXPECT_GE(SavedDate("LastChecked"), before);
    EXPECT_EQ(Window->UpdateCheckService()->Dialog(), nullptr);
}

TEST_F(WebServices, NewerVersionOffersTheDownloadPageAndPostponesAWeek)
{
    const QString newer = CurrentVersion() + ".1";
    Info = {200, InfoFile(newer).toUtf8()};
    Window = NewActiveWindow({});
    Window->CheckForUpdates(true);
    TfrmAutoUpdate *dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        dialog = Window->UpdateCheckService() ? Window->UpdateCheckService()->Dialog() : nullptr;
        return dialog && dialog->isVisible();
    }, 10000));
    EXPECT_EQ(dialog->findChild<QLabel *>("lblVersionFrom")->text(), CurrentVersion());
    EXPECT_EQ(dialog->findChild<QLabel *>("lblVersionTo")->text(), newer);
    EXPECT_TRUE(dialog->findChild<QPushButton *>("btnOK")->toolTip().contains(WebAddress(waDownload)));
    EXPECT_TRUE(TUpdateCheck::Busy()); // until the dialog closes

    // Postponed a week: even a daily frequency leaves the automatic check off.
    const QDateTime clicked = QDateTime::currentDateTime();
    dialog->findChild<QAction *>("itAUNextWeek")->trigger();
    ASSERT_TRUE(WaitForCheckEnd());
    EXPECT_FALSE(dialog->isVisible());
    const QDateTime until = SavedDate("DontAskBefore");
    EXPECT_GE(until, clicked.addDays(7).addSecs(-2));
    EXPECT_LE(until, clicked.addDays(7).addSecs(60));
    EXPECT_TRUE(Opened.Urls.isEmpty()) << "nothing is downloaded or opened";

    ZMSettings::Frequency = 0;
    ZMSettings::LastChecked = QDateTime::currentDateTime().addDays(-3);
    Window->CheckForUpdates(false);
    QTest::qWait(200);
    EXPECT_EQ(Paths().size(), 1);

    // OK only closes the dialog.
    Window->CheckForUpdates(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }, 10000));
    dialog->findChild<QPushButton *>("btnOK")->click();
    ASSERT_TRUE(WaitForCheckEnd());
    EXPECT_TRUE(Opened.Urls.isEmpty());
}

TEST_F(WebServices, AutomaticCheckRunsOnlyWhenDueAndFailsSilently)
{
    Window = NewActiveWindow({});
    ZMSettings::Frequency = 1;
    ZMSettings::DontAskBefore = QDateTime::currentDateTime().addDays(-60);
    ZMSettings::LastChecked = QDateTime::currentDateTime().addDays(-6);
    Window->CheckForUpdates(false);
    QTest::qWait(200);
    EXPECT_TRUE(Server.Requests.isEmpty());

    // A week ago: checked, and a broken answer says nothing to the user.
    Info = {500, "down"};
    ZMSettings::LastChecked = QDateTime::currentDateTime().addDays(-7).addSecs(-10);
    Window->CheckForUpdates(false);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Server.Requests.isEmpty(); }, 5000));
    ASSERT_TRUE(WaitForCheckEnd());
    QTest::qWait(100);
    EXPECT_TRUE(BoxTexts.isEmpty()) << BoxTexts.join('|').toStdString();
    EXPECT_GT(ZMSettings::LastChecked, QDateTime::currentDateTime().addSecs(-30));

    // Asked for, the same failure is reported; so is an unreadable file.
    for (const TZMLoopbackHttp::TAnswer &answer : {TZMLoopbackHttp::TAnswer{500, "down"},
                                                   TZMLoopbackHttp::TAnswer{200, "<html>no version</html>"}}) {
        BoxTexts.clear();
        Info = answer;
        Window->CheckForUpdates(true);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !BoxTexts.isEmpty(); }, 5000));
        const QString prefix = ZMText("ZMWebSiteCheckFailed").section("%1", 0, 0);
        EXPECT_TRUE(BoxTexts.filter(prefix).size() == 1) << BoxTexts.join('|').toStdString();
        ASSERT_TRUE(WaitForCheckEnd());
    }
}

TEST_F(WebServices, NewsShowsSevenPostsAndVisitWebsite)
{
    News = {200, Feed(10, "Tom & Jerry")};
    ZMSettings::Frequency = 3; // no update check in this test
    Window = NewActiveWindow({});
    TfrmRibbonMenus *menus = Window->RibbonMenus();
    EXPECT_FALSE(menus->Ribbon()->NewsButton()->isVisibleTo(Window.get()));
    Window->StartWebServices();
    ASSERT_TRUE(QTest::qWaitFor([menus] { return menus->NewsShown(); }, 10000));
    EXPECT_EQ(Paths(), QStringList{"/feed/"});

    QToolButton *button = menus->Ribbon()->NewsButton();
    EXPECT_TRUE(button->isVisibleTo(Window.get()));
    EXPECT_EQ(button->text(), "Tom && Jerry"); // shown as "Tom & Jerry", no accelerator
    EXPECT_EQ(button->toolTip(), "Tom & Jerry\nday 1\nhttps://example.org/post/1");
    EXPECT_EQ(menus->ClassicNewsButton()->text(), button->text());
    EXPECT_EQ(menus->ClassicNewsButton()->menu(), button->menu());
    QStringList captions;
    for (QAction *item : button->menu()->actions())
        captions << (item->isSeparator() ? QStringLiteral("-") : item->text());
    EXPECT_EQ(captions, QStringList({"Tom && Jerry", "Post 2", "Post 3", "Post 4", "Post 5", "Post 6", "Post 7", "-",
                                     ZMText("MenuHelpWebSite")}));

    button->menu()->actions().at(2)->trigger();
    button->click(); // the button itself: the newest post
    button->menu()->actions().last()->trigger();
    EXPECT_EQ(Opened.Urls, QList<QUrl>({QUrl("https://example.org/post/3"), QUrl("https://example.org/post/1"),
                                        QUrl(WebAddress(waSite))}));

    // Turned off in the options: hidden at once; on again: shown without a new download.
    ZMSettings::GetNewsRSS = false;
    Window->RefreshNewsMenu();
    EXPECT_FALSE(button->isVisibleTo(Window.get()));
    EXPECT_FALSE(menus->Ribbon()->LastPostsLabel()->isVisibleTo(Window.get()));
    EXPECT_FALSE(menus->ClassicNewsButton()->isVisibleTo(menus->MainMenu()));
    ZMSettings::GetNewsRSS = true;
    Window->RefreshNewsMenu();
    EXPECT_TRUE(button->isVisibleTo(Window.get()));
    EXPECT_EQ(Paths().size(), 1);
}

TEST_F(WebServices, NonAsciiTitlesStayWholeAndOnlyWebLinksOpen)
{
    const QString title = QStringLiteral("Überall: 日本語 – ça marche");
    News = {200, Feed(2, title, "file:///etc/passwd")};
    ZMSettings::Frequency = 3;
    Window = NewActiveWindow({});
    Window->StartWebServices();
    TfrmRibbonMenus *menus = Window->RibbonMenus();
    ASSERT_TRUE(QTest::qWaitFor([menus] { return menus->NewsShown(); }, 10000));
    QToolButton *button = menus->Ribbon()->NewsButton();
    EXPECT_EQ(button->text(), title);
    EXPECT_TRUE(button->toolTip().startsWith(title + "\n"));
    EXPECT_EQ(button->menu()->actions().first()->text(), title);

    button->menu()->actions().first()->trigger();
    button->click();
    button->menu()->actions().at(1)->trigger();
    EXPECT_EQ(Opened.Urls, QList<QUrl>{QUrl("https://example.org/post/2")}) << "the file: link is refused";
}

TEST_F(WebServices, BrokenOrEmptyFeedsKeepTheNewsHidden)
{
    ZMSettings::Frequency = 3;
    const TZMLoopbackHttp::TAnswer feeds[] = {
        {200, "<rss><channel><item><title>cut"},
        {200, "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>none</title></channel></rss>"},
        {404, "gone"},
    };
    for (const auto &feed : feeds) {
        News = feed;
        Server.Requests.clear();
        Window = NewActiveWindow({});
        Window->StartWebServices();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !Server.Requests.isEmpty(); }, 5000)) << feed.second.constData();
        QTest::qWait(200);
        TfrmRibbonMenus *menus = Window->RibbonMenus();
        EXPECT_FALSE(menus->NewsShown()) << feed.second.constData();
        EXPECT_FALSE(menus->Ribbon()->NewsButton()->isVisibleTo(Window.get())) << feed.second.constData();
        EXPECT_FALSE(menus->Ribbon()->LastPostsLabel()->isVisibleTo(Window.get())) << feed.second.constData();
        Window.reset();
    }
}

// ------------------------------------------------- splash and about box

TEST(ProductTexts, TagLineFollowsTheProductPrefix)
{
    const struct
    {
        const char *Description, *TagLine;
    } cases[] = {
        {"Zelmarosh - Dual-pane file manager", "Dual-pane file manager"},
        {"Zelmarosh x64 - Two panes", "Two panes"},
        {"Zelmarosh", "Zelmarosh"},
        {"Another - thing", "Another - thing"},
        {"zelmarosh - lower case", "zelmarosh - lower case"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TagLineOf(c.Description), c.TagLine) << c.Description;
}

class AboutBox : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char *scheme : {"http", "https", "file", "ftp"})
            QDesktopServices::setUrlHandler(scheme, &Opened, "Open");
        FSavedExeFolder = ExeFolder;
        FSavedShippedFolder = ShippedDataFolder;
        ExeFolder = ShippedDataFolder = ZMTest::NewTempFolder("exe");
    }
    void TearDown() override
    {
        for (const char *scheme : {"http", "https", "file", "ftp"})
            QDesktopServices::unsetUrlHandler(scheme);
        ExeFolder = FSavedExeFolder;
        ShippedDataFolder = FSavedShippedFolder;
        PortableMode = false;
        TZMSkinManager::Instance().SetCurrentSkin("Default");
    }
    static QString Text(QWidget *form, const char *label) { return form->findChild<QLabel *>(label)->text(); }

    TOpenedUrls Opened;
    QString FSavedExeFolder, FSavedShippedFolder;
};

TEST_F(AboutBox, ShowsTheBuildsProductTextsAndTheLibrariesUsed)
{
    const QString version = CurrentVersion();
    ASSERT_FALSE(version.isEmpty());
    TFrmAbout about;
    EXPECT_EQ(about.windowTitle(), ZMText("frmAboutCaption"));
    EXPECT_EQ(Text(&about, "lblAboutName"), "Zelmarosh");
    EXPECT_EQ(Text(&about, "lblAboutTagLine"), "Dual-pane file manager");
    EXPECT_TRUE(Text(&about, "lblAboutVersion").contains(version));
    EXPECT_EQ(about.findChild<QLabel *>("lblHome")->toolTip(), WebAddress(waSite));
    EXPECT_EQ(about.findChild<QLabel *>("lblLicense")->toolTip(), WebAddress(waLicense));
    const QString page = about.Credits()->toHtml();
    for (const char *library : {"Qt 6", "SQLite", "libarchive", "https://www.sqlite.org/"})
        EXPECT_TRUE(page.contains(library)) << library;

    TSplash splash;
    EXPECT_EQ(Text(&splash, "lblAboutName"), "Zelmarosh");
    EXPECT_EQ(Text(&splash, "lblAboutTagLine"), "Dual-pane file manager");
    EXPECT_EQ(Text(&splash, "lblAboutVersion"), ZMText("frmAboutVersion").arg(version));
    SetSplash(&splash);
    SplashStatus("frmSplashInitLists");
    SetSplash(nullptr);
    SplashStatus("frmSplashApplySettings"); // no splash: nothing happens
    EXPECT_EQ(splash.findChild<QLineEdit *>("Label2")->text(), ZMText("frmSplashInitLists"));

    PortableMode = true;
    TSplash portableSplash;
    EXPECT_EQ(Text(&portableSplash, "lblAboutName"), "Zelmarosh (Portable)");
    TFrmAbout portable;
    EXPECT_EQ(Text(&portable, "lblAboutName"), "Zelmarosh (" + ZMText("ZMPortable") + ")");
}

TEST_F(AboutBox, CreditsFileReplacesTheBuiltInPageAndItsLinksOpenOnlyOnTheWeb)
{
    ZMTest::WriteFile(ExeFolder + "credits.html",
                      "<html><body><p>Our own thanks</p><a href=\"https://example.org/thanks\">web</a>"
                      "<a href=\"file:///etc/passwd\">file</a><a href=\"javascript:alert(1)\">script</a></body></html>");
    TFrmAbout about;
    QTextBrowser *credits = about.Credits();
    const QString page = credits->toPlainText();
    EXPECT_TRUE(page.contains("Our own thanks"));
    EXPECT_FALSE(page.contains("SQLite"));
    for (const char *link : {"file:///etc/passwd", "javascript:alert(1)", "https://example.org/thanks"})
        emit credits->anchorClicked(QUrl(link));
    EXPECT_EQ(Opened.Urls, QList<QUrl>{QUrl("https://example.org/thanks")});
    EXPECT_EQ(credits->toPlainText(), page) << "the page stays";
    EXPECT_TRUE(credits->source().isEmpty());
}

// Without a skin of colours, the page takes the user's list colours.
TEST_F(AboutBox, CreditsTakeTheUsersListColours)
{
    const bool immersive = ZMSettings::ImmersiveSkin, user = ZMSettings::UserColor;
    const TColor background = ZMSettings::ColorBackground;
    ZMSettings::ImmersiveSkin = false;
    ZMSettings::UserColor = true;
    ZMSettings::ColorBackground = RGBColorWord(0x12, 0x34, 0x56);
    TFrmAbout about;
    about.show();
    const QColor shown = about.Credits()->palette().color(QPalette::Base);
    const QString sheet = about.Credits()->document()->defaultStyleSheet();
    ZMSettings::ImmersiveSkin = immersive;
    ZMSettings::UserColor = user;
    ZMSettings::ColorBackground = background;
    EXPECT_EQ(shown, QColor(0x12, 0x34, 0x56));
    EXPECT_TRUE(sheet.contains(QStringLiteral("#123456"))) << sheet.toStdString();
}

TEST_F(AboutBox, ReopenedAfterASkinChangeShowsTheNewColours)
{
    TFrmAbout about;
    about.show();
    const QColor before = about.Credits()->palette().color(QPalette::Base);
    about.hide();
    TZMSkinManager::Instance().SetCurrentSkin("Dark");
    const TZMSkin &dark = TZMSkinManager::Instance().CurrentSkin();
    ASSERT_TRUE(dark.Colors[skBackground].isValid());
    ASSERT_NE(dark.Colors[skBackground], before);
    about.show();
    EXPECT_EQ(about.Credits()->palette().color(QPalette::Base), dark.Colors[skBackground]);
    EXPECT_EQ(about.Credits()->palette().color(QPalette::Text), dark.Colors[skText]);
    EXPECT_TRUE(about.Credits()->document()->defaultStyleSheet().contains(dark.Colors[skBackground].name().toUpper()));

    // The links above the page are drawn in the new skin's link colour, not the old one.
    const QColor oldLink = TZMSkinManager::Instance().Skin("Default").Palette().color(QPalette::Link);
    const QColor newLink = dark.Palette().color(QPalette::Link);
    ASSERT_NE(oldLink, newLink);
    const QImage drawn = about.findChild<QLabel *>("lblLicense")->grab().toImage();
    int oldPixels = 0, newPixels = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor pixel = drawn.pixelColor(x, y);
            oldPixels += pixel == oldLink;
            newPixels += pixel == newLink;
        }
    EXPECT_EQ(oldPixels, 0);
    EXPECT_GT(newPixels, 0);
}

TEST_F(WebServices, HelpMenuOpensTheAboutBoxOnceAndChecksForUpdates)
{
    Info = {200, InfoFile(CurrentVersion()).toUtf8()};
    Window = NewActiveWindow({});
    QMenu *help = Window->RibbonMenus()->Ribbon()->HelpButton()->menu();
    help->findChild<QAction *>("itAbout")->trigger();
    TFrmAbout *about = Window->AboutBox();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    about->accept();
    help->findChild<QAction *>("itAbout")->trigger();
    EXPECT_EQ(Window->AboutBox(), about);
    about->accept();

    help->findChild<QAction *>("itCheckForUpdates")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !BoxTexts.isEmpty(); }, 5000));
    EXPECT_EQ(Paths(), QStringList{"/version.htm"});
}

} // namespace

#include "test_WebServices.moc"
