// The rules that fill the archive creation dialog's lists, as tables, and
// the dialog's checks on OK.
#include "lang/uLang.h"
#include "nonwinfs/frmCreateArchive.h"
#include "nonwinfs/uCompressionInfo.h"
#include "UtilsUI/uRollPanel.h"
#include "Utils/uRecentDestinations.h"
#include "platform/TZMIniFile.h"
#include "zmPathHistory.h"
#include "zmTestEnv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using M = NCompressMethodID;
// The quint64 type makes products such as 16 * GiB (17179869184) and 4 * GiB (4294967296) 64-bit.
// With int factors alone they would overflow, and the memory and solid block rows would test other
// numbers.
constexpr quint64 KiB = 1024, MiB = 1024 * KiB, GiB = 1024 * MiB;

// Looks the format up by its exact name in ArchiveFormats(). An unknown name yields the first
// format instead of failing, so a misspelled table row shows up as lists that do not match and not
// as a lookup error.
const TFormatInfo &FormatNamed(const char *name)
{
    for (const TFormatInfo &format : ArchiveFormats())
        if (format.Name == QLatin1String(name))
            return format;
    return ArchiveFormats().first();
}

// Keeps the list order, so comparing the result with a QStringList checks the order of the entries
// as well as their presence.
QStringList Texts(const TOptionList &list)
{
    QStringList texts;
    for (const TOptionEntry &entry : list.Entries)
        texts << entry.Text;
    return texts;
}

// A negative Selected means that nothing is chosen and gives a null string. Qt compares that equal
// to an empty one, which is how the rows with "" as their expected text pass for empty lists.
QString SelectedText(const TOptionList &list) { return list.Selected < 0 ? QString() : list.Entries[list.Selected].Text; }

// Runs LevelsFor and MethodsFor over a table of formats, comparing the full lists and the entry
// each one preselects.
TEST(CompressionRules, LevelsAndMethodsPerFormat)
{
    const struct
    {
        const char *Format;
        QStringList Levels;
        QStringList Methods;
        // Empty where the format has no methods at all, as for Wim: the list must then be empty
        // and select nothing.
        const char *Default;
    } cases[] = {
        {"7zip", {"Store", "Fastest", "Fast", "Normal", "Maximum", "Ultra"}, {"LZMA", "LZMA2", "PPMd", "BZip2"}, "LZMA"},
        {"Zip", {"Store", "Fastest", "Fast", "Normal", "Maximum", "Ultra"}, {"LZMA", "BZip2", "Deflate", "Deflate64", "PPMd"}, "Deflate"},
        {"GZip", {"Fastest", "Normal", "Maximum", "Ultra"}, {"Deflate"}, "Deflate"},
        {"BZip2", {"Fastest", "Fast", "Normal", "Maximum", "Ultra"}, {"BZip2"}, "BZip2"},
        {"Xz", {"Fastest", "Fast", "Normal", "Maximum", "Ultra"}, {"LZMA2"}, "LZMA2"},
        {"Tar", {"Store"}, {"GNU", "POSIX"}, "GNU"},
        {"Wim", {"Store"}, {}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Format);
        int remembered = 0; // never offered as remembered: becomes Normal
        // LevelsFor takes the remembered level by reference and may correct it. The 0 passed in
        // comes back as 5 for each format here, even for Tar and Wim, whose lists hold Store
        // alone.
        const TOptionList levels = LevelsFor(FormatNamed(c.Format), remembered);
        EXPECT_EQ(Texts(levels), c.Levels);
        EXPECT_EQ(remembered, 5);
        // Normal is preselected wherever the format offers it. Tar and Wim do not, so their first
        // and sole entry, Store, is expected instead.
        EXPECT_EQ(SelectedText(levels), c.Levels.contains("Normal") ? QStringLiteral("Normal") : c.Levels.first());
        const TOptionList methods = MethodsFor(FormatNamed(c.Format), false);
        EXPECT_EQ(Texts(methods), c.Methods);
        EXPECT_EQ(SelectedText(methods), QLatin1String(c.Default));
    }
    // The self-extractor keeps its own methods only.
    EXPECT_EQ(Texts(MethodsFor(FormatNamed("7zip"), true)), (QStringList{"LZMA", "LZMA2", "PPMd"}));
    // The reverse lookups report failure by a value outside the valid ones: -1 for an unknown
    // method, 255 for an unknown level. A level is found by its name, not its number, so the text
    // "7" is unknown too.
    EXPECT_EQ(MethodOfDisplayName(QStringLiteral("PPMd")), int(M::kPPMd));
    EXPECT_EQ(MethodOfDisplayName(QStringLiteral("nothing")), -1);
    EXPECT_EQ(LevelOfName(QStringLiteral("Ultra")), 9);
    EXPECT_EQ(LevelOfName(QStringLiteral("7")), 255);
}

