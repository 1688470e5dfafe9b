// The Thumb Flow: its renderer on its own thread (gliding, the "arrived"
// report, quad sizes, the picture budget, picking, the picture requests, a
// drawn frame) and the view docked in a real pane over a folder of pictures.
#include "zmDpiChild.h"
#include "zmListedRows.h"
#include "zmPaintSpy.h"
#include "frmLV/clsZMColumnHeader.h"
#include "frmLV/clsFrmLVControler.h"
#include "frmLV/frmFrame2.h"
#include "frmLV/frmLVAlterCoverFlow.h"
#include "frmLV/frmLVSyncsManager.h"
#include "frmLV/uFlyingCow.h"
#include "platform/IconRegistry.h"
#include "Utils/uSettings.h"
#include "Utils/uSettingsTable.h"
#include "Utils/uThreadRequests.h"
#include "Utils/uThumbnails.h"
#include "zmTestEnv.h"

#include <QAbstractItemView>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

QImage Solid(int w, int h, QColor color)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// A renderer with n items and a surface of the given size.
std::unique_ptr<TFlyingCow> NewRow(int n, QSize viewport = {400, 200})
{
    auto fc = std::make_unique<TFlyingCow>();
    fc->SetViewportSize(viewport);
    fc->BeginUpdate();
    for (int i = 0; i < n; ++i)
        fc->Add({QStringLiteral("item%1").arg(i), QStringLiteral("1"), QString()});
    fc->EndUpdate();
    return fc;
}

// Waits for a frame drawn from now on (it shows every change made before).
bool WaitForFrame(TFlyingCow &fc)
{
    const quint64 drawn = fc.FrameCount();
    return QTest::qWaitFor([&] { return fc.FrameCount() > drawn; }, 3000);
}

// The first point of the surface (scanned row by row) over the given item; (-1, -1) when none.
QPoint PointOver(TFlyingCow &fc, int index, QSize viewport)
{
    for (int y = 0; y < viewport.height(); y += 2)
        for (int x = 0; x < viewport.width(); x += 2) {
            fc.SetMousePos({x, y});
            if (fc.ItemUnderMouse() == index)
                return {x, y};
        }
    return {-1, -1};
}

} // namespace

TEST(FlyingCow, GlidesToTheCurrentItemAndReportsItsArrivalOnce)
{
    auto fc = NewRow(20);
    QSignalSpy arrived(fc.get(), &TFlyingCow::ItemArrived);
    ASSERT_TRUE(arrived.wait(2000)); // item 0 stands in the centre from the start
    EXPECT_EQ(arrived.takeFirst().at(0).toInt(), 0);

    fc->SetCurrentItem(10);
    EXPECT_NEAR(fc->ItemX(10), 20.0, 1.0) << "it glides, it does not jump";
    ASSERT_TRUE(arrived.wait(4000));
    EXPECT_EQ(arrived.takeFirst().at(0).toInt(), 10);
    EXPECT_LT(std::abs(fc->ItemX(10)), 0.1);
    EXPECT_NEAR(fc->ItemX(9), -2.0, 0.2);
    QTest::qWait(300);
    fc->SetCurrentItem(10); // the same item again: nothing new to report
    QTest::qWait(200);
    EXPECT_TRUE(arrived.isEmpty());
    fc->SetCurrentItem(12);
    ASSERT_TRUE(arrived.wait(4000));
    EXPECT_EQ(arrived.takeFirst().at(0).toInt(), 12);
}

TEST(FlyingCow, QuadSizeFollowsThePictureAgainstTheReferenceSize)
{
    auto fc = NewRow(1);
    const struct { int W, H; QSizeF Half; } cases[] = {
        {50, 30, {0.5, 0.3}}, {200, 100, {2.0, 1.0}}, {100, 100, {1.0, 1.0}}, {99, 20, {0.99, 0.2}}, {30, 300, {0.1, 1.0}}};
    for (const auto &c : cases) {
        ASSERT_TRUE(fc->SetPreview(0, Solid(c.W, c.H, Qt::red)));
        const QSizeF half = fc->QuadHalfSize(0);
        EXPECT_NEAR(half.width(), c.Half.width(), 1e-9) << c.W << "x" << c.H;
        EXPECT_NEAR(half.height(), c.Half.height(), 1e-9) << c.W << "x" << c.H;
    }
    // A picture without width or height is refused; the item keeps its picture.
    EXPECT_FALSE(fc->SetPreview(0, QImage()));
    EXPECT_FALSE(fc->SetPreview(0, QImage(0, 40, QImage::Format_RGB32)));
    EXPECT_FALSE(fc->SetPreview(1, Solid(10, 10, Qt::red))) << "no such item";
    EXPECT_NEAR(fc->QuadHalfSize(0).width(), 0.1, 1e-9);
}

TEST(FlyingCow, KeepsAtMost250PicturesDroppingThoseShownLongestAgo)
{
    auto fc = NewRow(300);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(fc->SetPreview(i, Solid(20, 20, Qt::green)));
    ASSERT_TRUE(WaitForFrame(*fc)); // items 0..2 are on screen, the rest far to the right
    for (int i = 3; i < 300; ++i)
        ASSERT_TRUE(fc->SetPreview(i, Solid(20, 20, Qt::green)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fc->PictureCount() == TFlyingCow::PictureBudget; }, 2000))
        << fc->PictureCount();
    for (int shown : {0, 1, 2})
        EXPECT_TRUE(fc->HasPicture(shown)) << shown;
    // The 50 dropped are among the first uploaded that the row never showed.
    QVector<int> dropped;
    for (int i = 0; i < 300; ++i)
        if (!fc->HasPicture(i))
            dropped << i;
    ASSERT_EQ(dropped.size(), 50);
    EXPECT_GE(dropped.first(), 3);
    EXPECT_LT(dropped.last(), 100);
    EXPECT_TRUE(fc->HasPicture(299)) << "the last one stays";
}

