#pragma once
// Types shared by the view frame, its adapters and the item model.
#include <QColor>
#include <QIcon>
#include <QString>
#include <Qt>

// The view modes of a pane's list area; the values are persisted.
enum TLVViewMode : quint8 {
    vmReport = 0,      // details with columns
    vmReportLarge = 1, // one wide column with thumbnail and multi-line text
    vmIcon = 2,        // large icons
    vmList = 3,        // list
    vmThumbs = 4       // thumbnails
};

// The view modes whose rows draw the items' thumbnails.
constexpr bool ViewModeDrawsThumbnails(TLVViewMode mode) { return mode == vmReportLarge || mode == vmThumbs; }

// One column of the details view as the item model shows it.
struct TLVColumn
{
    QString Caption;
    int Width = 100;
    Qt::Alignment Alignment = Qt::AlignLeft;
    bool Visible = true;
    bool Resizable = true;
    int Tag = 0;       // the column model's list position (default column number)
    int Position = -1; // display position; -1 keeps the list position
    QIcon Image;       // shown in the header while the column has no sort image
};

// Roles the shared item model answers besides the standard ones.
namespace ZMRole {
enum : int {
    Selected = Qt::UserRole + 1, // bool: the pane's selection mark
    Bolded,                      // bool
    Folder,                      // bool
    UpDir,                       // bool: the parent-folder entry
    Compressed,                  // bool
    CustomColor,                 // QColor, invalid when none
    ImageIndex,                  // int, -1 none
    OverlayIndex,                // int, -1 none
    Ghosted,                     // bool
};
}
