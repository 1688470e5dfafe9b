/*
 * Selects skins on the shared skin manager and checks where their colours arrive: in colour
 * lookup, the application palette, a tree of widgets and tooltips. Skins come either under a name
 * already known to the manager or from small .skn files the tests write first. The manager and the
 * ZMSettings values outlive a test, so the tests that change them hold a SkinGuard. The pixel
 * scaling table is shared in the same way, and its test puts the old DPI back by hand.
 */
#include "UtilsUI/uDarkStyle.h"
#include "Utils/uSettings.h"
#include "Utils/uSettingsFiles.h"

#include <QApplication>
#include <QFrame>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>
#include <zmTestEnv.h>

namespace {
// Puts the skin settings back in its destructor, so that a test left early by a failed ASSERT does
// not pass its skin on to the next one. It sets fixed values, not those found at the start, and
// skins added from files stay registered.
struct SkinGuard
{
    ~SkinGuard()
    {
        ZMSettings::ImmersiveSkin = true;
        ZMSettings::UserColor = true;
        ZMSettings::ColorBackground = clWindow;
        TZMSkinManager::Instance().SetCurrentSkin(QStringLiteral("Default"));
    }
};
} // namespace

TEST(Skins, ColourLookupFollowsSkinImmersiveAndUserChoices)
{
    SkinGuard guard;
    auto &sm = TZMSkinManager::Instance();
    const QColor user(0x12, 0x34, 0x56);
    ZMSettings::ColorBackground = RGBColorWord(0x12, 0x34, 0x56);
    // Taken before a skin is selected, as the reference for the lookups below that must fall back
    // to the system colour.
    const QColor sysBase = sm.SystemPalette().color(QPalette::Base);

    sm.SetCurrentSkin(QStringLiteral("Dark"));
    // The lowest byte is red: 0x00363535 gives red 0x35, green 0x35, blue 0x36.
    EXPECT_EQ(GetSkinColor(skBackground), QColor(0x35, 0x35, 0x36)) << "0x00363535 in BGR";
    EXPECT_EQ(GetSkinColor(skCompressed), QColor(0x30, 0x99, 0xCA));
    EXPECT_TRUE(IsDarkSkin());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0x27, 0x27, 0x28));

    // Dark stays the current skin from here on; only the settings change, so the differing results
    // come from the lookup itself.
    ZMSettings::ImmersiveSkin = false;
    EXPECT_EQ(GetSkinColor(skBackground), user);
    EXPECT_EQ(GetSkinColor(skBackground, true), QColor(0x35, 0x35, 0x36)) << "forced skin";
    EXPECT_FALSE(GetSkinColor(skHotText).isValid()) << "no user colour for hot text";
    // With the skin and the user colour both off, the base colour of the system palette is next in
    // line.
    ZMSettings::UserColor = false;
    EXPECT_EQ(GetSkinColor(skBackground), sysBase);
    EXPECT_EQ(GetSkinColor(skCompressed), QColor(0, 0, 0xFF));

    ZMSettings::ImmersiveSkin = true;
    sm.SetCurrentSkin(QStringLiteral("Default"));
    EXPECT_EQ(GetSkinColor(skBackground), sysBase) << "the Default skin gives no colours";
    sm.SetCurrentSkin(QStringLiteral("no such skin"));
    EXPECT_EQ(sm.CurrentSkinName(), QStringLiteral("Default"));
    EXPECT_FALSE(IsDarkSkin());
}

TEST(Skins, AddSkinFromFile)
{
    SkinGuard guard;
    auto &sm = TZMSkinManager::Instance();
    const QString folder = ZMTest::NewTempFolder(QStringLiteral("skins"));
    ZMTest::WriteFile(folder + QStringLiteral("ocean.skn"),
                      "[Skin]\nName=Ocean\nBase=Dark\n[Colors]\nBackground=#102030\nWindow=#000010\nText=bogus\n");
    // Has no [Skin] section and so no name to register it under; it must be refused.
    ZMTest::WriteFile(folder + QStringLiteral("broken.skn"), "[Colors]\nText=#ffffff\n");
    EXPECT_TRUE(sm.AddSkinFromFile(folder + QStringLiteral("ocean.skn")));
    EXPECT_FALSE(sm.AddSkinFromFile(folder + QStringLiteral("broken.skn")));
    EXPECT_FALSE(sm.AddSkinFromFile(folder + QStringLiteral("missing.skn")));
    // The file says "Ocean"; asking for "ocean" shows that case does not matter in the lookup.
    ASSERT_TRUE(sm.HasSkin(QStringLiteral("ocean")));

    QSignalSpy changed(&sm, &TZMSkinManager::SkinChanged);
    sm.SetCurrentSkin(QStringLiteral("Ocean"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(IsDarkSkin()) << "inherits Dark";
    EXPECT_EQ(GetSkinColor(skBackground), QColor(0x10, 0x20, 0x30));
    // Base=Dark makes the skin a dark one, yet the text colour expected here is the system's.
    EXPECT_EQ(GetSkinColor(skText), sm.SystemPalette().color(QPalette::WindowText))
        << "an unreadable colour is none: the fallback colour is used";
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0, 0, 0x10));
}