TEST(FlyingCow, ARemovedItemTakesItsPictureAlong)
{
    auto fc = NewRow(5);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(fc->SetPreview(i, Solid(20, 10 + i, Qt::green)));
    fc->Delete(2);
    EXPECT_EQ(fc->Count(), 4);
    EXPECT_EQ(fc->PictureCount(), 4);
    EXPECT_EQ(fc->getItem(2).Name, QStringLiteral("item3"));
    EXPECT_NEAR(fc->QuadHalfSize(2).height(), 0.13, 1e-9) << "the next item moved up with its picture";
    // Back in the row, the item has no picture until it is handed one again.
    fc->Insert(2, {QStringLiteral("item2"), QStringLiteral("0"), QString()});
    EXPECT_FALSE(fc->HasPicture(2));
    EXPECT_TRUE(fc->QuadHalfSize(2).isEmpty());
    fc->Clear();
    EXPECT_EQ(fc->Count(), 0);
    EXPECT_EQ(fc->PictureCount(), 0);
}

TEST(FlyingCow, PicksTheItemDrawnLastAndNothingOnTheBackground)
{
    const QSize viewport(400, 200);
    auto fc = NewRow(5, viewport);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(fc->SetPreview(i, Solid(100, 100, Qt::green)));
    fc->SetCurrentItem(2);
    QSignalSpy arrived(fc.get(), &TFlyingCow::ItemArrived);
    // The centre of the surface shows the current item, drawn over its neighbours.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        fc->SetMousePos({viewport.width() / 2, viewport.height() / 2});
        return std::abs(fc->ItemX(2)) < 0.01 && fc->ItemUnderMouse() == 2;
    }, 5000)) << fc->ItemUnderMouse();
    fc->SetMousePos({1, 1});
    EXPECT_EQ(fc->ItemUnderMouse(), -1);
    // Side items are picked where they show beside the current one.
    const QPoint left = PointOver(*fc, 1, viewport);
    ASSERT_NE(left, QPoint(-1, -1));
    EXPECT_LT(left.x(), viewport.width() / 2);
}

namespace {

// 21 items without pictures, the eleventh current, on a surface wider than
// the few nearest the centre.
std::unique_ptr<TFlyingCow> RowWithoutPicturesAroundTen()
{
    auto fc = std::make_unique<TFlyingCow>();
    fc->SetViewportSize({600, 200});
    fc->SetCurrentItem(10);
    fc->BeginUpdate();
    for (int i = 0; i < 21; ++i)
        fc->Add({QStringLiteral("item%1").arg(i), QStringLiteral("1"), QString()});
    fc->EndUpdate();
    return fc;
}

} // namespace

TEST(FlyingCow, AsksForMissingPicturesOneAtATimeFromTheCentreOutwards)
{
    auto fc = RowWithoutPicturesAroundTen();
    QVector<int> asked;
    bool inside = false, overlapped = false;
    QObject::connect(fc.get(), &TFlyingCow::PictureWanted, fc.get(), [&](int index) {
        overlapped = overlapped || inside;
        inside = true;
        asked << index;
        fc->SetPreview(index, Solid(40, 40, Qt::blue));
        inside = false;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.size() >= 5; }, 5000)) << asked.size();
    QTest::qWait(300);
    EXPECT_EQ(asked.first(), 10);
    EXPECT_TRUE(asked.at(1) == 9 || asked.at(1) == 11) << asked.at(1);
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(QSet<int>(asked.cbegin(), asked.cend()).size(), asked.size()) << "no item asked for twice";
    EXPECT_LT(asked.size(), 21) << "items far off screen are not asked for";
    EXPECT_FALSE(asked.contains(0));
}

// The surface is told to draw a frame again only when it differs from the
// last: a picture handed in again, or one where it does not show, changes
// nothing on the screen.
TEST(FlyingCow, AFrameLikeTheLastOneIsNotShownAgain)
{
    auto fc = NewRow(40);
    int shown = 0;
    QObject::connect(fc.get(), &TFlyingCow::FrameReady, fc.get(), [&] { ++shown; });
    ASSERT_TRUE(fc->SetPreview(0, Solid(60, 60, Qt::red)));
    ASSERT_TRUE(WaitForFrame(*fc));
    QCoreApplication::processEvents();
    ASSERT_GT(shown, 0);
    const QImage before = fc->Frame();
    const int shownBefore = shown;
    ASSERT_TRUE(fc->SetPreview(0, Solid(60, 60, Qt::red)));   // the same again
    ASSERT_TRUE(fc->SetPreview(39, Solid(60, 60, Qt::green))); // far off the surface
    ASSERT_TRUE(WaitForFrame(*fc));
    QCoreApplication::processEvents(); // a signal sent would be here by now
    EXPECT_EQ(fc->Frame(), before);
    EXPECT_EQ(shown, shownBefore);
    ASSERT_TRUE(fc->SetPreview(0, Solid(60, 60, Qt::green)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown > shownBefore; }, 3000));
    EXPECT_NE(fc->Frame(), before);
}

