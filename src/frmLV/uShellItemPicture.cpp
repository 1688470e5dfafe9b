/*
 * Draws a shell item's icon into an off-screen pixmap, using the parent folder binding for its
 * shared and ghosted states.
 */
#include "frmLV/uShellItemPicture.h"

#include "frmLV/frmLVSyncsManager.h"
#include "Utils/uImageLists.h"
#include "Utils/uPIDL.h"
#include "Utils/uSettings.h"

#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QWidget>

QIcon ShellItemSmallPicture(const ItemIdList &pidl, const QWidget *widget)
{
    ShellFolderPtr parent;
    ItemIdList child;
    if (pidl.IsNone() || !BindToParentFolder(pidl, parent, child))
        return {};
    const int side = widget->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, widget);
    // Sized in device pixels but painted in logical ones: side 16 at ratio 2 gives 32 x 32 pixels,
    // still addressed as 0, 0, 16, 16.
    QPixmap picture(QSize(side, side) * widget->devicePixelRatio());
    picture.setDevicePixelRatio(widget->devicePixelRatio());
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    const bool shared = ShellItemIsShared(parent, child) && ZMSettings::ForceSharedOverlay;
    DrawItemPicture(&painter, QRect(0, 0, side, side), TZMImageList::GetSystemIconIndex(pidl),
                    GetShellOverlayIndex(pidl, shared), ShellItemIsGhosted(parent, child));
    // Painting must end before the icon shares the pixmap's data.
    painter.end();
    return QIcon(picture);
}
