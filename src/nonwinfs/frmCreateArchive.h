#pragma once
// The archive creation dialog: destination, name, format and options of the
// archives made of a pane's selection. Its lists follow the chosen format,
// level and method by the rules of uCompressionInfo.h; OK checks the choices
// and fills CompressionInfo. Shown with open(); the caller goes on from
// finished().
#include "nonwinfs/uCompressionInfo.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class TRollPanel;

class TformCreateArchive : public QDialog
{
    Q_OBJECT
public:
    explicit TformCreateArchive(QWidget *parent = nullptr);

    // Set by the caller before showing.
    QString DstPath() const;
    void SetDstPath(const QString &path);
    QString Filter() const;
    void SetFilter(const QString &mask);
    QString DstFilenameMask() const { return FDstFilenameMask; }
    void SetDstFilenameMask(const QString &mask);
    bool EnabledCreateOneArcPerItem = false;
    bool ForMultipleItems = false;
    bool ForAtLeastOneFolder = false;
    QString GroupedNameBody;
    // A relative destination is put under this folder (the pane's).
    QString BaseFolder;
    QString SettingsFile;
    // The machine the lists are made for (tests set their own).
    int Processors;
    quint64 Memory;
    // Shows a message box (TaskMessageBox flags); tests answer it.
    std::function<int(const QString &text, unsigned flags)> MessageBox;

    // The result of OK.
    const TCompressionInfo &CompressionInfo() const { return FCompressionInfo; }

    // Rebuilds every list for the current format (after Processors or Memory changed).
    void RebuildAll();
    void LoadFromIni();
    void SaveToIni();
    void accept() override;

    // The controls, by their names in the layout.
    QComboBox *cboArcFormat, *cboOutArcMask, *cboFileFilter, *cboCompressionLvl, *cboCompressionMethod,
        *cboDictionarySize, *cboWordSize, *cboSolidBlockSize, *cboNbrCPUThread, *cboSplitVolumeSize,
        *cboEncryptionFormat, *cboDest;
    QCheckBox *chkCreateSFX, *ChkOneArcByItemToHandle, *chkCreateTarFirst, *ChkShowPwd, *chkEncryptNames;
    QLineEdit *edPwdOri, *edConfirmPwd;
    QLabel *lblTotCPU;
    TRollPanel *rpSecurity, *rpAdvanced;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    const TFormatInfo &Format() const;
    int Level() const;
    int Method() const;
    void FormatChanged();
    void LevelChanged();
    void MethodChanged();
    void FillLevels();
    void FillMethods();
    void FillDictionaryAndWords();
    void FillSolidBlocks();
    void FillThreads();
    void UpdateAvailability();
    void UpdateSfxState();
    void UpdateSplitState();
    void UpdateArchiveName();
    void FillEncryptionModes();
    bool Fail(const QString &text, QWidget *focus);
    QString ResolvedDestination() const;

    QString FDstFilenameMask;
    int FLastArcFormatUsed = 0;
    int FLastLevelUsed = 5;
    TCompressionInfo FCompressionInfo;
};