TEST(FlyingCow, AFrameShowsTheCurrentPictureCentredAndMirroredBelow)
{
    const QSize viewport(300, 200);
    auto fc = NewRow(1, viewport);
    fc->SetBackColor(Qt::blue);
    ASSERT_TRUE(fc->SetPreview(0, Solid(60, 60, Qt::red)));
    // A frame already being drawn when the picture came may not show it: wait
    // for one that does (red somewhere down the middle).
    const auto showsPicture = [&](const QImage &image) {
        for (int y = 0; image.size() == viewport && y < viewport.height(); ++y)
            if (image.pixelColor(viewport.width() / 2, y).red() >= 230)
                return true;
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return showsPicture(fc->Frame()); }, 10000));
    const QImage frame = fc->Frame();
    ASSERT_EQ(frame.size(), viewport);
    if (!qEnvironmentVariable("ZM_DEBUG_FRAME").isEmpty())
        frame.save(qEnvironmentVariable("ZM_DEBUG_FRAME"));
    auto isRed = [&](QPoint p, int low, int high) {
        const QColor c = frame.pixelColor(p);
        return c.red() >= low && c.red() <= high && c.green() < 30 && c.blue() < 30;
    };
    // Down the middle column: background, the picture, then its dimmed mirror.
    const int x = viewport.width() / 2;
    int pictureTop = -1, pictureBottom = -1, mirrorTop = -1;
    for (int y = 0; y < viewport.height(); ++y) {
        if (isRed({x, y}, 230, 255)) {
            pictureTop = pictureTop < 0 ? y : pictureTop;
            pictureBottom = y;
        } else if (pictureBottom >= 0 && mirrorTop < 0 && isRed({x, y}, 90, 160)) {
            mirrorTop = y;
        }
    }
    ASSERT_GE(pictureTop, 1) << "background above the picture";
    EXPECT_EQ(frame.pixelColor(x, 0), QColor(Qt::blue));
    EXPECT_GT(pictureBottom - pictureTop, 40);
    ASSERT_GT(mirrorTop, 0);
    EXPECT_LE(mirrorTop - pictureBottom, 2) << "the mirror hangs right below the picture";
    // The picture is centred: its row through the middle spans equally on both sides.
    const int y = (pictureTop + pictureBottom) / 2;
    int left = x, right = x;
    while (left > 0 && isRed({left - 1, y}, 230, 255))
        --left;
    while (right < viewport.width() - 1 && isRed({right + 1, y}, 230, 255))
        ++right;
    EXPECT_NEAR(x - left, right - x, 2);
    EXPECT_EQ(frame.pixelColor(left - 3, y), QColor(Qt::blue));
}

TEST(FlyingCow, AHundredThousandItemsComeAndGo)
{
    // What this costs is timed by zmbench_thumbflow.
    auto fc = NewRow(0);
    fc->BeginUpdate();
    for (int i = 0; i < 100000; ++i)
        fc->Add({QStringLiteral("photo%1.jpg").arg(i), QStringLiteral("0"), QString()});
    fc->EndUpdate();
    fc->SetCurrentItem(50000);
    ASSERT_TRUE(WaitForFrame(*fc));
    for (int i = 0; i < 1000; ++i)
        fc->Delete(fc->Count() - 1);
    EXPECT_EQ(fc->Count(), 99000);
    fc->Clear();
    EXPECT_EQ(fc->Count(), 0);
}

TEST(FlyingCow, AnUpdateIsDrawnAtOnceNotAtTheFrameSpacing)
{
    // A pane changing folder brackets its changes: the bracket's end returns
    // with the new frame drawn, without waiting out the animation's frame
    // spacing (back-to-back changes would each wait most of it; the wait is
    // timed by zmbench_thumbflow).
    auto fc = NewRow(5, {64, 48});
    for (int i = 0; i < 15; ++i) {
        const quint64 drawn = fc->FrameCount();
        fc->BeginUpdate();
        fc->Add({QStringLiteral("more%1").arg(i), QStringLiteral("1"), QString()});
        fc->EndUpdate();
        EXPECT_GT(fc->FrameCount(), drawn) << "update " << i << " returned before its frame";
    }
}

