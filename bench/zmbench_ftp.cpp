// Downloads from an FTP(S) server through the operation a pane starts, for
// side-by-side timing with curl (one big file) and lftp's mirror (many
// small files). See bench/ftp_download.sh for the whole comparison.
//   zmbench_ftp URL DEST [CAFILE]
// URL: ftp[s]://user:password@host:port/path, a file or (with a final "/") a folder.
#include "frmLV/uNonFSModelIntf.h"
#include "nonwinfs/trdFTP.h"
#include "nonwinfs/frmLVNonFSModelFTP.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto settings = args.size() >= 3 ? ParseFTPLocation(args[1]) : std::nullopt;
    if (!settings) {
        std::fprintf(stderr, "usage: %s ftp[s]://user:password@host:port/path DEST [CAFILE]\n", argv[0]);
        return 2;
    }
    TFTPOperationRequest request;
    request.Kind = okDownload;
    request.Connection = FTPConnectOptionsOf(*settings);
    if (args.size() >= 4)
        {
        QFile ca(args[3]);
        if (ca.open(QIODevice::ReadOnly))
            request.Connection.ExtraCAs = {ca.readAll()};
    }
    QString path = settings->InitDir.isEmpty() ? QStringLiteral("/") : settings->InitDir;
    const bool folder = path.endsWith(u'/');
    if (folder && path.size() > 1)
        path.chop(1);
    request.Remote << TFTPRemoteItem{path, folder, false, 0};
    request.LocalFolder = args[2].endsWith(u'/') ? args[2] : args[2] + u'/';
    TZMJob job;
    QObject::connect(&job, &TZMJob::QuestionAsked, &job, [&job](const TZMQuestion &) {
        job.Answer({8 /* yes to all */, {}});
    });
    QObject::connect(&job, &TZMJob::Finished, &app, &QCoreApplication::quit);
    job.Start([&](TZMJob &running) { return RunFTPOperation(running, request, {}); });
    app.exec();
    job.Wait();
    const TZMJobResult result = job.Result();
    if (!result.IsDone())
        std::fprintf(stderr, "%s\n", qPrintable(result.Text));
    return result.IsDone() ? 0 : 1;
}