// DictionarySizesFor preselects by method and level, then lowers the choice until it fits the
// memory. The memory moves the selection without shortening the list: LZMA at level 9 keeps its 13
// entries with 16 GiB, 300 MiB and 10 MiB, while the choice drops from 64 MB to 24 MB to 64 KB.
TEST(CompressionRules, DictionariesFollowLevelAndMemory)
{
    const TFormatInfo &sevenZip = FormatNamed("7zip");
    const struct
    {
        M Method;
        int Level;
        quint64 Memory;
        const char *Selected;
        // The number of sizes offered, which depends on the method and not on the level: PPMd has
        // 18 at level 9 and at level 1. A method without a dictionary, such as kGnu, has 0 and
        // selects nothing.
        int Count;
    } cases[] = {
        {M::kLZMA, 9, 16 * GiB, "64 MB", 13},
        {M::kLZMA, 9, 300 * MiB, "24 MB", 13},  // 32 MiB would need 374 MiB
        {M::kLZMA, 9, 10 * MiB, "64 KB", 13},   // nothing above 64 KiB fits
        {M::kLZMA, 5, 16 * GiB, "16 MB", 13},
        {M::kLZMA2, 3, 16 * GiB, "1 MB", 13},
        {M::kLZMA2, 1, 16 * GiB, "64 KB", 13},
        {M::kPPMd, 9, 16 * GiB, "192 MB", 18},
        {M::kPPMd, 1, 16 * GiB, "4 MB", 18},
        {M::kBZip2, 5, 16 * GiB, "900 KB", 9},
        {M::kBZip2, 3, 16 * GiB, "500 KB", 9},
        {M::kDeflate, 9, 16 * GiB, "32 KB", 1},
        {M::kDeflate64, 9, 16 * GiB, "64 KB", 1},
        {M::kPPMdZip, 5, 16 * GiB, "16 MB", 9},
        {M::kPPMdZip, 9, 16 * GiB, "128 MB", 9},
        {M::kGnu, 0, 16 * GiB, "", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.Method) << " level " << c.Level << " memory " << c.Memory);
        // The 7zip format is passed for each row, also for methods its own list does not offer,
        // such as Deflate. The sizes must therefore follow from the method.
        const TOptionList list = DictionarySizesFor(sevenZip, c.Level, c.Method, 1, c.Memory);
        EXPECT_EQ(list.Entries.size(), c.Count);
        EXPECT_EQ(SelectedText(list), QLatin1String(c.Selected));
    }
    // The list does not double from its start: it jumps from 64 KB to 1 MB and then goes up by
    // single megabytes to 4 MB. Anything that works out an index from a size has to allow for
    // this.
    EXPECT_EQ(Texts(DictionarySizesFor(sevenZip, 5, M::kLZMA, 1, 16 * GiB)).mid(0, 5),
              (QStringList{"64 KB", "1 MB", "2 MB", "3 MB", "4 MB"}));
}

