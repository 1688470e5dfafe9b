/*
 * Passes a question to the installed TZMUserQuestions object and returns its answer, or the
 * caller's prepared answer when the user cannot be asked.
 */
#include "Utils/uUserQuestions.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>

namespace {
std::atomic<TZMUserQuestions *> GQuestions{nullptr};
} // namespace

TZMUserQuestions *UserQuestions()
{
    return GQuestions.load();
}

void SetUserQuestions(TZMUserQuestions *questions)
{
    GQuestions.store(questions);
}

int AskUser(const QString &text, const QString &mainInstruction, unsigned flags, int answerWithoutUser)
{
    TZMUserQuestions *questions = GQuestions.load();
    const QCoreApplication *app = QCoreApplication::instance();
    // Qt widgets belong to the application's thread, so a call from another thread returns at
    // once.
    if (!questions || !app || QThread::currentThread() != app->thread())
        return answerWithoutUser;
    return questions->MessageBox(text, mainInstruction, flags);
}
