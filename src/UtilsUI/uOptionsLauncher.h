#pragma once
// The options dialog belongs to the application layer, but the viewer opens
// it on its own page too. The application registers how the dialog is shown
// at start-up, in every role; callers below it go through this seam.
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

struct TOptionsRequest
{
    QString RequestedPage;        // tab item to open on, such as "tiViewers"; empty: the whole dialog
    QStringList ListViewerModes;  // the caller's viewer mode captions, by mode number
};

// Shows the dialog modally; true when settings were applied.
using TOptionsLauncher = std::function<bool(QWidget *parent, const TOptionsRequest &request)>;

void RegisterOptionsLauncher(TOptionsLauncher launcher);
bool HasOptionsLauncher();
// False without a registered launcher.
bool ShowOptions(QWidget *parent, const TOptionsRequest &request);
