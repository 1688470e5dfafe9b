#pragma once
// A pane's connection log: the lines a server location exchanged, shown above
// the list while such a location is shown (made the first time one is).
#include <QColor>
#include <QObject>
#include <QStringList>

#include <functional>

class QListWidget;
class QSplitter;

// Colour of a line of the FTP log on the list's background: server replies
// green, error replies (4xx, 5xx) red, both readable on a light or a dark
// skin; commands and other lines have none (the normal text colour).
QColor FTPLogLineColor(const QString &line, const QColor &background);

class TPaneConnectionLog : public QObject
{
public:
    // split: the splitter the list stands in, the log goes above it;
    // onClicked: a press on the log (it keeps no keys of its own).
    TPaneConnectionLog(QSplitter *split, std::function<void()> onClicked);

    // Shows the log's last 200 lines (the older ones are dropped from it),
    // or hides the log where the location keeps none.
    void Show(bool kept, QStringList &log);
    QListWidget *List() const { return FList; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Make();
    QSplitter *FSplit;
    std::function<void()> FOnClicked;
    QListWidget *FList = nullptr; // made when a server is first shown
};
