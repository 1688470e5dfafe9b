// The breadcrumb bar of a pane shows what the location shown gives: a kind
// of location the pane knows only by its registration gets its own segments,
// never those of the folder the pane came from.
#include "frmLV/clsFrmLVControler.h"
#include "frmLV/frmBreadcrumb.h"
#include "frmLV/uLocationRegistry.h"
#include "zmLocationWrites.h"
#include "zmTestPane.h"

#include <QSignalSpy>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class TShelfLocation : public ZMLocationWrites::TBareLocation
{
public:
    QString Shelf;
    bool OpenFolder(const QString &path) override
    {
        Shelf = path;
        return path.startsWith(QStringLiteral("mem://"));
    }
    QString FolderText() const override { return Shelf; }
};

QStringList CrumbCaptions(const TZMCrumbBar *bar)
{
    QStringList captions;
    for (int i = 0; i < bar->SegmentCount(); ++i)
        captions << bar->SegmentCaption(i);
    return captions;
}

TEST(Crumbs, AKindOfItsOwnShowsItsOwnSegmentAndOpensIt)
{
    TFrmLVModelMakers makers;
    makers.RegisterKinds = [](TLocationRegistry &kinds) {
        TLocationKind mem;
        mem.Name = QStringLiteral("mem");
        mem.Schemes = {QStringLiteral("mem://")};
        mem.MakeLocation = [] { return std::unique_ptr<TLocationSource>(std::make_unique<TShelfLocation>()); };
        kinds.Register(std::move(mem));
    };
    auto pane = ZMTest::NewTestPane(makers);
    TZMCrumbBar *bar = pane->CrumbBar();
    const QString folder = ZMTest::NewTempFolder(QStringLiteral("crumbs-kind"));
    pane->ChangePath(folder);
    ASSERT_FALSE(bar->PIDL().IsNone());
    const QStringList before = CrumbCaptions(bar);

    pane->ChangePath(QStringLiteral("mem://pics"));
    ASSERT_EQ(pane->Controler()->ModelInUse()->Path, QStringLiteral("mem://pics"));
    EXPECT_EQ(CrumbCaptions(bar), QStringList{QStringLiteral("mem://pics")}) << before.join(u'>').toStdString();
    EXPECT_TRUE(bar->PIDL().IsNone());
    EXPECT_EQ(bar->Path(), QStringLiteral("mem://pics"));
    QSignalSpy asked(bar, &TZMCrumbBar::NewPath);
    bar->SegmentButton(0)->click();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first().at(0).toString(), QStringLiteral("mem://pics"));

    // Back on a folder of the disk, its segments again.
    pane->ChangePath(folder);
    EXPECT_EQ(CrumbCaptions(bar), before);
    EXPECT_FALSE(bar->PIDL().IsNone());
}

} // namespace
