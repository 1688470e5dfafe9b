#pragma once
// The image-viewer program images may be opened with instead of their
// default application. Its path is a setting ([QuickView] "ImageViewerPath",
// default Resources/OpenImageApps/OpenImageViewer beside the executable); it
// is used for image files when it exists and can be run.
#include <QString>

class QObject;

extern QString ImageViewerPath;
extern bool ImageViewerPresent;

// Reads the setting and checks the program once (start-up).
void InitOpenWithImageViewer();
// Whether the file should go to the viewer program (there is no other route here).
void CheckDefaultImageApp(const QString &file, bool &usePhotosProtocol, bool &useViewerProgram);
// Starts the viewer program with the file as its only argument; false when the
// file is not for it (the caller then opens the file the usual way).
bool OpenWithImageViewer(const QString &file);
// The hook through which the shell list model opens images.
bool OpenImageExternally(QObject *context, const QString &file);
