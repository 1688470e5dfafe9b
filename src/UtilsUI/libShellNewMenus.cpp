/*
 * Offers the same list of new-item choices in two forms, a combo box and a menu: three fixed
 * choices first, then one for each entry of ShellNewTypes(). A choice is one int, either a fixed
 * constant or an index into that list, and both fillers get its icon and text from the same two
 * helpers.
 */
#include "UtilsUI/libShellNewMenus.h"

#include "Utils/libShellNew.h"
#include "lang/uLang.h"
#include "platform/uThemeIcon.h"

#include <QApplication>
#include <QComboBox>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMenu>
#include <QMimeDatabase>
#include <QStyle>

namespace {

// type may be null only for the three fixed choices; any other value goes on to read it.
QIcon ChoiceIcon(int choice, const TFileNew *type)
{
    QFileIconProvider provider;
    switch (choice) {
    case ZMNewSimpleFile: return provider.icon(QFileIconProvider::File);
    case ZMNewFolder: return provider.icon(QFileIconProvider::Folder);
    case ZMNewShortcut:
        return ZMThemeIcon(QStringLiteral("emblem-symbolic-link"), QApplication::style()->standardIcon(QStyle::SP_FileLinkIcon));
    }
    const QIcon themed = ZMThemeIcon(QMimeDatabase().mimeTypeForFile(type->CreationMedium).iconName());
    return themed.isNull() ? provider.icon(QFileInfo(type->CreationMedium)) : themed;
}

QString ChoiceText(int choice, const TFileNew *type)
{
    switch (choice) {
    case ZMNewSimpleFile: return ZMText("ZMCommSimpleFile");
    case ZMNewFolder: return ZMText("ZMCommFolder");
    case ZMNewShortcut: return ZMText("ZMCommShortcut");
    }
    // FileType "Text" with Extension "x" reads "Text [x]".
    return type->Extension.isEmpty() ? type->FileType : type->FileType + QStringLiteral(" [") + type->Extension + u']';
}

} // namespace

void FillNewItemCombo(QComboBox *combo)
{
    combo->clear();
    for (int choice : {ZMNewSimpleFile, ZMNewFolder, ZMNewShortcut})
        combo->addItem(ChoiceIcon(choice, nullptr), ChoiceText(choice, nullptr), choice);
    const QList<TFileNew> &types = ShellNewTypes();
    // The stored index stands for a type only while ShellNewTypes() keeps its order.
    for (int i = 0; i < types.size(); ++i)
        combo->addItem(ChoiceIcon(i, &types[i]), ChoiceText(i, &types[i]), i);
}

void FillNewItemSubmenu(QMenu *menu, const std::function<void(int choice)> &onChoice)
{
    auto add = [&](int choice, const TFileNew *type) {
        QAction *action = menu->addAction(ChoiceIcon(choice, type), ChoiceText(choice, type));
        action->setData(choice);
        // Both are captured by value, since this function has returned by the time an action
        // fires; menu as the context ends the connection with it.
        QObject::connect(action, &QAction::triggered, menu, [onChoice, choice] { onChoice(choice); });
    };
    for (int choice : {ZMNewSimpleFile, ZMNewFolder, ZMNewShortcut})
        add(choice, nullptr);
    menu->addSeparator()->setData(ZMNewSeparatorTag);
    const QList<TFileNew> &types = ShellNewTypes();
    for (int i = 0; i < types.size(); ++i)
        add(i, &types[i]);
}
