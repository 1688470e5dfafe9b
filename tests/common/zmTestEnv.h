#pragma once
// Shared test helpers: every test process runs with HOME and the XDG folders
// pointed at a private temporary tree, so no test touches the real user's files.
#include <QByteArray>
#include <QString>

namespace ZMTest {

// Root of this process's private tree (HOME lives under it).
QString SandboxRoot();
// A new empty folder under the sandbox, with a trailing "/".
QString NewTempFolder(const QString &hint = QStringLiteral("t"));
// Writes a file, creating missing parent folders; returns false on failure.
bool WriteFile(const QString &path, const QByteArray &content);
QByteArray ReadFile(const QString &path);
// A text as UTF-16 with its byte order mark, big- or little-endian.
QByteArray Utf16WithMark(const QString &text, bool bigEndian);
// The built executable and the source fixtures folder.
QString ExecutablePath();
QString FixturesFolder();

// Points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and
// XDG_RUNTIME_DIR into the sandbox. Called by the test main before Qt starts.
void IsolateEnvironment();

} // namespace ZMTest
