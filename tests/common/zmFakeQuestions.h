#pragma once
// Message boxes answered without a window: each text is kept, and every box
// gets the same answer.
#include "Utils/uUserQuestions.h"

#include <QStringList>

struct TFakeQuestions : TZMUserQuestions
{
    int Answer = IDOK;
    QStringList Texts;
    int MessageBox(const QString &text, const QString &, unsigned) override
    {
        Texts << text;
        return Answer;
    }
};