// Covers the lists that depend on more than the format: word sizes on level and method, solid
// blocks on the dictionary, threads on the processors.
TEST(CompressionRules, WordSizesSolidBlocksThreadsAndEncryption)
{
    const struct
    {
        M Method;
        int Level;
        const char *Selected;
        // The largest word size offered. It belongs to the method and stays put when the level
        // changes: PPMd ends at 32 at level 9 and at level 5, though it selects 32 in one case and
        // 6 in the other.
        const char *Last;
    } words[] = {
        {M::kLZMA, 5, "32", "273"}, {M::kLZMA2, 7, "64", "273"}, {M::kPPMd, 9, "32", "32"}, {M::kPPMd, 5, "6", "32"},
        {M::kDeflate, 9, "128", "258"}, {M::kDeflate64, 1, "32", "257"}, {M::kPPMdZip, 5, "8", "16"},
    };
    for (const auto &w : words) {
        SCOPED_TRACE(testing::Message() << int(w.Method) << " level " << w.Level);
        const TOptionList list = WordSizesFor(w.Level, w.Method);
        EXPECT_EQ(SelectedText(list), QLatin1String(w.Selected));
        EXPECT_EQ(list.Entries.last().Text, QLatin1String(w.Last));
    }

    const TFormatInfo &sevenZip = FormatNamed("7zip");
    // The preselected block is 128 times the dictionary: 64 KiB gives 8 MiB, 16 MiB gives 2 GiB
    // and 32 MiB gives 4 GiB. A dictionary of 1 byte ends at the "Solid" entry, whose value
    // converts to SolidUnset and not to a size.
    const struct
    {
        quint64 Dictionary;
        const char *Selected;
        quint64 Bytes;
    } solid[] = {
        {16 * MiB, "2 GB", 2 * GiB}, {64 * KiB, "8 MB", 8 * MiB}, {32 * MiB, "4 GB", 4 * GiB}, {1, "Solid", SolidUnset},
    };
    for (const auto &s : solid) {
        SCOPED_TRACE(s.Dictionary);
        const TOptionList list = SolidBlocksFor(sevenZip, 5, s.Dictionary);
        EXPECT_EQ(SelectedText(list), QLatin1String(s.Selected));
        EXPECT_EQ(SolidBlockBytes(qint64(list.SelectedValue(0))), s.Bytes); // 64-bit: 4 GB is not 1 byte
    }
    // Level 0 stores without compressing, so there is no block to choose even for 7zip. Zip has no
    // solid blocks at any level tried here.
    EXPECT_TRUE(SolidBlocksFor(sevenZip, 0, 16 * MiB).Entries.isEmpty());
    EXPECT_TRUE(SolidBlocksFor(FormatNamed("Zip"), 5, 16 * MiB).Entries.isEmpty());
    EXPECT_EQ(SolidBlockBytes(0), 0u);

    // The last argument is the processor count. LZMA stops at 2 threads although 4 are given,
    // while Zip lists 8 counts and preselects 4, the count given.
    const TOptionList lzma = ThreadsFor(sevenZip, int(M::kLZMA), 4);
    EXPECT_EQ(Texts(lzma), (QStringList{"1", "2"}));
    EXPECT_EQ(SelectedText(lzma), QStringLiteral("2"));
    const TOptionList zip = ThreadsFor(FormatNamed("Zip"), int(M::kDeflate), 4);
    EXPECT_EQ(zip.Entries.size(), 8);
    EXPECT_EQ(SelectedText(zip), QStringLiteral("4"));
    // The same method as in the Zip case above, yet no list: whether threads are offered depends
    // on the format as well.
    EXPECT_TRUE(ThreadsFor(FormatNamed("GZip"), int(M::kDeflate), 4).Entries.isEmpty());

    // The order of the modes matters, since the dialog's box is addressed by index: for Zip, 0 is
    // ZipCrypto and 1 is AES-256. PasswordChecks below relies on this.
    EXPECT_EQ(EncryptionModesFor(sevenZip), QStringList{"AES-256"});
    EXPECT_EQ(EncryptionModesFor(FormatNamed("Zip")), (QStringList{"ZipCrypto", "AES-256"}));
    EXPECT_TRUE(EncryptionModesFor(FormatNamed("Xz")).isEmpty());
}

