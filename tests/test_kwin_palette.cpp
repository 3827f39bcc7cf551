/*
 * Checks when native_interface_matches() allows the use of an interface whose layout depends on
 * the Qt version: it gets the version built with and the one running, and each row states the
 * answer expected.
 */
#include "desktop/kwin_palette.h"

#include <QVersionNumber>

#include <gtest/gtest.h>

namespace {

struct Versions
{
    const char* name;
    QVersionNumber built;
    QVersionNumber running;
    bool matches;
};

void PrintTo(const Versions& row, std::ostream* out)
{
    *out << row.name;
}

class NativeInterface : public testing::TestWithParam<Versions>
{
};

TEST_P(NativeInterface, IsUsedOnlyWhereItsLayoutIsKnown)
{
    const Versions& row = GetParam();
    EXPECT_EQ(native_interface_matches(row.built, row.running), row.matches);
}

// The patch number does not count. A build on 6.4 is accepted on 6.8 but refused on 6.6 and 6.9,
// so the rule is a choice of known versions and not a range.
INSTANTIATE_TEST_SUITE_P(
    Qt, NativeInterface,
    testing::Values(Versions{"same_minor_other_patch", QVersionNumber(6, 4, 2), QVersionNumber(6, 4, 3), true},
                    Versions{"debian_12_package_on_debian_13", QVersionNumber(6, 4, 2), QVersionNumber(6, 8, 2), true},
                    Versions{"debian_13_build_on_its_own_qt", QVersionNumber(6, 8, 2), QVersionNumber(6, 8, 2), true},
                    Versions{"a_later_qt", QVersionNumber(6, 4, 2), QVersionNumber(6, 9, 0), false},
                    Versions{"a_qt_between", QVersionNumber(6, 4, 2), QVersionNumber(6, 6, 1), false},
                    Versions{"built_on_a_later_qt_running_on_6_4", QVersionNumber(6, 10, 0), QVersionNumber(6, 4, 2),
                             false}),
    [](const testing::TestParamInfo<Versions>& info) { return std::string(info.param.name); });

} // namespace
