/*
 * Backs the archive and FTP handlers with one rule that turns a capability word into yes or no,
 * helpers that add or strip the handler's own delimiter, and an error type that carries Unicode
 * text.
 */
#include "nonwinfs/clsBaseNonWinFS.h"

TBaseNonWinFS::TBaseNonWinFS(TNonWinFSType type, QChar delimiter)
    : FNonWinFSType(type)
    , FDelimiter(delimiter)
{
}

TBaseNonWinFS::~TBaseNonWinFS() = default;

bool TBaseNonWinFS::CompareCapsToNonFSCaps(int handlerCaps, TNonWinFSCaps capsToMatch)
{
    using namespace TNonWinFSCapBits;
    switch (capsToMatch) {
    case nwcCanGet: return true;
    // Either bit is enough: a word of 1 (NewArchives alone) passes here but fails nwcCanModify.
    case nwcCanPut: return (handlerCaps & (NewArchives | Modify)) != 0;
    case nwcCanPutMultiple: return (handlerCaps & MultipleFiles) != 0;
    case nwcCanModify: return (handlerCaps & Modify) != 0;
    // The one inverted test: the answer is yes while the bit is clear, so a word of 0 gives true.
    case nwcPriorToSystem: return (handlerCaps & HideFromSystem) == 0;
    case nwcCanCreate: return (handlerCaps & NewArchives) != 0;
    case nwcHasOptions: return (handlerCaps & Options) != 0;
    case nwcCanDetect: return (handlerCaps & DetectByContent) != 0;
    case nwcCanSearchContent: return (handlerCaps & SearchText) != 0;
    case nwcCanEncrypt: return (handlerCaps & Encryption) != 0;
    }
    return false;
}

// Blanks are part of names here (a folder may begin or end with one): only
// the delimiter is added or removed.
QString TBaseNonWinFS::AddEndPathDelim(const QString &path)
{
    return path.endsWith(FDelimiter) ? path : path + FDelimiter;
}

QString TBaseNonWinFS::RemoveEndPathDelim(const QString &path)
{
    return path.endsWith(FDelimiter) ? path.chopped(1) : path;
}

QString TBaseNonWinFS::AddRootDelimiter(const QString &path)
{
    return path.startsWith(FDelimiter) ? path : FDelimiter + path;
}

// what() returns a UTF-8 copy, while Message() returns the QString without converting back.
EZMNonWinFSError::EZMNonWinFSError(const QString &message)
    : std::runtime_error(message.toStdString())
    , FMessage(message)
{
}
