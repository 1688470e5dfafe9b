/*
 * Serves icons from two kinds of list behind one class. A system list holds no pictures: it asks
 * IconRegistry for them, passing its own width, so an index means the same icon in all four shared
 * lists. A private list keeps two parallel arrays, the pictures as inserted and the pictures at
 * display size, and its indexes count insertions from 0. Overloads that take a path, an item-ID
 * list or a CSIDL turn it into a shared index first and then go through the overload for an index.
 */
#include "Utils/uImageLists.h"

#include "Utils/uPIDL.h"
#include "platform/IconRegistry.h"

#include <QImageReader>
#include <QPainter>

#include <array>
#include <cstdlib>
#include <memory>
#include <mutex>

// FHeight copies FWidth, which works because the class declares FWidth first: members are
// initialised in declaration order, not in the order written here.
TZMImageList::TZMImageList(bool aSystem, TImgListStyle imgStyle)
    : FSystemImgList(aSystem), FWidth(NominalSize(imgStyle)), FHeight(FWidth),
      FImagelistStyle(imgStyle)
{
}

int TZMImageList::NominalSize(TImgListStyle Style)
{
    switch (Style) {
    case TImgListStyle::ilsSmall: return 16;
    case TImgListStyle::ilsLarge: return 32;
    case TImgListStyle::ilsExtraLarge: return 48;
    case TImgListStyle::ilsJumbo: return 256;
    }
    // Only a value cast from outside the enumeration gets this far.
    return 16;
}

int TZMImageList::GetSystemIconIndex(const QString &Path)
{
    return IconRegistry::Instance().IndexForPath(Path);
}

int TZMImageList::GetSystemIconIndex(const ItemIdList &FullID)
{
    // The first to ask (a side panel filled before any list asked for an
    // icon) finds the system image list ready, not an index of -1.
    InitSystemImageLists();
    return FullID.IsNone() ? -1 : GetSystemIconIndexOfPIDL(FullID);
}

int TZMImageList::Count() const
{
    return FSystemImgList ? IconRegistry::Instance().Count() : int(FPictures.size());
}

QPixmap TZMImageList::Pixmap(int Index) const
{
    if (FSystemImgList)
        return IconRegistry::Instance().Pixmap(Index, FWidth);
    return Index >= 0 && Index < FPictures.size() ? FPictures[Index] : QPixmap();
}

bool TZMImageList::ExtractIcon(int Index, QIcon &Glyph) const
{
    const QPixmap pixmap = Pixmap(Index);
    // A bad index arrives here as a null picture; Glyph then keeps what the caller had in it.
    if (pixmap.isNull())
        return false;
    Glyph = QIcon(pixmap);
    return true;
}

bool TZMImageList::ExtractIcon(const QString &Path, QIcon &Glyph) const
{
    return ExtractIcon(GetSystemIconIndex(Path), Glyph);
}

bool TZMImageList::ExtractIcon(const ItemIdList &FullID, QIcon &Glyph) const
{
    return ExtractIcon(GetSystemIconIndex(FullID), Glyph);
}

bool TZMImageList::ExtractIcon(TCSIDL CSIDL, QIcon &Glyph) const
{
    return ExtractIcon(GetSpecialFolderPIDL(CSIDL.Value), Glyph);
}

bool TZMImageList::ExtractHIcon(const ItemIdList &FullID, QIcon &HIconSized) const
{
    return FSystemImgList && ExtractIcon(FullID, HIconSized);
}

void TZMImageList::Clear()
{
    if (FSystemImgList)
        return;
    // Both arrays are emptied together, because SetSize uses a position in FOriginals to write
    // into FPictures.
    FPictures.clear();
    FOriginals.clear();
}

void TZMImageList::SetSize(int Width, int Height)
{
    if (FSystemImgList || Width <= 0 || Height <= 0)
        return;
    FWidth = Width;
    FHeight = Height;
    // Redraws from the pictures as inserted, not from FPictures, so going from 32 to 16 and back
    // to 32 loses no detail.
    for (int i = 0; i < FOriginals.size(); ++i)
        FPictures[i] = Fitted(FOriginals[i]);
}

