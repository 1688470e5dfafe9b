#pragma once
// The splash window shown while the main window is built, and the about box.
// Both take the product's name, tag line and version from the executable's
// version information, so that the build alone names the product.
#include <QDialog>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QTextBrowser;

// The texts both windows show.
struct TProductTexts
{
    QString Name;    // the product name, with the portable mark in portable mode
    QString TagLine; // the file description without the product prefix
    QString Version; // the product version
};
// The tag line in a file description: the rest after "Zelmarosh - " or
// "Zelmarosh x64 - ", else the whole description.
QString TagLineOf(const QString &fileDescription);
// From this executable's version information; portableMark follows the name
// in parentheses when not empty.
TProductTexts ProductTexts(const QString &portableMark);

// A label's text becomes a link to a web address in the colour of the skin
// in force (set it again after a skin change); the address is its hint.
void SetWebLink(QLabel *label, const QString &text, const QString &address, bool underlined);

class TSplash : public QWidget
{
    Q_OBJECT
public:
    TSplash();
    // The status line takes the key's text and is painted at once (the
    // window is built without the event loop running in between); a splash
    // not yet drawn by the event loop is not on the screen to show it.
    void SetStatus(const char *textKey);

protected:
    // A question asked while the window is built (a server's login, an
    // archive's password) is not hidden behind the splash: the splash goes.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *lblAboutName, *lblAboutTagLine, *lblAboutVersion;
    QLineEdit *Label2;
};

// The splash of this process while the main window is built (none in other
// roles); SplashStatus does nothing without one.
void SetSplash(TSplash *splash);
void SplashStatus(const char *textKey);

class TFrmAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmAbout(QWidget *parent = nullptr);

    QTextBrowser *Credits() const { return FCredits; }
    // "credits.html" beside the executable, else the built-in page of the
    // libraries the program uses. Links open in the user's browser (http and
    // https only); the page stays.
    void LoadCredits();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void LanguageChanged();
    // The page in the colours of the skin in force.
    void ApplySkinColors();

    QLabel *lblAboutName, *lblAboutTagLine, *lblAboutVersion;
    QLabel *FLicense, *FDonate, *FHome;
    QTextBrowser *FCredits;
};