// Checks how an archive name is made from a file mask and how the text of the volume box becomes a
// list of byte counts.
TEST(CompressionRules, ArchiveNamesAndVolumeSizes)
{
    // The ".*" of a mask gives way to the extension, so "Group.*" becomes "Group.7z". BZip2 packs
    // one file and keeps its full name, giving "notes.txt.bz2". The tar flag turns GZip's
    // extension into tgz, and the self-extractor flag gives exe whatever the format's own
    // extension is.
    const struct
    {
        const char *Mask;
        const char *Format;
        bool Sfx, Tar;
        const char *Name;
    } names[] = {
        {"notes.txt", "BZip2", false, false, "notes.txt.bz2"}, {"Group.*", "BZip2", false, false, "Group.bz2"},
        {"Group.*", "7zip", false, false, "Group.7z"},         {"Group.*", "GZip", false, true, "Group.tgz"},
        {"*.*", "Zip", false, false, "*.zip"},                 {"folder", "7zip", true, false, "folder.exe"},
    };
    for (const auto &n : names)
        EXPECT_EQ(ArchiveNameOfMask(QLatin1String(n.Mask), ArchiveExtension(FormatNamed(n.Format), n.Sfx, n.Tar)),
                  QLatin1String(n.Name));

    // A unit may stand apart from its number, so "10 M" is one size. Reading "100 - 5" stops at
    // the dash and keeps the 100. Text that yields no size above zero, such as "M" or "0", is
    // refused.
    const struct
    {
        const char *Text;
        bool Ok;
        QList<quint64> Sizes;
    } volumes[] = {
        {"10M 20M", true, {10 * MiB, 20 * MiB}}, {"10 M", true, {10 * MiB}}, {"M", false, {}},
        {"100 - 5", true, {100}},                {"0", false, {}},           {"1G 2k", true, {GiB, 2 * KiB}},
    };
    for (const auto &v : volumes) {
        SCOPED_TRACE(v.Text);
        QList<quint64> sizes;
        EXPECT_EQ(ParseVolumeSizes(QLatin1String(v.Text), sizes), v.Ok);
        // For refused text the contents of the list are left unchecked, so callers should go by
        // the returned bool.
        if (v.Ok)
            EXPECT_EQ(sizes, v.Sizes);
    }
}

// ---------------------------------------------------------------- the dialog

class CreateArchiveDialog : public ::testing::Test
{
protected:
    // Builds a fresh dialog with fixed processors and memory, so that its lists do not vary with
    // the machine. PasswordChecks calls this again for each row, which is why the messages and
    // answers are cleared here and not just left at their initial state.
    void SetUp() override
    {
        // The folder name ends with a slash; the tests append file names to it directly.
        Dir = ZMTest::NewTempFolder(QStringLiteral("mkarc"));
        Messages.clear();
        Answers.clear();
        Dialog = std::make_unique<TformCreateArchive>();
        // The settings live in the new temporary folder, so nothing remembered by another test or
        // by the user can change the preselected entries.
        Dialog->SettingsFile = Dir + QStringLiteral("Zelmarosh.ini");
        Dialog->Processors = 4;
        Dialog->Memory = 16 * GiB;
        // Stands in for the real message window, which would block the test. It notes the text and
        // hands out the queued answers in order; with none left it returns 0, which is neither Yes
        // (6) nor No (7).
        Dialog->MessageBox = [this](const QString &text, unsigned) {
            Messages << text;
            return Answers.isEmpty() ? 0 : Answers.takeFirst();
        };
        Dialog->BaseFolder = Dir;
        Dialog->GroupedNameBody = QStringLiteral("Group");
    }
    // Sets what the dialog knows of the chosen items before showing it. Several items also enable
    // the choice of one archive per item.
    void Show(const QString &mask, bool several, bool folder)
    {
        Dialog->EnabledCreateOneArcPerItem = Dialog->ForMultipleItems = several;
        Dialog->ForAtLeastOneFolder = folder;
        Dialog->SetDstPath(Dir);
        Dialog->SetDstFilenameMask(mask);
        Dialog->show();
    }
    // Goes through the combo box as a user's choice would, so the dialog's own handlers refill the
    // lists that depend on the format.
    void Choose(const char *format) { Dialog->cboArcFormat->setCurrentText(QLatin1String(format)); }

