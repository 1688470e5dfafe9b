#pragma once
// The viewer's "Info" pane: the shown file's metadata in a two-column list
// (name, value), read once per file by the metadata reader, and below it a
// map of the file's GPS position, hidden for a file without one.
#include "viewer/uZMMetadataMM.h"

#include <QAbstractTableModel>
#include <QWidget>

class QMenu;
class QTreeView;
class TExifToolStayOpen;
class TZMMapPanel;

class TZMMetadataModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void SetLines(const TZMMetadataList &lines);
    const TZMMetadataList &Lines() const { return FLines; }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(FLines.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    TZMMetadataList FLines;
};

class TFrmMetadataPane : public QWidget
{
    Q_OBJECT
public:
    explicit TFrmMetadataPane(QWidget *parent = nullptr);

    // Reads the file's metadata unless the list holds it already (clearFirst
    // forces a new read). Nothing for an empty path.
    void ShowMetadataAndMap(const QString &path, bool clearFirst = false);
    // The same without waiting: the list fills when the reader's answer
    // arrives (MetadataShown then), empty until then. A later read of
    // either form, or Clear, takes the place of a pending one.
    void ShowMetadataAndMapLater(const QString &path);
    bool IsReading() const { return !FPendingPath.isEmpty(); }
    // Forgets the list: the next ShowMetadataAndMap reads again.
    void Clear();
    const TZMMetadataList &Lines() const { return FModel->Lines(); }
    QString ShownPath() const { return FPath; }
    QTreeView *Tree() const { return FTree; }
    // "Copy selected line" and "Copy all"; the playlist shows it too.
    QMenu *Popup() const { return FPopup; }
    TZMMapPanel *MapPanel() const { return FMapPanel; }

    // The clipboard texts of "Copy selected line" and "Copy all".
    QString SelectedLineText() const;
    QString AllLinesText() const;
    void CopySelectedLine();
    void CopyAll();

    // How far a picture is turned by its "Orientation" (3: 180, 6: 90, 8:
    // 270; else 0), read with the rest of its metadata; -1 when the reader
    // did not answer.
    int OrientationDegrees(const QString &path);

    // Where the metadata comes from; the process-wide reader by default.
    void SetReader(TExifToolStayOpen *reader) { FReader = reader; }
    TExifToolStayOpen &Reader() const;

signals:
    // The list was read for a file.
    void MetadataShown(const QString &path);

private:
    // Shows the reader's current answer, read for path.
    void ShowAnswer(const QString &path, bool answered);
    // The map of the position the reader found for the file, when it has one.
    void ShowMap(const QString &path);

    TZMMetadataModel *FModel;
    QTreeView *FTree;
    TZMMapPanel *FMapPanel;
    QMenu *FPopup;
    QString FPath;
    QString FPendingPath; // asked for, its answer not in yet
    // Counts the reads asked for: an answer to an earlier read of the same
    // file (before it changed, before a Clear) is not taken for the last one.
    quint64 FReadNumber = 0;
    TExifToolStayOpen *FReader = nullptr;
};
