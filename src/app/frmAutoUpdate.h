#pragma once
// The update dialog: the current and the new version, what is new, and a
// postpone menu. OK only closes: its hint names the download page, the
// program downloads and starts nothing.
#include <QDialog>

class QLabel;
class QPushButton;

class TfrmAutoUpdate : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAutoUpdate(QWidget *parent = nullptr);

    // Shows both versions and opens the dialog window-modal (it returns at once).
    void ShowConfirm(const QString &current, const QString &newer);

    // The postpone items: no automatic check before now plus a day, a week or
    // a calendar month; the dialog closes as Cancel.
    void itAUNextDayClick();
    void itAUNextWeekClick();
    void itAUNextMonthClick();

private:
    void Postpone(const QDateTime &until);
    void ApplyTexts();

    QLabel *FTitle, *FFromCaption, *FToCaption, *FQuestion;
    QLabel *lblVersionFrom, *lblVersionTo, *lblWhatsNew;
    QPushButton *FHelp, *FPostpone, *FOK;
};