TEST(FlyingCow, MissingPicturesAreAskedForOneAfterTheOtherAsEachIsHandedIn)
{
    // A folder just shown has a row of items without pictures: each is asked
    // for as soon as the one before it was handed in, so the row fills at once
    // (the gap between two requests is timed by zmbench_thumbflow). Here, with
    // a blocking event loop as the program runs: each request is for another
    // item and comes from a frame drawn after the picture before it was handed in.
    auto fc = RowWithoutPicturesAroundTen();
    std::vector<int> asked;
    std::vector<quint64> framesAtRequest;
    QEventLoop loop;
    QObject::connect(fc.get(), &TFlyingCow::PictureWanted, fc.get(), [&](int index) {
        asked.push_back(index);
        framesAtRequest.push_back(fc->FrameCount());
        fc->SetPreview(index, Solid(40, 40, Qt::blue));
        if (asked.size() >= 6)
            loop.quit();
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit); // only a fault gets here
    loop.exec();
    ASSERT_GE(asked.size(), 6u);
    EXPECT_EQ(asked.front(), 10);
    EXPECT_EQ(std::set<int>(asked.begin(), asked.end()).size(), asked.size()) << "no item asked for twice";
    for (size_t i = 1; i < asked.size(); ++i)
        EXPECT_GT(framesAtRequest[i], framesAtRequest[i - 1]) << "request " << i << " came from no new frame";
}

// The owner may hand in the pictures of the row in view at once, before the
// renderer asks: the items it names are those the renderer would ask for, in
// the same order, and pictures handed in inside an update bracket show in the
// bracket's end frame.
TEST(FlyingCow, TheMissingPicturesInViewAreThoseAskedForInTheirOrder)
{
    auto fc = RowWithoutPicturesAroundTen();
    const QVector<int> missing = fc->MissingInView();
    ASSERT_FALSE(missing.isEmpty());
    EXPECT_EQ(missing.first(), 10);
    EXPECT_FALSE(missing.contains(0)) << "items far off screen are not in view";
    QVector<int> asked;
    QEventLoop loop;
    QObject::connect(fc.get(), &TFlyingCow::PictureWanted, fc.get(), [&](int index) {
        asked << index;
        fc->SetPreview(index, Solid(40, 40, Qt::blue));
        if (asked.size() == missing.size())
            loop.quit();
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit); // only a fault gets here
    loop.exec();
    EXPECT_EQ(asked, missing);
    EXPECT_TRUE(fc->MissingInView().isEmpty());
}

TEST(FlyingCow, PicturesHandedInInsideAnUpdateShowInItsEndFrame)
{
    auto fc = RowWithoutPicturesAroundTen();
    const QVector<int> missing = fc->MissingInView();
    ASSERT_GE(missing.size(), 3);
    QVector<int> asked;
    QObject::connect(fc.get(), &TFlyingCow::PictureWanted, fc.get(), [&](int index) { asked << index; });
    const quint64 drawn = fc->FrameCount();
    fc->BeginUpdate();
    for (const int index : missing)
        ASSERT_TRUE(fc->SetPreview(index, Solid(40, 40, Qt::red)));
    EXPECT_EQ(fc->FrameCount(), drawn) << "nothing is drawn inside the bracket";
    fc->EndUpdate();
    EXPECT_GT(fc->FrameCount(), drawn);
    for (const int index : missing)
        EXPECT_TRUE(fc->HasPicture(index)) << index;
    EXPECT_TRUE(fc->MissingInView().isEmpty());
    // The end frame shows the current item's picture down the middle.
    const QImage frame = fc->Frame();
    int red = 0;
    for (int y = 0; y < frame.height(); ++y)
        red += frame.pixelColor(frame.width() / 2, y) == QColor(Qt::red);
    EXPECT_GT(red, 10);
    ASSERT_TRUE(WaitForFrame(*fc));
    QCoreApplication::processEvents();
    EXPECT_TRUE(asked.isEmpty()) << "no item in view is asked for";
}

// ---------------------------------------------------------------- the view in a pane

namespace {

class ThumbFlowPane : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Root = ZMTest::NewTempFolder(QStringLiteral("photos"));
        QDir().mkpath(Root + QStringLiteral("album"));
        for (int i = 0; i < 6; ++i)
            ASSERT_TRUE(Solid(64, 48, QColor::fromHsv(i * 50, 200, 220))
                            .save(Root + QStringLiteral("photo%1.png").arg(i)));
        Window = std::make_unique<QMainWindow>();
        Pane = new TFrame2(Window.get());
        Pane->setObjectName(QStringLiteral("Frame21"));
        Window->setCentralWidget(Pane);
        Window->resize(900, 700);
        Pane->LVInit(ZMTest::NewTempFolder(QStringLiteral("ini")) + QStringLiteral("Zelmarosh.ini"));
        Window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
        Pane->ChangePath(Root);
        Pane->AltView()->ShowThumbFlow();
        Flow = qobject_cast<TfrmLVAlterCoverFlow *>(Pane->AltView()->AlternativeFrmLV());
        ASSERT_TRUE(Flow);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Flow->Renderer()->Count() == Pane->Controler()->ModelInUse()->Count(); }, 5000));
    }
    int IndexOf(const QString &name) { return ZMTest::ListedRowOfFile(Pane->Controler()->ModelInUse(), name); }

    // Opens a folder of many items whose last, a photo of the given name,
    // lies far out of view: the flow asks for its picture only once the row
    // glides to it. Its index, -1 when it is in view.
    int OpenFolderWithFarPhoto(const QString &name)
    {
        const QString folder = Root + QStringLiteral("many/");
        QDir().mkpath(folder + QStringLiteral("album"));
        for (int i = 0; i < 40; ++i) {
            QFile note(folder + QStringLiteral("note%1.txt").arg(i, 2, 10, QLatin1Char('0')));
            if (!note.open(QIODevice::WriteOnly) || note.write("x") != 1)
                return -1;
        }
        if (!Solid(64, 48, Qt::darkCyan).save(folder + name))
            return -1;
        Pane->ChangePath(folder);
        TCommonFrmLVModel *model = Pane->Controler()->ModelInUse();
        if (!QTest::qWaitFor([&] { return model->Count() >= 42 && Flow->Renderer()->Count() == model->Count(); }, 5000))
            return -1;
        const int index = IndexOf(name);
        return Flow->Renderer()->HasPicture(index) ? -1 : index;
    }

    QString Root;
    std::unique_ptr<QMainWindow> Window;
    TFrame2 *Pane = nullptr;
    TfrmLVAlterCoverFlow *Flow = nullptr;
};

} // namespace

TEST_F(ThumbFlowPane, ShowsAPlaceholderAtOnceAndTheThumbnailWhenItArrives)
{
    EXPECT_TRUE(Pane->AltView()->ThumbFlowShown());
    EXPECT_EQ(Pane->ViewMode(), vmReport);
    TFlyingCow *fc = Flow->Renderer();
    QMap<int, QStringList> kinds; // the kinds each item had, in order
    QObject::connect(fc, &TFlyingCow::PictureWanted, Flow, [&](int i) { kinds[i] << fc->getItem(i).Kind; });
    const int photo = OpenFolderWithFarPhoto(QStringLiteral("photo0.png"));
    ASSERT_GE(photo, 0);
    Pane->Controler()->ModelInUse()->SetFocusedItem(photo, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fc->getItem(photo).Kind == QLatin1String("1"); }, 8000))
        << fc->getItem(photo).Kind.toStdString();
    EXPECT_TRUE(fc->HasPicture(photo));
    ASSERT_FALSE(kinds.value(photo).isEmpty());
    EXPECT_EQ(kinds.value(photo).first(), QStringLiteral("2")) << "the placeholder came first";
    EXPECT_NEAR(fc->QuadHalfSize(photo).width(), 64.0 / ZMSettings::Size, 0.02) << "the thumbnail's own size";
    const int album = IndexOf(QStringLiteral("album"));
    Pane->Controler()->ModelInUse()->SetFocusedItem(album, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fc->HasPicture(album); }, 5000));
    EXPECT_EQ(Flow->NameLabel()->text(), QStringLiteral("album"));
}

namespace {

// Pixels where two pictures of the same size differ.
int PixelsApart(const QImage &one, const QImage &other)
{
    const QImage a = one.convertToFormat(QImage::Format_RGB32), b = other.convertToFormat(QImage::Format_RGB32);
    if (a.size() != b.size())
        return -1;
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}

} // namespace

