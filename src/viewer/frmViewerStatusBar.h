#pragma once
// What the viewer frame shows about the shown file around its views: the
// status bar under them and the file label over them.
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;

// A code page field first (a button opening the code page menu, or a label),
// then the place in the shown text and the file's size.
class TViewerStatusBar : public QWidget
{
public:
    explicit TViewerStatusBar(QWidget *parent);
    // A button opening the menu, hidden until shown: first (the code page) or last.
    QToolButton *AddMenuButton(QMenu *menu, bool first);
    // The first field: the code page as a button to choose another (the text
    // view), as a label (the code view's encoding), or neither.
    void ShowCodePageAs(bool button, bool label);
    void SetCodePage(const QString &text);
    // Row and column ("--" for none), offset (also in hexadecimal), the
    // selection's length, the file's size (also in the unit that suits it).
    void ShowPlace(qint64 row, qint64 column, qint64 offset, qint64 selLength, qint64 size);
    QStringList Texts() const;

private:
    QList<QLabel *> FLabels;
    QToolButton *FCodePageButton = nullptr;
};

// The shown path, shortened to its width; a click shows it whole in an edit
// to select and copy from (a right click with the edit's menu) until the
// edit is left or Escape pressed.
class TViewerFileLabel : public QWidget
{
public:
    explicit TViewerFileLabel(QWidget *parent);
    void SetText(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Elide();
    void ShowEdit(const QPoint *contextMenuAt);
    void ShowLabel();

    QLabel *FLabel = nullptr;
    QLineEdit *FEdit = nullptr; // made on the first click
    QString FText;              // the whole text; the label shows as much as fits
};
