// The progress window over an archive job: the kind of each operation, and
// the archive's password asked with a masked field.
#include "nonwinfs/clsArcSevenZipNonWinFS.h"
#include "fileops/frmGetPassWord.h"
#include "fileops/trdFileOperations.h"
#include "nonwinfs/trdNonFS.h"
#include "nonwinfs/uNonFSProgress.h"
#include "lang/uLang.h"
#include "zmArchiveKit.h"
#include "zmTestEnv.h"

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

using namespace ZMArchiveKit;

TEST(NonFSProgress, KindsOfTheOperations)
{
    EXPECT_EQ(NonFSOperationKind(opExtract), okExtract);
    EXPECT_EQ(NonFSOperationKind(opInsert), okPack);
    EXPECT_EQ(NonFSOperationKind(opAddToExisting), okPack);
    EXPECT_EQ(NonFSOperationKind(opDeleteItems), okArcDelete);
    EXPECT_EQ(NonFSOperationKind(opCreateDir), okUpdate);
}

TEST(NonFSProgress, WindowAsksThePasswordMasked)
{
    const QString dir = ZMTest::NewTempFolder(QStringLiteral("progr"));
    ASSERT_EQ(Shell(dir, QStringLiteral("head -c 4000000 /dev/urandom > s.bin && 7z a -bd -tzip -mx0 -pSecret z.zip s.bin >/dev/null")), 0);
    TArcSevenZipNonWinFS handler;
    handler.OpenNonWinFS(dir + QStringLiteral("z.zip"));
    QPointer<TfrmFileOpProgr> window;
    TZMJobResult result;
    bool finished = false;
    handler.OnOperationStarted = [&](TTrdNonFS *thread) {
        window = ShowNonFSProgress(thread, false);
        QObject::connect(&thread->Job(), &TZMJob::Finished, [&](const TZMJobResult &r) {
            result = r;
            finished = true;
        });
    };
    ASSERT_TRUE(handler.GetFiles({}, {}, dir + QStringLiteral("out"), {}, {}, {}, true, false));
    ASSERT_TRUE(window);
    TformGetPassword *dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return window && (dialog = window->findChild<TformGetPassword *>()) && dialog->isVisible(); }, 30000));
    EXPECT_EQ(dialog->PasswordEdit()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(dialog->MessageLabel()->text().contains(QStringLiteral("z.zip")));
    EXPECT_TRUE(window->isVisible());
    dialog->PasswordEdit()->setText(QStringLiteral("Secret"));
    dialog->accept();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 60000));
    EXPECT_EQ(result.Code, TZMJobCode::Done) << result.Text.toStdString();
    EXPECT_EQ(ZMTest::ReadFile(dir + QStringLiteral("out/s.bin")), ZMTest::ReadFile(dir + QStringLiteral("s.bin")));
    // The window goes away after the end.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 10000));
}

} // namespace