// The current item's name glows around its letters, drawn by the label
// itself, and shows a file's name as it is.
TEST_F(ThumbFlowPane, TheNameGlowsAndShowsTheFileNameAsItIs)
{
    QLabel *name = Flow->NameLabel();
    // A plain label like it, in the same place of the flow: the glow is what
    // differs, and there is none without a name.
    QLabel plain(Flow);
    plain.setTextFormat(Qt::PlainText);
    plain.setFont(name->font());
    plain.setAlignment(name->alignment());
    plain.setGeometry(name->geometry());
    const auto apart = [&](const QString &text) {
        name->setText(text);
        plain.setText(text);
        return PixelsApart(name->grab().toImage(), plain.grab().toImage());
    };
    EXPECT_GT(apart(QStringLiteral("photo3.png")), 50) << "a glow around the name";
    EXPECT_EQ(apart(QString()), 0) << "no name, no glow";
    // A file's name is shown as it is, never as markup: the tags take room.
    const auto inkWidth = [&](const QString &text) {
        name->setText(QString());
        const QImage empty = name->grab().toImage().convertToFormat(QImage::Format_RGB32);
        name->setText(text);
        const QImage drawn = name->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int columns = 0;
        for (int x = 0; x < drawn.width(); ++x)
            for (int y = 0; y < drawn.height(); ++y)
                if (drawn.pixel(x, y) != empty.pixel(x, y)) {
                    ++columns;
                    break;
                }
        return columns;
    };
    EXPECT_GT(inkWidth(QStringLiteral("<b>photo3.png</b>")), inkWidth(QStringLiteral("photo3.png")) + 10);
}

TEST_F(ThumbFlowPane, AClickOnASideItemFocusesItInThePane)
{
    TFlyingCow *fc = Flow->Renderer();
    const int current = IndexOf(QStringLiteral("photo2.png"));
    Pane->Controler()->ModelInUse()->SetFocusedItem(current, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fc->HasPicture(current + 1) && std::abs(fc->ItemX(current)) < 0.05; },
                                8000));
    ASSERT_TRUE(WaitForFrame(*fc));
    const QSize surface = Flow->Surface()->size();
    const QPoint side = PointOver(*fc, current + 1, surface);
    ASSERT_NE(side, QPoint(-1, -1));
    QTest::mouseClick(Flow->Surface(), Qt::LeftButton, Qt::NoModifier, side);
    EXPECT_EQ(Pane->Views()->FocusedItemIndex(), current + 1);
    EXPECT_EQ(Flow->NameLabel()->text(), QStringLiteral("photo3.png"));
    EXPECT_EQ(fc->CurrentItem(), current + 1) << "the row glides to it";
    // A click on the background changes nothing.
    QTest::mouseClick(Flow->Surface(), Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    EXPECT_EQ(Pane->Views()->FocusedItemIndex(), current + 1);
}

// The dock is one and a half thumbnails high, the thumbnail size being held
// at the screen's resolution already, when the pane is tall enough. Run also
// as a child at 144 DPI by the next test; ZM_EXPECT_DPI says which.
TEST_F(ThumbFlowPane, TheDockIsOneAndAHalfThumbnailsHigh)
{
    const QByteArray dpi = qgetenv("ZM_EXPECT_DPI");
    if (!dpi.isEmpty())
        ASSERT_EQ(qRound(Pane->screen()->logicalDotsPerInch()), dpi.toInt());
    // The size as the settings reader holds it when the file names none.
    int size = 0;
    for (const TSettingDef &def : SettingsTable())
        if (def.Value == &ZMSettings::Size)
            size = SettingDefaultValue(def).toInt();
    ASSERT_EQ(size, dpi.isEmpty() ? 100 : 150) << "100 px at 96 DPI";
    const int keep = ZMSettings::Size;
    const auto restore = qScopeGuard([keep] { ZMSettings::Size = keep; });
    ZMSettings::Size = size;
    Window->resize(900, 1300); // a third of the pane holds more than two thumbnails
    QWidget *dock = Pane->AltView()->AlternativeViewDock();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Pane->height() >= 1200 && dock->height() == qRound(1.5 * size); }, 5000))
        << Pane->height() << " " << dock->height();
}

TEST(ThumbFlowAt144Dpi, TheDockIsOneAndAHalfThumbnailsHigh)
{
    ZMTest::RunTestAt144Dpi(QStringLiteral("ThumbFlowPane.TheDockIsOneAndAHalfThumbnailsHigh"));
}

TEST_F(ThumbFlowPane, ALateThumbnailForAShrunkListIsIgnored)
{
    const int last = Pane->Controler()->ModelInUse()->Count() - 1;
    const PFSItem item = Pane->Controler()->ModelInUse()->GetFSItem(last);
    ASSERT_TRUE(item);
    TFlyingCow *fc = Flow->Renderer();
    fc->Delete(last); // the row holds one item less than the list
    const int pictures = fc->PictureCount();
    item->ThumbExtractionStatus = tesExtractedIfAny;
    item->ThumbRqstFrmt = std::make_shared<TThumbRequestFormats>();
    item->ThumbRqstFrmt->Bitmap = Solid(30, 30, Qt::red);
    Flow->ThumbGenerated(item);
    EXPECT_EQ(fc->Count(), last);
    EXPECT_EQ(fc->PictureCount(), pictures);
}

