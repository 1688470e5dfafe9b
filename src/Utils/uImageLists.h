#pragma once
// The image lists the panes, trees, combos and menus draw file icons from.
// The four shared "system" lists (small, large, extra large, jumbo) show the
// icons of the IconRegistry: one index is valid in all four, only the size
// differs. A private list holds its own pictures at its own size.
//
// Index look-ups may run on any thread; pictures are made on the
// user-interface thread only.
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QString>

class ItemIdList;

// A special-folder number (CSIDL_...) where an overload needs it told apart
// from an icon index.
struct TCSIDL
{
    int Value;
};

enum class TImgListStyle : quint8 { ilsSmall, ilsLarge, ilsExtraLarge, ilsJumbo };

class TZMImageList
{
public:
    TZMImageList(bool aSystem, TImgListStyle imgStyle);

    TImgListStyle ImagelistStyle() const { return FImagelistStyle; }
    bool SystemImgLst() const { return FSystemImgList; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    static int NominalSize(TImgListStyle Style);

    // --- any thread -------------------------------------------------------
    // The shared icon index of a path; a path that no longer exists gets the
    // icon of its type.
    static int GetSystemIconIndex(const QString &Path);
    // The shared icon index of an absolute item-ID list (virtual folders too).
    static int GetSystemIconIndex(const ItemIdList &FullID);
    // Number of pictures: the registry's count for a system list.
    int Count() const;

    // --- user-interface thread --------------------------------------------
    // The picture at Index at this list's size; null for a bad index.
    QPixmap Pixmap(int Index) const;
    // The icon at Index drawn at this list's size; false for a bad index.
    bool ExtractIcon(int Index, QIcon &Glyph) const;
    bool ExtractIcon(const QString &Path, QIcon &Glyph) const;
    bool ExtractIcon(const ItemIdList &FullID, QIcon &Glyph) const;
    bool ExtractIcon(TCSIDL CSIDL, QIcon &Glyph) const;
    // System lists only (else false): the item's icon at this list's size,
    // with its transparency.
    bool ExtractHIcon(const ItemIdList &FullID, QIcon &HIconSized) const;

    // Private lists only (no effect on a system list).
    void Clear();
    // Sets the picture size; pictures already held are redrawn at it.
    void SetSize(int Width, int Height);
    // Centres a picture on a transparent square of the list's size (scaled
    // down when larger) and appends it; returns its index.
    int InsertGlyphInImgl(const QPixmap &Glyph);
    int InsertGlyphInImgl(const QIcon &Glyph);
    // Loads a picture file (PNG, SVG, ICO...) and appends it; -1 when it
    // cannot be read.
    int InsertGlyphInImgl(const QString &aFileIconShortPath);

    // Icons of a file, by number. An icon or picture file (ICO, PNG, SVG, XPM)
    // holds one icon; an ICO may hold it in several sizes, and the size
    // closest to this list's is the one taken. Program files here carry no
    // icons, so number 0 is the only one there is.
    //
    // Appends icon number Index of the file to imgList and returns its new
    // index there; -1 when the file has no such icon, and always -1 for an
    // extra large or jumbo list.
    int ExtractIconFromFile(const QString &FromFile, int Index, TZMImageList &imgList) const;
    // Empties imgList and appends every icon of the file in number order.
    bool ExtractAllIconsFromFile(const QString &FromFile, TZMImageList &imgList) const;
    // Icon number Index of the file drawn at this list's size, transparent
    // around it; false when the file has no such icon.
    bool ExtractHIconFromFile(const QString &FromFile, int Index, QIcon &HIconSized) const;
    // System lists only: appends the icon at index to another list; -1 when
    // this list is not a system list or the index is unknown.
    int CopyFromSysToImgList(int index, TZMImageList &imgList) const;
    int CopyFromSysToImgList(const QString &FilePathName, TZMImageList &imgList) const;
    // Private lists only: appends the icon at a shared index as the source
    // list draws it, stretched to this list's size; its new index, or -1.
    int StretchCopyFromZMImgl(int SrcIndex, const TZMImageList &SrcZMImageList);
    int StretchCopyFromZMImgl(const QString &Path, const TZMImageList &SrcZMImageList);
    int StretchCopyFromZMImgl(const ItemIdList &FullID, const TZMImageList &SrcZMImageList);

private:
    QPixmap Fitted(const QPixmap &Glyph) const;

    bool FSystemImgList;
    int FWidth;
    int FHeight;
    TImgListStyle FImagelistStyle;
    QList<QPixmap> FPictures;  // private lists
    QList<QPixmap> FOriginals; // as inserted, to redraw after SetSize
};

// Start-up of the shared lists: makes the four and installs the registry as
// the icon-index provider of the item-ID list routines. Runs once; every
// accessor below calls it.
void InitSystemImageLists();

// The four shared lists, made on first use and never freed by callers.
TZMImageList *GetSystemImageListSmall();
TZMImageList *GetSystemImageListLarge();
TZMImageList *GetSystemImageListExtraLarge();
TZMImageList *GetSystemImageListJumbo();
TZMImageList *GetSystemImageList(TImgListStyle Style);