    QString Dir;
    std::unique_ptr<TformCreateArchive> Dialog;
    QStringList Messages;
    // Button codes still to be given, taken from the front.
    QList<int> Answers;
};

// GZip holds a single file, so several items need a tar first. No leaves the dialog open for
// another choice; Yes ticks the tar box itself and goes on.
TEST_F(CreateArchiveDialog, TarQuestionForOneFileFormats)
{
    Show(QStringLiteral("Group.*"), true, false);
    Choose("GZip");
    Answers = {7}; // No
    Dialog->accept();
    EXPECT_EQ(Messages.size(), 1);
    // Zero is also the result of a dialog that was never closed, so the visibility is checked as
    // well.
    EXPECT_EQ(Dialog->result(), 0);
    EXPECT_TRUE(Dialog->isVisible());
    Answers = {6}; // Yes
    Dialog->accept();
    EXPECT_TRUE(Dialog->chkCreateTarFirst->isChecked());
    EXPECT_EQ(Dialog->result(), int(QDialog::Accepted));
    EXPECT_TRUE(Dialog->CompressionInfo().ArcPrecedeByTar);
    // The tar step agreed to in the question also changes the name: "Group.*" gives Group.tgz,
    // while the format stays atGz.
    EXPECT_EQ(Dialog->CompressionInfo().DestMask, Dir + QStringLiteral("Group.tgz"));
    EXPECT_EQ(Dialog->CompressionInfo().ArcFormat, atGz);
}

TEST_F(CreateArchiveDialog, TarChoiceDisablesTarFirstAndOffersItsMethods)
{
    Show(QStringLiteral("folder"), false, true);
    Choose("GZip");
    // Ticked while GZip is chosen, to see what becomes of the tick when the format turns to Tar.
    Dialog->chkCreateTarFirst->setChecked(true);
    Choose("Tar");
    EXPECT_FALSE(Dialog->chkCreateTarFirst->isEnabled());
    EXPECT_TRUE(Dialog->chkCreateTarFirst->isChecked());
    EXPECT_EQ(Dialog->cboCompressionLvl->count(), 1);
    EXPECT_EQ(Dialog->cboCompressionMethod->itemText(1), QStringLiteral("POSIX"));
    EXPECT_FALSE(Dialog->edPwdOri->isEnabled());
    Dialog->accept();
    // The box still shows its tick, but a disabled choice must not reach the options: a tar inside
    // a tar would be the result.
    EXPECT_FALSE(Dialog->CompressionInfo().ArcPrecedeByTar);
    // Tar has one level, Store, and passes it on as no level at all.
    EXPECT_EQ(Dialog->CompressionInfo().optComprLvl, OptionUnset);
    EXPECT_TRUE(Messages.isEmpty());
}

// Each row enters a password and its repetition and presses OK. The limits belong to the
// encryption, not to the dialog: with Zip, mode 0 refuses an accented letter and 100 characters,
// while mode 1 takes the 100, and 7zip takes the accent.
TEST_F(CreateArchiveDialog, PasswordChecks)
{
    const struct
    {
        const char *Format;
        QString Password, Confirm;
        int Encryption; // index of the encryption box
        const char *Error; // empty: accepted
    } cases[] = {
        {"7zip", QStringLiteral("abc"), QStringLiteral("abd"), 0, "ZMArcPasswordsDoNotMatch"},
        {"Zip", QStringLiteral("caf\u00e9"), QStringLiteral("caf\u00e9"), 0, "ZMArcErrPWCharSetZip"},
        {"Zip", QString(100, u'x'), QString(100, u'x'), 0, "ZMArcErrPWTooLong"},
        {"Zip", QString(100, u'x'), QString(100, u'x'), 1, ""},
        {"7zip", QStringLiteral("s\u00e9cret"), QStringLiteral("s\u00e9cret"), 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Format << " " << c.Error);
        // Called by hand because the rows share one test: without a new dialog, the messages and
        // the accepted result of one row would count for the next.
        SetUp();
        Show(QStringLiteral("a.txt"), false, false);
        Choose(c.Format);
        Dialog->edPwdOri->setText(c.Password);
        Dialog->edConfirmPwd->setText(c.Confirm);
        // Set after the format, since the modes offered depend on it.
        Dialog->cboEncryptionFormat->setCurrentIndex(c.Encryption);
        Dialog->accept();
        if (*c.Error) {
            // Comparing the whole list also makes sure that one mistake brings one message.
            EXPECT_EQ(Messages, QStringList{ZMText(c.Error)});
            EXPECT_NE(Dialog->result(), int(QDialog::Accepted));
        } else {
            EXPECT_TRUE(Messages.isEmpty());
            EXPECT_TRUE(Dialog->CompressionInfo().secEncrypt);
            EXPECT_EQ(Dialog->CompressionInfo().secPassWord, c.Password);
            // AES for Zip is named in the options as "AES256", without the dash shown in the box.
            // The 7zip row picks index 0, its sole mode, and the field stays empty.
            EXPECT_EQ(Dialog->CompressionInfo().secEncryptMode, c.Encryption == 1 ? QStringLiteral("AES256") : QString());
        }
    }
}

