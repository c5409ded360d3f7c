// main of the test executables that open no windows.
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testsupport::InstallProcessStateGuard();
    return RUN_ALL_TESTS();
}
