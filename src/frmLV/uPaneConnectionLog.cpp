#include "frmLV/uPaneConnectionLog.h"

#include <QEvent>
#include <QListWidget>
#include <QSplitter>

QColor FTPLogLineColor(const QString &line, const QColor &background)
{
    if (!line.startsWith(u'<'))
        return QColor();
    const qsizetype colon = line.indexOf(QLatin1String(" : "));
    const QChar code = colon >= 0 && colon + 3 < line.size() ? line.at(colon + 3) : QChar();
    const bool failed = code == u'4' || code == u'5';
    // Deep colours on a light list, light ones on a dark skin's list.
    if (background.lightness() < 128)
        return failed ? QColor(255, 170, 170) : QColor(140, 225, 140);
    return failed ? QColor(192, 0, 0) : QColor(0, 110, 0);
}

TPaneConnectionLog::TPaneConnectionLog(QSplitter *split, std::function<void()> onClicked)
    : QObject(split), FSplit(split), FOnClicked(std::move(onClicked))
{
}

void TPaneConnectionLog::Make()
{
    if (FList)
        return;
    FList = new QListWidget(FSplit);
    FList->setObjectName(QStringLiteral("spTBXlbFTPLog"));
    FList->setUniformItemSizes(true);
    FList->setFocusPolicy(Qt::NoFocus);
    // The log keeps no keys of its own: a click on it enters its pane as a
    // click on the list does, so the window's commands and the list's keys
    // (F5, Enter, ...) then act on the server, not on the other pane.
    FList->viewport()->installEventFilter(this);
    FSplit->insertWidget(0, FList);
    FList->show();
    // A few lines high; the list keeps the rest.
    FSplit->setSizes({90, qMax(100, FSplit->height() - 90)});
}

void TPaneConnectionLog::Show(bool kept, QStringList &log)
{
    if (!kept) {
        if (FList)
            FList->hide();
        return;
    }
    Make();
    FList->show();
    if (log.size() > 200)
        log.erase(log.begin(), log.end() - 200);
    FList->clear();
    for (const QString &line : std::as_const(log)) {
        auto *item = new QListWidgetItem(line, FList);
        if (const QColor color = FTPLogLineColor(line, FList->palette().color(QPalette::Base)); color.isValid())
            item->setForeground(color);
    }
    FList->setCurrentRow(FList->count() - 1);
}

bool TPaneConnectionLog::eventFilter(QObject *watched, QEvent *event)
{
    if (FList && event->type() == QEvent::MouseButtonPress && watched == FList->viewport() && FOnClicked)
        FOnClicked();
    return QObject::eventFilter(watched, event);
}