// Thumbnails that are the items' icons, arriving together, each show on its
// own item once its picture is read.
TEST_F(ThumbFlowPane, IconThumbnailsArrivingTogetherEachShowOnTheirItem)
{
    TCommonFrmLVModel *model = Pane->Controler()->ModelInUse();
    TFlyingCow *fc = Flow->Renderer();
    // The row's own thumbnails first, so that none comes after those handed in here.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (int i = 0; i < model->Count(); ++i)
            if (model->GetFSItem(i)->ThumbExtractionStatus != tesExtractedIfAny)
                return false;
        return true;
    }, 8000));
    const QList<std::pair<QString, TFallbackIcon>> items = {{QStringLiteral("album"), TFallbackIcon::Folder},
                                                            {QStringLiteral("photo2.png"), TFallbackIcon::Text},
                                                            {QStringLiteral("photo4.png"), TFallbackIcon::Archive}};
    const auto sideOf = [](int k) { return 40 + 4 * k; }; // each its own size, told apart in the row
    for (int k = 0; k < items.size(); ++k) {
        const PFSItem item = model->GetFSItem(IndexOf(items[k].first));
        ASSERT_TRUE(item);
        auto format = std::make_shared<TThumbRequestFormats>();
        format->Width = format->Height = sideOf(k);
        format->IconIndex = IconRegistry::Instance().StandardIndex(items[k].second);
        item->ThumbRqstFrmt = format;
        Flow->ThumbGenerated(item);
    }
    for (int k = 0; k < items.size(); ++k) {
        const int row = IndexOf(items[k].first);
        const double wanted = double(sideOf(k)) / ZMSettings::Size;
        EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(fc->QuadHalfSize(row).width() - wanted) < 0.005; }, 5000))
            << qPrintable(items[k].first) << ": " << fc->QuadHalfSize(row).width() << " not " << wanted;
    }
}

TEST_F(ThumbFlowPane, TheCloseButtonAsksThePaneWhichClosesIt)
{
    QPointer<QWidget> flow = Flow;
    QTest::mouseClick(Flow->CloseButton(), Qt::LeftButton);
    EXPECT_FALSE(Pane->AltView()->ThumbFlowShown());
    EXPECT_FALSE(Pane->AltView()->AlternativeViewDock()->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return flow.isNull(); }, 2000)) << "freed after the click";
    // The pane's Display menu brings it back.
    Pane->AltView()->ShowThumbFlow();
    EXPECT_TRUE(Pane->AltView()->ThumbFlowShown());
    Pane->AltView()->HideThumbFlow();
    EXPECT_FALSE(Pane->AltView()->ThumbFlowShown());
}

// A folder opened with the flow shown: the row in view has its pictures
// (placeholders until the thumbnails come) in the frame the listing ends
// with, not one more per frame while the window draws. The fill's time
// budget is raised: what is tested is that the row is filled at once, not
// how quick this machine is.
TEST_F(ThumbFlowPane, AFolderOpenedShowsTheRowInViewWholeInItsFirstFrame)
{
    const auto restoreBudget = qScopeGuard([budget = TfrmLVAlterCoverFlow::RowFillBudgetMs] {
        TfrmLVAlterCoverFlow::RowFillBudgetMs = budget;
    });
    TfrmLVAlterCoverFlow::RowFillBudgetMs = 60000;
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(Solid(48, 64, QColor::fromHsv(i * 70, 180, 200))
                        .save(Root + QStringLiteral("album/shot%1.png").arg(i)));
    TFlyingCow *fc = Flow->Renderer();
    int asked = 0;
    QObject::connect(fc, &TFlyingCow::PictureWanted, Flow, [&] { ++asked; });
    Pane->ChangePath(Root + QStringLiteral("album"));
    TCommonFrmLVModel *model = Pane->Controler()->ModelInUse();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->Count() >= 4 && fc->Count() == model->Count(); }, 5000));
    EXPECT_TRUE(fc->MissingInView().isEmpty());
    for (int i = 0; i < fc->Count(); ++i)
        EXPECT_TRUE(fc->HasPicture(i)) << i;
    ASSERT_TRUE(WaitForFrame(*fc));
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, 0) << "the renderer had nothing left to ask for";
}

// A list long enough to be sorted in the background: the flow takes the new
// order after it was applied, each picture at its item's new place.
TEST_F(ThumbFlowPane, TheFlowFollowsAnOrderSortedInTheBackground)
{
    TFlyingCow *fc = Flow->Renderer();
    const int before = OpenFolderWithFarPhoto(QStringLiteral("photo5.png"));
    ASSERT_GE(before, 0);
    TCommonFrmLVModel *model = Pane->Controler()->ModelInUse();
    model->SetFocusedItem(before, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fc->getItem(before).Kind == QLatin1String("1"); }, 8000));
    model->BackgroundSortThreshold = 10;
    Pane->SortList(dcName, false, true); // Z to A: the photo comes first of the files
    EXPECT_TRUE(model->IsSortPending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->IsSortPending(); }, 8000));
    const int after = IndexOf(QStringLiteral("photo5.png"));
    ASSERT_NE(after, before);
    EXPECT_EQ(model->FocusedIndex, after);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return fc->Count() == model->Count() && fc->getItem(after).Kind == QLatin1String("1")
               && fc->getItem(before).Kind != QLatin1String("1");
    }, 8000)) << qPrintable(fc->getItem(after).Kind) << ' ' << qPrintable(fc->getItem(before).Kind);
    EXPECT_EQ(Flow->NameLabel()->text(), QStringLiteral("photo5.png"));
}

TEST_F(ThumbFlowPane, AnItemWithoutAThumbnailKeepsItsPlaceholderAndIsAskedForOnce)
{
    TFlyingCow *fc = Flow->Renderer();
    const int none = OpenFolderWithFarPhoto(QStringLiteral("photo4.png"));
    ASSERT_GE(none, 0);
    const PFSItem item = Pane->Controler()->ModelInUse()->GetFSItem(none);
    item->ThumbExtractionStatus = tesExtractedIfAny; // made, but nothing came of it
    item->ThumbRqstFrmt.reset();
    int asked = 0;
    QObject::connect(fc, &TFlyingCow::PictureWanted, Flow, [&](int i) { asked += i == none; });
    Pane->Controler()->ModelInUse()->SetFocusedItem(none, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fc->HasPicture(none); }, 5000));
    QTest::qWait(300);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(fc->getItem(none).Kind, QStringLiteral("2"));
}

