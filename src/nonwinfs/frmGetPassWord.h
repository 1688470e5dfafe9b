#pragma once
// The login question of an FTP connection: the user name (preset) and the
// password, which is shown as dots unless the user ticks "Show".
#include <QString>

// True when the user confirmed; user and password then hold the answers.
bool AskFTPLogin(const QString &connection, QString &user, QString &password);