TEST(Skins, ControlTreeTakesListAndPanelColours)
{
    SkinGuard guard;
    auto &sm = TZMSkinManager::Instance();
    QWidget form;
    form.setObjectName(QStringLiteral("frmTest"));
    auto *list = new QListWidget(&form);
    auto *plain = new QFrame(&form);
    plain->setObjectName(QStringLiteral("pnlPlain"));
    plain->setAutoFillBackground(true);
    auto *own = new QFrame(&form);
    own->setObjectName(QStringLiteral("pnlOwn"));
    own->setAutoFillBackground(true);
    // The colour must be in the palette before the first pass over the tree, since that is what
    // marks it as the panel's own.
    QPalette p = own->palette();
    p.setColor(QPalette::Window, Qt::magenta);
    own->setPalette(p);

    sm.SetCurrentSkin(QStringLiteral("Dark"));
    ApplySkinToControlTree(&form);
    EXPECT_EQ(list->palette().color(QPalette::Base), GetSkinColor(skBackground));
    EXPECT_EQ(plain->palette().color(QPalette::Window), GetSkinColor(skPanel, true));
    EXPECT_EQ(own->palette().color(QPalette::Window), QColor(Qt::magenta)) << "a panel's own colour stays";
    EXPECT_TRUE(RecoloredPanels().contains(QStringLiteral("frmTest.pnlPlain")));

    // By now pnlPlain carries a Window colour from the first pass, just as pnlOwn did from the
    // start; it must still not be taken for the panel's own.
    sm.SetCurrentSkin(QStringLiteral("Eos"));
    ApplySkinToControlTree(&form);
    EXPECT_EQ(plain->palette().color(QPalette::Window), GetSkinColor(skPanel, true)) << "a recoloured panel follows";
    EXPECT_EQ(list->palette().color(QPalette::Base), GetSkinColor(skBackground));
}

// A tooltip shows in the skin's colours, in a frame of its rule colour, each
// skin in turn (a skin chosen later recolours the tooltips shown after it).
TEST(Skins, TooltipsTakeTheSkinsColoursAndFrame)
{
    SkinGuard guard;
    auto &sm = TZMSkinManager::Instance();
    QWidget owner;
    owner.resize(200, 100);
    owner.show();
    for (const char *name : {"Dark", "Default", "Eos"}) {
        sm.SetCurrentSkin(QString::fromLatin1(name));
        const TZMSkin &skin = sm.CurrentSkin();
        const QPalette expected = skin.Palette();
        QToolTip::showText(owner.mapToGlobal(QPoint(10, 10)), QStringLiteral("HHHH HHHH"), &owner);
        QWidget *tip = nullptr;
        // Qt gives its tooltip label this object name. The wait runs the event loop, so the
        // tooltip can appear in the meantime.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (widget->objectName() == QLatin1String("qtooltip_label") && widget->isVisible())
                    tip = widget;
            return tip != nullptr;
        }, 5000)) << name;
        EXPECT_EQ(tip->palette().color(QPalette::ToolTipText), expected.color(QPalette::ToolTipText)) << name;
        const QImage picture = tip->grab().toImage();
        const QColor frame = skin.Separator.isValid() ? skin.Separator : expected.color(QPalette::ToolTipText);
        EXPECT_EQ(picture.pixelColor(0, 0), frame) << name;
        EXPECT_EQ(picture.pixelColor(picture.width() - 1, picture.height() - 1), frame) << name;
        // One pixel in from the bottom left corner the background must already show, so the frame
        // is one pixel wide.
        EXPECT_EQ(picture.pixelColor(1, picture.height() - 2), expected.color(QPalette::ToolTipBase)) << name;
        QToolTip::hideText();
    }
}

TEST(Skins, ScaledPxTable)
{
    const int before = ScreenDpi();
    InitScaledPx(144);
    // The results fit rounding odd sizes up to even before scaling by DPI / 96: 1 becomes 2 and
    // then 3, 9 becomes 10 and then 15, and at 96 DPI 99 becomes 100.
    EXPECT_EQ(ScaledPx(1), 3);
    EXPECT_EQ(ScaledPx(9), 15);
    InitScaledPx(96);
    EXPECT_EQ(ScaledPx(99), 100);
    InitScaledPx(before);
    EXPECT_FALSE(CaptionGlyphs().Close.isNull());
}

TEST(Skins, StartupRegistersSkinFilesAndSelectsTheLastTheme)
{
    SkinGuard guard;
    InitSettingsPaths();
    ZMTest::WriteFile(DataFolder + QStringLiteral("Skins/Sand.skn"), "[Skin]\nName=Sand\n[Colors]\nBackground=#eeddaa\n");
    // Both the file and the theme name must be in place before InitSkins, which registers the one
    // and selects the other.
    ZMSettings::LastTheme = QStringLiteral("Sand");
    InitSkins();
    EXPECT_EQ(TZMSkinManager::Instance().CurrentSkinName(), QStringLiteral("Sand"));
    EXPECT_EQ(GetSkinColor(skBackground), QColor(0xEE, 0xDD, 0xAA));
}
