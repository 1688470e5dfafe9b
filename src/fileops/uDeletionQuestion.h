#pragma once
// The question before items are deleted for good, wherever it is asked: their
// count and the first names (at most DeletionQuestionNames; "..." stands for
// the rest).
#include <QString>
#include <QStringList>

constexpr int DeletionQuestionNames = 5;
QString PermanentDeletionQuestion(qsizetype count, const QStringList &firstNames);
