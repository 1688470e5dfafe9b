// The module loader: a missing module is named in the error, every time it is
// asked for; an entry provided up front is used without loading anything.
#include "platform/uModules.h"

#include <gtest/gtest.h>

namespace {

int ProvidedAnswer() { return 42; }

TEST(Modules, AMissingModuleNamesItsFileEachTimeItIsAskedFor)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        QString error;
        EXPECT_EQ(ZMModuleEntry("nosuchmodule", "ZMNoSuchEntry", &error), nullptr);
        EXPECT_TRUE(error.contains("zelmarosh-nosuchmodule.so")) << qPrintable(error);
        EXPECT_TRUE(error.contains("could not be loaded")) << qPrintable(error);
    }
}

TEST(Modules, AProvidedEntryNeedsNoModuleFile)
{
    ZMProvideModuleEntry("ZMTestProvidedAnswer", QFunctionPointer(&ProvidedAnswer));
    QString error;
    const auto answer = ZMModuleFunction<int()>("notbuiltmodule", "ZMTestProvidedAnswer", &error);
    ASSERT_NE(answer, nullptr) << qPrintable(error);
    EXPECT_EQ(answer(), 42);
    EXPECT_TRUE(error.isEmpty());
}

} // namespace