// A file without a picture shows its icon; when the file's own icon comes
// after that thumbnail (a program's, found on a worker), the row shows it.
TEST_F(ThumbFlowPane, AThumbnailThatIsTheIconShowsTheIconThatComesAfterIt)
{
    const QString folder = Root + QStringLiteral("notes/");
    QDir().mkpath(folder);
    ZMTest::WriteFile(folder + QStringLiteral("readme.txt"), "text");
    Pane->ChangePath(folder);
    TCommonFrmLVModel *model = Pane->Controler()->ModelInUse();
    TFlyingCow *fc = Flow->Renderer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->Count() == 2 && fc->Count() == 2; }, 5000));
    const int row = IndexOf(QStringLiteral("readme.txt"));
    ASSERT_GE(row, 0);
    const PFSItem item = model->GetFSItem(row);
    model->SetFocusedItem(row, false);
    // The row at rest, its thumbnail shown.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return item->ThumbExtractionStatus == tesExtractedIfAny && fc->HasPicture(row) && std::abs(fc->ItemX(row)) <= 1e-4;
    }, 8000));
    ASSERT_TRUE(item->ThumbIsForViewOnly && item->ThumbRqstFrmt && item->ThumbRqstFrmt->IsIcon());
    fc->BeginUpdate();
    fc->EndUpdate(); // drawn once more: the frame shows all handed in so far
    const QImage before = fc->Frame();

    auto icon = std::make_unique<TShellIconThreadRequest>();
    icon->Item = item;
    icon->Tag = item->IndexInList;
    icon->Generation = model->ListingGeneration();
    icon->PIDL = item->FullID();
    icon->ImageIndex = IconRegistry::Instance().StandardIndex(TFallbackIcon::Folder);
    ASSERT_NE(icon->ImageIndex, item->ImageIndex);
    model->WMCommonThreadCallback(icon.get());
    EXPECT_EQ(item->ThumbRqstFrmt->IconIndex, icon->ImageIndex);
    ASSERT_TRUE(WaitForFrame(*fc)) << "the row shows the new icon";
    // Another picture in the centre, not the few edge pixels the row's last
    // settling moves.
    EXPECT_GT(PixelsApart(before, fc->Frame()), 2000);
}

// The views of a folder of photos driven by keys and clicks as a user would.
// With ZM_SCREENSHOT_DIR set (under a real X server) each step is saved there.
TEST_F(ThumbFlowPane, EveryViewIsDrivenByKeysAndClicks)
{
    const QString shots = qEnvironmentVariable("ZM_SCREENSHOT_DIR");
    auto shot = [&](const QString &name) {
        if (!shots.isEmpty())
            Window->grab().save(shots + u'/' + name + QStringLiteral(".png"));
    };
    TfrmLVSyncsManager *views = Pane->Views();
    struct Step
    {
        const char *Name;
        TLVViewMode Mode;
        Qt::Key Key; // moves the focus one item on
    };
    const Step steps[] = {{"details", vmReport, Qt::Key_Down}, {"list", vmList, Qt::Key_Down},
                          {"icons", vmIcon, Qt::Key_Right}, {"thumbnails", vmThumbs, Qt::Key_Right}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.Name);
        Pane->AltView()->HideThumbFlow();
        Pane->SetViewMode(s.Mode);
        QAbstractItemView *view = views->CurrentListView();
        view->setFocus();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, views->GetDisplayRect(2).center());
        EXPECT_EQ(views->FocusedItemIndex(), 2);
        QTest::keyClick(view, s.Key);
        EXPECT_EQ(views->FocusedItemIndex(), 3);
        if (s.Mode == vmThumbs) {
            const int photo = IndexOf(QStringLiteral("photo0.png"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return Pane->Controler()->ModelInUse()->GetFSItem(photo)->ThumbExtractionStatus
                                                     == tesExtractedIfAny; }, 5000));
            QTest::qWait(100);
        }
        shot(QStringLiteral("view-") + QString::fromLatin1(s.Name));
    }
    // Back to the Thumb Flow: the list's focus and the row follow each other.
    Pane->AltView()->ShowThumbFlow();
    Flow = qobject_cast<TfrmLVAlterCoverFlow *>(Pane->AltView()->AlternativeFrmLV());
    ASSERT_TRUE(Flow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Flow->Renderer()->Count() == Pane->Controler()->ModelInUse()->Count(); }, 5000));
    views->CurrentListView()->setFocus();
    Pane->Controler()->ModelInUse()->SetFocusedItem(IndexOf(QStringLiteral("photo1.png")), false);
    QTest::keyClick(views->CurrentListView(), Qt::Key_Down);
    const int focused = views->FocusedItemIndex();
    EXPECT_EQ(focused, IndexOf(QStringLiteral("photo2.png")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Flow->Renderer()->CurrentItem() == focused
                                             && std::abs(Flow->Renderer()->ItemX(focused)) < 0.05
                                             && Flow->Renderer()->HasPicture(focused); }, 8000));
    EXPECT_EQ(Flow->NameLabel()->text(), QStringLiteral("photo2.png"));
    QTest::qWait(200);
    shot(QStringLiteral("view-thumbflow"));
}

