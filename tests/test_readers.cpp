#include "readers/readers.h"

#include "readers/icecast.h"
#include "readers/shoutcast.h"

#include <gtest/gtest.h>

namespace {

TEST(CleanHost, RemovesSchemesAnywhereAndOuterSlashesOnly)
{
    const std::pair<std::string, std::string> cases[] = {
        {"radio.example", "radio.example"},
        {"https://radio.example/", "radio.example"},
        {"http://radio.example//", "radio.example"},
        {"//radio.example", "radio.example"},
        {"HTTP://radio.example", "HTTP://radio.example"},
        {"radio.example/live", "radio.example/live"},
        {"a http://b https://c", "a b c"},
        {"hthttp://tp://x", "http://x"},
        {"http://", ""},
        {"///", ""},
        {"radio.example:9000", "radio.example:9000"},
    };
    for (const auto& [typed, cleaned] : cases)
        EXPECT_EQ(clean_host(typed), cleaned) << typed;
}

TEST(ReaderFor, SelectsByExactTypeText)
{
    EXPECT_EQ(reader_for("Icecast"), &read_icecast);
    EXPECT_EQ(reader_for("Shoutcast v2"), &read_shoutcast);
    EXPECT_EQ(reader_for("icecast"), nullptr);
    EXPECT_EQ(reader_for("Shoutcast"), nullptr);
}

TEST(RequestHeaders, AreTheOneUserAgent)
{
    const Headers expected{{"User-Agent", "Mozilla/5.0 (Windows NT 10.0; Win64; x64)"}};
    EXPECT_EQ(request_headers(), expected);
}

} // namespace
