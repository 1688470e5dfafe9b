#pragma once
// How routines without widgets tell or ask the user something: they call
// AskUser with a text and message-box style flags; the user-interface layer
// implements TZMUserQuestions (task dialogs) and registers it at start-up.
// Without a registered implementation nothing is shown and the caller gets
// the answer it names for that case. Workers of long jobs never come here:
// they ask through their job (uZMJob.h).
#include <QString>

// Message-box style flags: the low 4 bits choose the buttons, the next 4 the icon.
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
constexpr unsigned MB_YESNOCANCEL = 0x3;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_RETRYCANCEL = 0x5;
constexpr unsigned MB_CANCELTRYCONTINUE = 0x6;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;

// Message-box answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDRETRY = 4;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDCLOSE = 8;

class TZMUserQuestions
{
public:
    virtual ~TZMUserQuestions() = default;
    // Shows the text (under the main instruction, when given) with the
    // buttons and icon of the flags; answers one of the ID... codes. Called on
    // the UI thread only.
    virtual int MessageBox(const QString &text, const QString &mainInstruction, unsigned flags) = 0;
};

// The registered implementation, or nullptr.
TZMUserQuestions *UserQuestions();
void SetUserQuestions(TZMUserQuestions *questions);

// Asks through the registered implementation; answerWithoutUser when none is
// registered or when called off the UI thread.
int AskUser(const QString &text, const QString &mainInstruction, unsigned flags, int answerWithoutUser = IDCANCEL);
