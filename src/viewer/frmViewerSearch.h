#pragma once
// The viewer frame's search pane, above its status bar: the value with its
// history, the buttons that find the next or previous match, the options,
// and how the box shows the last result.
#include <QPalette>
#include <QWidget>

class QComboBox;
class QTimer;
class QToolButton;

class TViewerSearchPane : public QWidget
{
    Q_OBJECT
public:
    // The options, in the order of their buttons.
    enum TOption { soHexa, soCase, soWord, soHighlight, soCount };
    // The setting each option is kept in.
    static const char *OptionSetting(TOption option);

    explicit TViewerSearchPane(QWidget *parent);
    QString Value() const;
    void SetValue(const QString &value);
    // The value in the box's history, first; a value shown whole selected
    // (the word the pane opened with) stays so: what is typed next replaces it.
    void KeepInHistory();
    // The box takes the focus, its value selected.
    void FocusValue();
    bool Option(TOption option) const;
    bool OptionShown(TOption option) const;
    // Sets the button without telling OptionToggled.
    void SetOption(TOption option, bool on);
    // A document's pages and rich text hold text, not bytes: no marks, no
    // hexadecimal. The option buttons share one width, the widest caption's.
    void OfferByteOptions(bool offered);
    // The box's colours for a result (failColor: for nothing found); a search
    // that went round past the end, or found nothing, flashes the box twice.
    void ShowResult(bool found, bool wrapped, const QColor &failColor);

signals:
    void FindNextAsked();
    void FindPrevAsked();
    void CloseAsked();
    void ValueEdited(const QString &value);
    void OptionToggled(TViewerSearchPane::TOption option, bool on);
    // Enter in the box (Ctrl+Enter too); boxHadFocus: the box had the keys.
    void EnterPressed(bool boxHadFocus);
    void EscapePressed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SetBoxPalette(const QPalette &palette);
    void Flash();
    void ShowFlashStep();

    QComboBox *FValue = nullptr;
    QToolButton *FOptions[soCount] = {};
    QPalette FResting; // the box's colours for the last result
    QTimer *FFlash = nullptr;
    int FFlashSteps = 0;
};