TEST_F(CreateArchiveDialog, RelativeDestinationIsMadeUnderThePaneFolderAndRemembered)
{
    Show(QStringLiteral("a.txt"), false, false);
    // Replaces the absolute folder set by Show with a relative one, which is resolved against
    // BaseFolder. Accepting must create that folder.
    Dialog->SetDstPath(QStringLiteral("backup"));
    Dialog->accept();
    ASSERT_EQ(Dialog->result(), int(QDialog::Accepted));
    EXPECT_TRUE(QFileInfo(Dir + QStringLiteral("backup")).isDir());
    EXPECT_EQ(Dialog->CompressionInfo().DestMask, Dir + QStringLiteral("backup/a.7z"));
    // A second dialog starts from the format and level used last.
    TformCreateArchive again;
    again.SettingsFile = Dialog->SettingsFile;
    again.LoadFromIni();
    // The history keeps the destination as it was typed, not the full path it was resolved to.
    EXPECT_EQ(again.cboDest->itemText(0), QStringLiteral("backup"));
}

TEST_F(CreateArchiveDialog, RecentDestinationIsPickedFromThePopUpList)
{
    {
        // The braces end the ini object's life before the dialog opens the same file; UpdateFile
        // writes the entries out.
        TZMIniFile ini(Dialog->SettingsFile);
        ZMRecentDestinations::Write(ini, {QStringLiteral("/zm/none"), Dir});
        ini.UpdateFile();
    }
    Show(QStringLiteral("a.txt"), false, false);
    // Emptied so that the path found at the end can have come from the click alone.
    Dialog->SetDstPath(QString());
    TMyFormSpComboList *list = ZMTest::OpenPathHistory(Dialog->cboDest);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->ItemCount(), 2);
    // A remembered folder that does not exist has no icon (-1), yet stays in the list. The
    // existing one has an icon.
    EXPECT_EQ(list->ImageIndex(0), -1);
    EXPECT_GE(list->ImageIndex(1), 0);
    ASSERT_TRUE(ZMTest::ClickPathHistoryEntry(list, 1));
    EXPECT_EQ(Dialog->DstPath(), Dir);
}

// The destination completes folders as they are typed, relative ones from
// the pane's folder, as the other operation dialogs do; Help is offered.
TEST_F(CreateArchiveDialog, DestinationCompletesFoldersAsTypedAndHelpIsOffered)
{
    for (const char *name : {"store1", "store2"})
        ASSERT_TRUE(QDir().mkpath(Dir + QLatin1String(name)));
    // Shares the prefix of both folders, so a completer that also listed files would propose it.
    ZMTest::WriteFile(Dir + QStringLiteral("storefile"), "x");
    Show(QStringLiteral("a.txt"), false, false);
    QLineEdit *edit = Dialog->cboDest->lineEdit();
    const auto proposals = [edit] { return ZMTest::CompletionProposals(edit); };
    edit->clear();
    // The text is typed key by key because QLineEdit drives its completer from key events; setting
    // the text would bring no proposals.
    QTest::keyClicks(edit, Dir + QStringLiteral("sto"));
    // An absolute start is completed to absolute paths and a relative one to relative paths, each
    // with a closing slash so that typing can go on into the folder.
    EXPECT_EQ(proposals(), (QStringList{Dir + QStringLiteral("store1/"), Dir + QStringLiteral("store2/")}));
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("store"));
    EXPECT_EQ(proposals(), (QStringList{QStringLiteral("store1/"), QStringLiteral("store2/")})) << "folders only";

    auto *help = Dialog->findChild<QPushButton *>(QStringLiteral("btnHelp"));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->text(), QStringLiteral("&Help"));
    EXPECT_TRUE(help->isVisible());
}