// A folder far longer than the row: the row holds a window around the focused
// item, and its indexes map to the list's both ways (name, pictures, clicks).
TEST(ThumbFlowLongList, TheRowIsAWindowAroundTheFocusedItem)
{
    const QString root = ZMTest::NewTempFolder(QStringLiteral("long"));
    const int count = 1500;
    for (int i = 0; i < count; ++i) {
        QFile f(root + QStringLiteral("f%1.txt").arg(i, 5, 10, QLatin1Char('0')));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QMainWindow window;
    auto *pane = new TFrame2(&window);
    window.setCentralWidget(pane);
    window.resize(900, 700);
    pane->LVInit(ZMTest::NewTempFolder(QStringLiteral("ini")) + QStringLiteral("Zelmarosh.ini"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    pane->ChangePath(root);
    pane->AltView()->ShowThumbFlow();
    auto *flow = qobject_cast<TfrmLVAlterCoverFlow *>(pane->AltView()->AlternativeFrmLV());
    ASSERT_TRUE(flow);
    TFlyingCow *fc = flow->Renderer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->Controler()->ModelInUse()->Count() >= count && fc->Count() > 0; }, 8000))
        << pane->Controler()->ModelInUse()->Count() << " " << fc->Count();
    EXPECT_EQ(fc->Count(), TfrmLVAlterCoverFlow::WindowItems);

    for (const int target : {1200, count - 1, 10, 11}) {
        SCOPED_TRACE(target);
        pane->Controler()->ModelInUse()->SetFocusedItem(target, false);
        EXPECT_EQ(fc->Count(), TfrmLVAlterCoverFlow::WindowItems);
        EXPECT_EQ(flow->WindowStart() + fc->CurrentItem(), target);
        EXPECT_EQ(flow->NameLabel()->text(), pane->Controler()->ModelInUse()->GetFSItem(target)->DisplayName);
        // The placeholder asked for by the row lands on the item's own place.
        ASSERT_TRUE(QTest::qWaitFor([&] { return fc->HasPicture(target - flow->WindowStart())
                                                 && std::abs(fc->ItemX(target - flow->WindowStart())) < 0.05; },
                                    8000));
    }
    // A click on the item right of the centre focuses the list's next item.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fc->HasPicture(12 - flow->WindowStart()); }, 5000));
    ASSERT_TRUE(WaitForFrame(*fc));
    const QPoint side = PointOver(*fc, 12 - flow->WindowStart(), flow->Surface()->size());
    ASSERT_NE(side, QPoint(-1, -1));
    QTest::mouseClick(flow->Surface(), Qt::LeftButton, Qt::NoModifier, side);
    EXPECT_EQ(pane->Views()->FocusedItemIndex(), 12);
    EXPECT_EQ(flow->WindowStart() + fc->CurrentItem(), 12);
}

namespace {

// A window being built, as the program builds its own: a pane with the flow
// shown, not on the screen yet, and a folder of photos it has not opened.
class ThumbFlowFirstFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Root = ZMTest::NewTempFolder(QStringLiteral("first"));
        for (int i = 0; i < Photos; ++i)
            ASSERT_TRUE(Solid(40, 30, QColor::fromHsv(i * 60, 200, 200)).save(Root + QStringLiteral("p%1.png").arg(i)));
        Pane = new TFrame2(&Window);
        Window.setCentralWidget(Pane);
        Window.resize(900, 700);
        Pane->LVInit(ZMTest::NewTempFolder(QStringLiteral("ini")) + QStringLiteral("Zelmarosh.ini"));
        Model = Pane->Controler()->ModelInUse();
        Pane->AltView()->ShowThumbFlow();
        Flow = qobject_cast<TfrmLVAlterCoverFlow *>(Pane->AltView()->AlternativeFrmLV());
        ASSERT_TRUE(Flow);
    }
    bool PhotosListed()
    {
        return ZMTest::ListedRowOfFile(Model, QStringLiteral("p%1.png").arg(Photos - 1)) >= 0
               && Flow->Renderer()->Count() == Model->Count();
    }

    static constexpr int Photos = 5;
    QString Root;
    QMainWindow Window;
    TFrame2 *Pane = nullptr;
    TCommonFrmLVModel *Model = nullptr;
    TfrmLVAlterCoverFlow *Flow = nullptr;
};

} // namespace

// Showing the flow before its pane opens a folder reads nothing (no folder
// is read only to be replaced), and the folder the pane opens first fills it.
TEST_F(ThumbFlowFirstFolder, AFlowShownBeforeThePaneOpensAFolderIsFilledByTheFirstOne)
{
    QCoreApplication::processEvents();
    EXPECT_FALSE(Model->IsListingInProgress());
    EXPECT_EQ(Model->Count(), 0) << "a folder was read before the pane opened one: " << qPrintable(Model->Path);
    EXPECT_EQ(Flow->Renderer()->Count(), 0);

    Window.show();
    Pane->ChangePath(Root);
    TFlyingCow *fc = Flow->Renderer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return PhotosListed(); }, 5000)) << Model->Count() << " " << fc->Count();
    EXPECT_EQ(Flow->NameLabel()->text(), Model->GetFSItem(fc->CurrentItem())->DisplayName);
}

// A flow whose folder is listed while the window is built asks for the
// thumbnails of its row as it is first painted, so that they are made while
// the window's picture goes to the screen, not after it.
TEST_F(ThumbFlowFirstFolder, AFlowMadeWithTheWindowAsksForItsRowAsItIsFirstPainted)
{
    Pane->ChangePath(Root);
    ASSERT_TRUE(QTest::qWaitFor([&] { return PhotosListed(); }, 5000));
    const auto asked = [&] {
        int count = 0;
        for (int i = 0; i < Model->Count(); ++i)
            count += !Model->GetFSItem(i)->IsUpDir && Model->GetFSItem(i)->ThumbExtractionStatus != tesNothing;
        return count;
    };
    EXPECT_EQ(asked(), 0) << "asked for while the window was hidden";

    // The flow's close button is painted after the flow's picture, in the
    // same paint of the window: nothing else has run in between.
    auto *close = Flow->findChild<QToolButton *>();
    ASSERT_TRUE(close);
    int askedInFirstPaint = -1;
    ZMTest::TPaintSpy spy(close, [&](const QRegion &) {
        if (askedInFirstPaint < 0)
            askedInFirstPaint = asked();
    });
    Window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return askedInFirstPaint >= 0; }, 5000));
    EXPECT_EQ(askedInFirstPaint, Photos);
    // Then the row fills: every photo shows its own thumbnail.
    TFlyingCow *fc = Flow->Renderer();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        for (int i = 0; i < Photos; ++i)
            if (!fc->HasPicture(ZMTest::ListedRowOfFile(Model, QStringLiteral("p%1.png").arg(i)) - Flow->WindowStart()))
                return false;
        return true;
    }, 5000));
}