QPixmap TZMImageList::Fitted(const QPixmap &Glyph) const
{
    QPixmap canvas(FWidth, FHeight);
    canvas.fill(Qt::transparent);
    QPixmap glyph = Glyph;
    // Only a picture too large in either direction is scaled, with its proportions kept; a smaller
    // one keeps its size. In a 32x32 list a 64x32 picture becomes 32x16 and is drawn at (0, 8),
    // and a 16x16 one is drawn at (8, 8).
    if (glyph.width() > FWidth || glyph.height() > FHeight)
        glyph = glyph.scaled(FWidth, FHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&canvas);
    painter.drawPixmap((FWidth - glyph.width()) / 2, (FHeight - glyph.height()) / 2, glyph);
    return canvas;
}

int TZMImageList::InsertGlyphInImgl(const QPixmap &Glyph)
{
    if (FSystemImgList || Glyph.isNull())
        return -1;
    FOriginals.append(Glyph);
    FPictures.append(Fitted(Glyph));
    return int(FPictures.size()) - 1;
}

int TZMImageList::InsertGlyphInImgl(const QIcon &Glyph)
{
    if (Glyph.isNull())
        return -1;
    return InsertGlyphInImgl(Glyph.pixmap(QSize(FWidth, FHeight)));
}

int TZMImageList::InsertGlyphInImgl(const QString &aFileIconShortPath)
{
    const QIcon icon(aFileIconShortPath);
    // A QIcon made from a file name is not null even when the file cannot be read, so the null
    // test in the QIcon overload would not catch it. The file is refused when QIcon lists no sizes
    // and the reader reports an empty size as well.
    if (icon.availableSizes().isEmpty() && QImageReader(aFileIconShortPath).size().isEmpty())
        return -1;
    return InsertGlyphInImgl(icon);
}

namespace {
// The picture of an icon file closest to a wanted size (an ICO holds one
// icon in several sizes); null when the file cannot be read.
QImage ReadIconPicture(const QString &FromFile, int WantedSize)
{
    QImageReader reader(FromFile);
    QImage best;
    // imageCount() is 0 for formats without several images, such as PNG, yet their one picture
    // must still be read.
    const int frames = std::max(1, reader.imageCount());
    for (int i = 0; i < frames; ++i) {
        // Frame 0 is read without a jump, so a format that cannot jump still gives its first
        // picture.
        if (i > 0 && !reader.jumpToImage(i))
            break;
        const QImage frame = reader.read();
        if (frame.isNull())
            continue;
        const auto distance = [WantedSize](const QImage &image) {
            return std::abs(std::max(image.width(), image.height()) - WantedSize);
        };
        // Distance is measured on the longer side. With 32 wanted, frames of 16, 48 and 32 are 16,
        // 16 and 0 away: 48 does not replace 16, because on a tie the earlier frame stays, and
        // then 32 wins.
        if (best.isNull() || distance(frame) < distance(best))
            best = frame;
    }
    return best;
}
} // namespace

int TZMImageList::ExtractIconFromFile(const QString &FromFile, int Index, TZMImageList &imgList) const
{
    if (FImagelistStyle == TImgListStyle::ilsExtraLarge || FImagelistStyle == TImgListStyle::ilsJumbo)
        return -1;
    if (Index != 0) // an icon or picture file holds one icon
        return -1;
    // The frame is chosen by this list's style, not by a size given to SetSize; the insertion
    // below then fits it to the size of imgList.
    const int wanted = FImagelistStyle == TImgListStyle::ilsSmall ? 16 : 32;
    const QImage picture = ReadIconPicture(FromFile, wanted);
    if (picture.isNull())
        return -1;
    return imgList.InsertGlyphInImgl(QPixmap::fromImage(picture));
}

bool TZMImageList::ExtractHIconFromFile(const QString &FromFile, int Index, QIcon &HIconSized) const
{
    if (Index != 0)
        return false;
    // Through a private list of this list's size, which centres the picture
    // on a transparent square.
    TZMImageList sized(false, FImagelistStyle);
    // The constructor sets the nominal size of the style; this carries over a different size that
    // this list was given.
    sized.SetSize(FWidth, FHeight);
    // The longer side decides which frame is read: a 24x32 list asks for the one closest to 32.
    const QImage picture = ReadIconPicture(FromFile, std::max(FWidth, FHeight));
    if (picture.isNull() || sized.InsertGlyphInImgl(QPixmap::fromImage(picture)) < 0)
        return false;
    HIconSized = QIcon(sized.Pixmap(0));
    return true;
}

