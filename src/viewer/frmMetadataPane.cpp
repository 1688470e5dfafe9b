/*
 * Fills a flat two-column list and a map from the answer a metadata reader holds. A blocking read
 * and a read with a callback both end in ShowAnswer, which takes the lines and the coordinates
 * from the reader itself, so it must run while the reader still holds the answer for that path.
 * Clear empties the pane and raises the read number, which makes a callback still under way stale.
 * The copy commands work from the model's lines.
 */
#include "viewer/frmMetadataPane.h"

#include "lang/uLang.h"
#include "viewer/ExifTool.h"
#include "viewer/frmMapsSettings.h"
#include "viewer/uZMMapPanel.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// A coordinate with its sign: the number exiftool gives, negative in the
// south and west when its text names the hemisphere but the number does not.
QString SignedCoordinate(const TDescValNum &record, QChar negativeHemisphere)
{
    // An empty result stands for no usable coordinate; ShowMap then hides the map.
    if (!record.Exists || !record.HasNumericValue)
        return {};
    const QString number = record.NumericValue.trimmed();
    // "48.5" with a text ending in "S" becomes "-48.5"; a number that already has its minus is
    // left alone, so the sign is never doubled.
    if (!number.startsWith(u'-') && record.Value.trimmed().endsWith(negativeHemisphere))
        return u'-' + number;
    return number;
}

} // namespace

void TZMMetadataModel::SetLines(const TZMMetadataList &lines)
{
    // The reset makes the tree drop its old indexes, so no line is current after a new list.
    beginResetModel();
    FLines = lines;
    endResetModel();
}

QVariant TZMMetadataModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= FLines.size())
        return {};
    const TZMMetadataLine &line = FLines[index.row()];
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return index.column() == 0 ? line.Name : (line.IsHeader ? QString() : line.Value);
    if (role == Qt::FontRole && line.IsHeader) {
        // Only the weight is set, so the family and size still come from the tree's own font.
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    return {};
}

QVariant TZMMetadataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return ZMText(section == 0 ? "ZMListColName" : "ZMListColAttrs");
}

