// The ftp module's entries (uFTPClient.h).
#include "nonwinfs/uFTPSession.h"

#include <QSslSocket>

TZMFTPSend *ZMNewFTPSession(const TFTPConnectOptions *options) { return new TZMFTPSession(*options); }

bool ZMFTPTlsAvailable() { return QSslSocket::supportsSsl(); }