bool TZMImageList::ExtractAllIconsFromFile(const QString &FromFile, TZMImageList &imgList) const
{
    if (FImagelistStyle == TImgListStyle::ilsExtraLarge || FImagelistStyle == TImgListStyle::ilsJumbo)
        return false;
    // A private imgList is emptied before the file is read, so a file that cannot be read leaves
    // it empty, while the style test above returns with it untouched.
    imgList.Clear();
    return ExtractIconFromFile(FromFile, 0, imgList) >= 0;
}

int TZMImageList::CopyFromSysToImgList(int index, TZMImageList &imgList) const
{
    if (!FSystemImgList)
        return -1;
    const QPixmap pixmap = Pixmap(index);
    return pixmap.isNull() ? -1 : imgList.InsertGlyphInImgl(pixmap);
}

int TZMImageList::CopyFromSysToImgList(const QString &FilePathName, TZMImageList &imgList) const
{
    return CopyFromSysToImgList(GetSystemIconIndex(FilePathName), imgList);
}

int TZMImageList::StretchCopyFromZMImgl(int SrcIndex, const TZMImageList &SrcZMImageList)
{
    if (FSystemImgList)
        return -1;
    const QPixmap source = SrcZMImageList.Pixmap(SrcIndex);
    if (source.isNull())
        return -1;
    // Unlike an insertion, this fills the whole size and ignores proportions: a 16x16 source in a
    // 48x32 list becomes 48x32, with no border added.
    const QPixmap stretched = source.scaled(FWidth, FHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    FOriginals.append(source);
    FPictures.append(stretched);
    return int(FPictures.size()) - 1;
}

int TZMImageList::StretchCopyFromZMImgl(const QString &Path, const TZMImageList &SrcZMImageList)
{
    // The path yields a shared index, so it names the matching picture only when SrcZMImageList is
    // a system list.
    return StretchCopyFromZMImgl(GetSystemIconIndex(Path), SrcZMImageList);
}

int TZMImageList::StretchCopyFromZMImgl(const ItemIdList &FullID, const TZMImageList &SrcZMImageList)
{
    return StretchCopyFromZMImgl(GetSystemIconIndex(FullID), SrcZMImageList);
}

namespace {
const std::array<std::unique_ptr<TZMImageList>, 4> &SharedLists()
{
    // The order must follow TImgListStyle, since GetSystemImageList uses the style's value as the
    // array index: ilsExtraLarge is 2 and picks the third list.
    static const std::array<std::unique_ptr<TZMImageList>, 4> lists{
        std::make_unique<TZMImageList>(true, TImgListStyle::ilsSmall),
        std::make_unique<TZMImageList>(true, TImgListStyle::ilsLarge),
        std::make_unique<TZMImageList>(true, TImgListStyle::ilsExtraLarge),
        std::make_unique<TZMImageList>(true, TImgListStyle::ilsJumbo)};
    return lists;
}
} // namespace

void InitSystemImageLists()
{
    static std::once_flag once;
    // A second thread arriving here waits until the first has finished, so no caller goes on
    // before the provider is installed and the lists exist.
    std::call_once(once, [] {
        SetIconIndexProvider([](const QString &key) { return IconRegistry::Instance().IndexForIconKey(key); });
        SharedLists();
    });
}

TZMImageList *GetSystemImageList(TImgListStyle Style)
{
    InitSystemImageLists();
    return SharedLists()[size_t(Style)].get();
}

TZMImageList *GetSystemImageListSmall() { return GetSystemImageList(TImgListStyle::ilsSmall); }
TZMImageList *GetSystemImageListLarge() { return GetSystemImageList(TImgListStyle::ilsLarge); }
TZMImageList *GetSystemImageListExtraLarge() { return GetSystemImageList(TImgListStyle::ilsExtraLarge); }
TZMImageList *GetSystemImageListJumbo() { return GetSystemImageList(TImgListStyle::ilsJumbo); }