TFrmMetadataPane::TFrmMetadataPane(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("dckpnlMetadata"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FModel = new TZMMetadataModel(this);
    FTree = new QTreeView(this);
    FTree->setRootIsDecorated(false);
    FTree->setUniformRowHeights(true);
    FTree->setModel(FModel);
    FTree->header()->setStretchLastSection(true);
    FTree->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(FTree, 1);
    FMapPanel = new TZMMapPanel(this);
    FMapPanel->ShownPath = [this] { return FPath; };
    // Another service or key: the map of the shown file is asked again.
    connect(FMapPanel, &TZMMapPanel::ProviderButtonClicked, this, [this] {
        ShowMapsSettings(window(), [this] { ShowMetadataAndMap(FPath, true); });
    });
    layout->addWidget(FMapPanel);

    FPopup = new QMenu(this);
    QAction *copyLine = FPopup->addAction(ZMText("ZMViewMetaCopyLine"), this, &TFrmMetadataPane::CopySelectedLine);
    FPopup->addAction(ZMText("ZMViewMetaCopyAll"), this, &TFrmMetadataPane::CopyAll);
    // Checked on the menu itself, not in the tree's handler below, so it also holds when the menu
    // is opened from elsewhere.
    connect(FPopup, &QMenu::aboutToShow, this, [this, copyLine] { copyLine->setEnabled(FTree->currentIndex().isValid()); });
    connect(FTree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { FPopup->popup(FTree->viewport()->mapToGlobal(p)); });
}

void TFrmMetadataPane::Clear()
{
    FPath.clear();
    FPendingPath.clear();
    // A callback compares the number it captured with this one, so raising it drops the answer to
    // an earlier read.
    ++FReadNumber;
    FModel->SetLines({});
    FMapPanel->HideMap();
}

void TFrmMetadataPane::ShowMetadataAndMap(const QString &path, bool clearFirst)
{
    if (clearFirst || path != FPath)
        Clear();
    if (path.isEmpty() || !FModel->Lines().isEmpty())
        return;
    ShowAnswer(path, Reader().GetExifInfo(path));
}

void TFrmMetadataPane::ShowMetadataAndMapLater(const QString &path)
{
    // A file already asked for, or shown with lines, is not read twice; one whose list is empty
    // is.
    if (path.isEmpty() || path == FPendingPath || (path == FPath && !FModel->Lines().isEmpty()))
        return;
    Clear();
    FPendingPath = path;
    // Taken after Clear, which raises the number too: from 4, Clear makes it 5 and this read gets
    // 6.
    const quint64 number = ++FReadNumber;
    // The pane may be destroyed before the answer comes; the QPointer is null then and nothing is
    // touched.
    Reader().GetExifInfoAsync(path, [pane = QPointer<TFrmMetadataPane>(this), path, number](bool answered) {
        if (pane && pane->FReadNumber == number && pane->FPendingPath == path) {
            // Emptied first, so that IsReading is already false for whoever handles MetadataShown.
            pane->FPendingPath.clear();
            pane->ShowAnswer(path, answered);
        }
    });
}

void TFrmMetadataPane::ShowAnswer(const QString &path, bool answered)
{
    FPath = path;
    FModel->SetLines(MetadataListOfAnswer(Reader(), answered));
    ShowMap(path);
    // The names take what they need, but at most half: the values matter more.
    FTree->resizeColumnToContents(0);
    // Names 300 wide in a viewport of 400 get 200; in a viewport of 100 the limit is 80, not 50.
    FTree->setColumnWidth(0, qMin(FTree->columnWidth(0), qMax(80, FTree->viewport()->width() / 2)));
    // Sent last: the path, the lines and the map are in place for the receivers.
    emit MetadataShown(path);
}

void TFrmMetadataPane::ShowMap(const QString &path)
{
    const TExifToolStayOpen &reader = Reader();
    const QString location = QStringLiteral("Location");
    const QString latitude = SignedCoordinate(reader.GetExifInfoRecord(location, QStringLiteral("GPSLatitude")), u'S');
    const QString longitude = SignedCoordinate(reader.GetExifInfoRecord(location, QStringLiteral("GPSLongitude")), u'W');
    if (latitude.isEmpty() || longitude.isEmpty())
        FMapPanel->HideMap();
    else
        FMapPanel->ShowMapOf(path, latitude, longitude); // hides itself for a position that is none
}

TExifToolStayOpen &TFrmMetadataPane::Reader() const { return FReader ? *FReader : ZMMetadataReader(); }

// Asking for the angle may block on a read and also makes this file the one the pane shows.
int TFrmMetadataPane::OrientationDegrees(const QString &path)
{
    TExifToolStayOpen &reader = Reader();
    // The reader keeps only its last answer: another file's is read again.
    ShowMetadataAndMap(path, reader.CurrentFilename() != path);
    // An empty list, or one that does not begin with a header, counts as no answer.
    if (Lines().isEmpty() || !Lines().first().IsHeader)
        return -1;
    const TDescValNum orientation = reader.GetExifInfoRecord(QStringLiteral("Image"), QStringLiteral("Orientation"));
    // A missing or unreadable number becomes 0 and so falls to the default, no turn.
    switch (orientation.HasNumericValue ? orientation.NumericValue.toInt() : 0) {
    case 3: return 180;
    case 6: return 90;
    case 8: return 270;
    default: return 0;
    }
}

QString TFrmMetadataPane::SelectedLineText() const
{
    // The model is flat and unsorted, so the tree's row is the index into the lines.
    const QModelIndex current = FTree->currentIndex();
    if (!current.isValid())
        return {};
    return MetadataLineForCopy(FModel->Lines().at(current.row()), true);
}

QString TFrmMetadataPane::AllLinesText() const
{
    QString text;
    for (const TZMMetadataLine &line : FModel->Lines())
        text += MetadataLineForCopy(line, false);
    return text;
}

void TFrmMetadataPane::CopySelectedLine()
{
    const QString text = SelectedLineText();
    // The clipboard keeps its content when there is nothing to copy.
    if (text.isEmpty()) {
        QApplication::beep();
        return;
    }
    QApplication::clipboard()->setText(text);
}

void TFrmMetadataPane::CopyAll() { QApplication::clipboard()->setText(AllLinesText()); }
