// The main of every test program. A test that starts one of our children starts this program again,
// which then runs the child's job here instead of the tests.
#include "platform/HelperChild.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    helper::RunChildIfAsked(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
