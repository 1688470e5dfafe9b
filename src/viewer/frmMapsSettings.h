#pragma once
// "Maps settings": the map service the info pane uses and the users' keys
// for the services that need one. Keys are typed masked and kept in the
// secret store; a service that needs a key is offered once its key is filled.
//
// Thread rules: UI thread.
#include <QDialog>
#include <QList>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;

class TformMapsSettings : public QDialog
{
    Q_OBJECT
public:
    explicit TformMapsSettings(QWidget *parent = nullptr);

    QComboBox *cboMapProviders;
    QWidget *pnlKeys;
    QList<QLineEdit *> KeyEdits; // one per service that needs a key, tag = service
    QLabel *lblSessionOnly;      // shown when no secret store keeps the keys

    // The combo lists the services without a key and those whose key is filled.
    void RefillProviders();
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void PutStoredKeys();
};

// The viewer's map-service button and the options dialog: opens the dialog
// window-modal; onChanged runs after OK (the map is asked again).
void ShowMapsSettings(QWidget *parent, std::function<void()> onChanged);