// Archives are written as one plain file: the self-extractor and volumes are
// never offered, and the user is told why.
TEST_F(CreateArchiveDialog, SelfExtractorAndVolumesAreOffAndSayWhy)
{
    Show(QStringLiteral("a.txt"), false, false);
    // Goes through the formats one by one, as a change of format may set the state of the boxes
    // anew.
    for (const TFormatInfo &format : ArchiveFormats()) {
        SCOPED_TRACE(format.Name.toStdString());
        Dialog->cboArcFormat->setCurrentText(format.Name);
        EXPECT_FALSE(Dialog->chkCreateSFX->isEnabled());
        EXPECT_EQ(Dialog->chkCreateSFX->toolTip(), ZMText("ZMArcSFXUnavailable"));
        EXPECT_FALSE(Dialog->cboSplitVolumeSize->isEnabled());
        EXPECT_EQ(Dialog->cboSplitVolumeSize->toolTip(), ZMText("ZMArcSplitUnavailable"));
    }
    // Whatever the boxes were made to hold, the options ask for neither.
    Choose("7zip");
    // Disabling a widget stops the user, not the code, so both boxes can still be filled here. The
    // options must ignore what they hold, and the name must end in 7z and not in exe.
    Dialog->chkCreateSFX->setChecked(true);
    Dialog->cboSplitVolumeSize->setEditText(QStringLiteral("10M 20M"));
    Dialog->accept();
    ASSERT_EQ(Dialog->result(), int(QDialog::Accepted));
    EXPECT_FALSE(Dialog->CompressionInfo().CreateSFX);
    EXPECT_FALSE(Dialog->CompressionInfo().optSplitVolumes);
    EXPECT_TRUE(Dialog->CompressionInfo().optVolumesSizes.isEmpty());
    EXPECT_EQ(Dialog->CompressionInfo().DestMask, Dir + QStringLiteral("a.7z"));
}

// Each panel rolls up by its bar and the dialog with it, as far as the
// other column lets it; unrolled, the dialog is as it was.
TEST_F(CreateArchiveDialog, EachPanelRollsTheDialogWithIt)
{
    Show(QStringLiteral("a.txt"), false, false);
    // The heights compared below are settled only once the window is really on screen and laid
    // out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Dialog.get()));
    for (TRollPanel *panel : {Dialog->rpSecurity, Dialog->rpAdvanced}) {
        SCOPED_TRACE(panel->objectName().toStdString());
        // Measured anew for each panel, with the panel rolled out, so that the second pass does
        // not depend on the first.
        const int tall = Dialog->height(), expanded = panel->height(), top = panel->y();
        // Without the animation the new height is in place as soon as HeaderClicked returns, and
        // can be compared at once.
        panel->RollAnimation = false;
        panel->HeaderClicked();
        EXPECT_EQ(panel->height(), panel->HeaderHeight() + 4);
        EXPECT_EQ(panel->y(), top) << "the bar stays where it was";
        // The dialog loses as much height as the panel did, but no more than its layout allows.
        // With a height of 600 and a panel going from 200 to 30, it would become 430, or the
        // minimum hint if that is larger.
        EXPECT_EQ(Dialog->height(), std::max(tall - (expanded - panel->height()), Dialog->minimumSizeHint().height()));
        panel->HeaderClicked();
        EXPECT_EQ(Dialog->height(), tall);
        EXPECT_EQ(panel->height(), expanded);
    }
}

} // namespace
