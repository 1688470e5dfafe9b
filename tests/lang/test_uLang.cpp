#include "lang/uLang.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

TEST(LanguageTable, BuiltinTextsAndOverrides)
{
    auto &table = TZMLanguageTable::Instance();
    EXPECT_EQ(ZMText("ZMTitle"), QStringLiteral("Zelmarosh"));
    EXPECT_EQ(ZMText("ZMNoSuchKeyAnywhere"), QStringLiteral("ZMNoSuchKeyAnywhere"));

    QSignalSpy changed(&table, &TZMLanguageTable::LanguageChanged);
    table.SetLanguageTexts(TZMLanguageTable::ParseLngText(QStringLiteral("[Texts]\r\nZMTitle=Titel\\r\\nzwei\r\n; note\r\n")));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(ZMText("ZMTitle"), QStringLiteral("Titel\r\nzwei"));
    table.ResetToBuiltin();
    EXPECT_EQ(ZMText("ZMTitle"), QStringLiteral("Zelmarosh"));
}
