#pragma once
// The "New" choices of libShellNew offered in a combo box or a submenu, with
// their icons.
#include <functional>

class QComboBox;
class QMenu;

// Fills a combo box (item data = the choice) or a submenu (action data = the
// tag); the menu's actions call onChoice with their tag.
void FillNewItemCombo(QComboBox *combo);
void FillNewItemSubmenu(QMenu *menu, const std::function<void(int choice)> &onChoice);
