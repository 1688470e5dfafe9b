// Path completion in an edit box, typed as a user types, over a folder whose
// names are not all UTF-8: each proposal names the entry it stands for.
#include "UtilsUI/libFolderPickers.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"

#include "zmTestEnv.h"

#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QLineEdit>
#include <QStringListModel>
#include <QAbstractItemView>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QList<QByteArray> Proposals(QLineEdit &edit)
{
    QList<QByteArray> bytes;
    const auto *model = qobject_cast<QStringListModel *>(edit.completer()->model());
    for (const QString &item : model ? model->stringList() : QStringList())
        bytes << ZMPathToBytes(item);
    return bytes;
}

TEST(PathCompletion, ProposesEntriesByTheirBytes)
{
    const QString root = ZMTest::NewTempFolder(QStringLiteral("complete"));
    const QByteArray base = ZMPathToBytes(root);
    ASSERT_TRUE(ZMPosix::MakePath(ZMPathFromBytes(base + "Caf\xE9 dir")));
    ASSERT_TRUE(ZMPosix::MakePath(ZMPathFromBytes(base + ".hidden")));
    QFile file;
    ASSERT_TRUE(ZMPosix::OpenFile(file, ZMPathFromBytes(base + "caf\xE9.txt"), QIODevice::WriteOnly));
    file.close();

    QLineEdit edit;
    SetEditAutoComplete(&edit, false, root);
    QTest::keyClicks(&edit, QStringLiteral("c"));
    EXPECT_EQ(Proposals(edit), (QList<QByteArray>{"Caf\xE9 dir/", "caf\xE9.txt"}));
    // A folder chosen from the list is listed in its turn, by its bytes.
    edit.clear();
    QTest::keyClicks(&edit, root + QStringLiteral("."));
    EXPECT_EQ(Proposals(edit), (QList<QByteArray>{base + ".hidden/", base + "Caf\xE9 dir/", base + "caf\xE9.txt"}));

    QLineEdit folders;
    SetEditAutoComplete(&folders, true, ZMPathFromBytes(base + "Caf\xE9 dir"));
    SetEditAutoComplete(&folders, true, root); // a new working folder for the same box
    QTest::keyClicks(&folders, QStringLiteral("c"));
    EXPECT_EQ(Proposals(folders), QList<QByteArray>{"Caf\xE9 dir/"});
    RemoveEditAutoComplete(&folders);
    EXPECT_EQ(folders.completer(), nullptr);
}

// Lets the calls the box deferred until its key was taken in run first.
void RunDeferredCalls()
{
    bool ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
    ASSERT_TRUE(QTest::qWaitFor([&ran] { return ran; }, 5000));
}

TEST(PathCompletion, TypesTheFirstProposalAheadAndUpOrDownOpensTheList)
{
    const QString root = ZMTest::NewTempFolder(QStringLiteral("ahead"));
    for (const char *folder : {"alpha", "alps", "alps/inner"})
        ASSERT_TRUE(ZMPosix::MakePath(root + QLatin1String(folder)));
    QLineEdit edit;
    edit.show();
    SetEditAutoComplete(&edit, true, root);
    QAbstractItemView *list = edit.completer()->popup();

    QTest::keyClicks(&edit, QStringLiteral("al"));
    RunDeferredCalls();
    EXPECT_EQ(edit.text(), QStringLiteral("alpha/"));
    EXPECT_EQ(edit.selectedText(), QStringLiteral("pha/")) << "the next key replaces it";
    QTest::keyClicks(&edit, QStringLiteral("ps"));
    RunDeferredCalls();
    EXPECT_EQ(edit.text(), QStringLiteral("alps/"));
    // Deleting takes the proposal away and brings none back.
    QTest::keyClick(&edit, Qt::Key_Backspace);
    RunDeferredCalls();
    EXPECT_EQ(edit.text(), QStringLiteral("alps"));
    // A folder typed to its "/" stays as typed (Enter takes that folder);
    // its entries are offered in the list, the first not typed ahead.
    QTest::keyClick(&edit, Qt::Key_Slash);
    RunDeferredCalls();
    EXPECT_EQ(edit.text(), QStringLiteral("alps/"));
    EXPECT_FALSE(edit.hasSelectedText());
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(edit.completer()->currentCompletion(), QStringLiteral("alps/inner/"));
    QTest::keyClick(&edit, Qt::Key_I);
    RunDeferredCalls();
    EXPECT_EQ(edit.text(), QStringLiteral("alps/inner/")) << "a letter of the name brings the proposal";
    edit.clear();

    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up}) {
        list->hide();
        QTest::keyClick(&edit, key);
        EXPECT_TRUE(list->isVisible()) << key;
    }
    // Nothing to propose: the key is left to the box.
    list->hide();
    edit.setText(QStringLiteral("zz"));
    QTest::keyClick(&edit, Qt::Key_Down);
    EXPECT_FALSE(list->isVisible());

    // The box of an editable combo box gets its keys through the combo.
    QComboBox combo;
    combo.setEditable(true);
    combo.addItem(QStringLiteral("alps"));
    combo.show();
    SetEditAutoComplete(combo.lineEdit(), true, root);
    combo.lineEdit()->completer()->popup()->hide();
    QTest::keyClick(&combo, Qt::Key_Down);
    EXPECT_TRUE(combo.lineEdit()->completer()->popup()->isVisible());
}

} // namespace
