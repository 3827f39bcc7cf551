// What the history keeps of a refresh and how long each counts for, from plain values.
#include "history/recording.h"
#include "history/schema.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

using namespace recording;

constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t day = 24 * 60 * 60 * 1000;

TEST(Recording, FigureIsAWholeNumberFromZeroToABillion)
{
    const std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>> cases[] = {
        {0, 0},
        {42, 42},
        {1'000'000'000, 1'000'000'000},
        {1'000'000'001, std::nullopt},
        {-1, std::nullopt},
        {most, std::nullopt},
        {std::numeric_limits<std::int64_t>::min(), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [given, kept] : cases)
        EXPECT_EQ(figure(given), kept) << given.value_or(-7);
}

TEST(Recording, SumsSaturate)
{
    EXPECT_EQ(saturating_add(most, most), most);
    EXPECT_EQ(saturating_add(most - 1, 1), most);
    EXPECT_EQ(saturating_add(2, 3), 5);
    EXPECT_EQ(sources_total({{"/a", most}, {"/b", most}}), most);
    EXPECT_EQ(sources_total({{"/a", 2}, {"/b", 3}}), 5);
    EXPECT_EQ(sources_total({}), std::nullopt);
}

TEST(Recording, TextIsCutAtThreeHundredCharactersNeverInsideOne)
{
    const std::string enye = "\xc3\xb1";
    std::string three_hundred_enyes;
    for (int index = 0; index < 300; ++index)
        three_hundred_enyes += enye;
    const struct
    {
        const char* name;
        std::string given;
        std::string kept;
    } cases[] = {
        {"short text is kept", "Canción", "Canción"},
        {"three hundred is kept", std::string(300, 'a'), std::string(300, 'a')},
        {"one more is cut", std::string(301, 'a'), std::string(300, 'a')},
        {"two-byte characters count once", three_hundred_enyes + enye + "x", three_hundred_enyes},
        {"NUL and tabs are characters", std::string("a\0\tb", 4), std::string("a\0\tb", 4)},
        {"bytes that are not UTF-8 count one each", std::string(301, '\xff'), std::string(300, '\xff')},
    };
    for (const auto& row : cases)
        EXPECT_EQ(bounded_text(row.given), row.kept) << row.name;
}

std::vector<SourceListeners> mounts(std::initializer_list<std::int64_t> listeners)
{
    std::vector<SourceListeners> sources;
    for (const std::int64_t figure : listeners)
        sources.push_back({"/m" + std::to_string(sources.size()), figure});
    return sources;
}

// Thirty mounts "/m0" to "/m29": ten of 100 listeners (every third from
// "/m0"), the others as many listeners as their number.
std::vector<SourceListeners> thirty_mounts()
{
    std::vector<SourceListeners> sources;
    for (int index = 0; index < 30; ++index)
        sources.push_back({"/m" + std::to_string(index), index % 3 == 0 ? 100 : index});
    return sources;
}

// The mounts `kept` names, in the server's order, and the rest as one sum.
std::vector<SourceListeners> kept_and_rest(const std::vector<SourceListeners>& sources,
                                           const std::function<bool(const SourceListeners&)>& kept)
{
    std::vector<SourceListeners> result;
    std::int64_t rest = 0;
    for (const SourceListeners& source : sources) {
        if (kept(source))
            result.push_back(source);
        else
            rest += source.listeners;
    }
    result.push_back({"otras", rest});
    return result;
}

TEST(Recording, KeepsTheFollowedMountTheLargestOthersAndTheRestAsOneSum)
{
    const std::vector<SourceListeners> thirty = thirty_mounts();
    const struct
    {
        const char* name;
        std::vector<SourceListeners> sources;
        std::string mount;
        std::vector<SourceListeners> kept;
    } cases[] = {
        {"no sources", {}, "", {}},
        {"a few are kept as they are", mounts({3, 1, 2}), "", mounts({3, 1, 2})},
        {"a small followed mount stays in its place", thirty, "/m1",
         kept_and_rest(thirty,
                       [](const SourceListeners& source) { return source.mount == "/m1" || source.listeners >= 16; })},
        {"without a mount the first source is followed", thirty, "",
         kept_and_rest(thirty, [](const SourceListeners& source) { return source.listeners >= 14; })},
        {"a mount the server does not list follows none", thirty, "/ausente",
         kept_and_rest(thirty, [](const SourceListeners& source) { return source.listeners >= 16; })},
        {"equals are kept in the server's order",
         mounts({5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}), "/none",
         kept_and_rest(mounts({5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}),
                       [](const SourceListeners& source) { return std::stoi(source.mount.substr(2)) < 20; })},
        {"figures that are not figures are no sources", {{"/a", -1}, {"/b", most}, {"/c", 4}}, "", {{"/c", 4}}},
    };
    for (const auto& row : cases)
        EXPECT_EQ(kept_sources(row.sources, row.mount), row.kept) << row.name;
}

TEST(Recording, ARefreshCountsUntilTheNextForNoLongerThanTheLongestGap)
{
    constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();
    const std::tuple<std::int64_t, std::int64_t, std::int64_t> cases[] = {
        {5000, 0, 0},         {0, 0, 0},         {0, 15000, 15000},
        {0, 30000, 30000},    {0, 30001, 30000}, {0, 8 * 3600 * 1000, 30000},
        {least, most, 30000}, {most, least, 0},
    };
    for (const auto& [from, to, weight] : cases)
        EXPECT_EQ(weight_between(from, to), weight) << from << " to " << to;
}

TEST(Recording, IntervalsStartEveryFiveMinutes)
{
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {0, 0},
        {299999, 0},
        {300000, 300000},
        {1798977612345, 1798977600000},
        {-1, -300000},
        {std::numeric_limits<std::int64_t>::min(), -100000000200000}, // held to the range of stamps
        {most, 99999999900000},
    };
    for (const auto& [time, start] : cases)
        EXPECT_EQ(interval_start(time), start) << time;
}

TEST(Recording, ARefreshLessThanHalfAnIntervalFromAnotherIsOneTooMany)
{
    const std::tuple<std::int64_t, std::int64_t, bool> cases[] = {
        {0, 0, true}, {7499, 0, true}, {0, 7499, true}, {7500, 0, false}, {0, 7500, false}, {15000, 0, false},
    };
    for (const auto& [time, other, near] : cases)
        EXPECT_EQ(too_near(time, other), near) << time << " " << other;
}

TEST(Recording, AStampIsTrustedNoFurtherThanADayPastTheNewestKept)
{
    constexpr std::int64_t newest = 1798977600000;
    const struct
    {
        const char* name;
        std::int64_t stamp;
        std::optional<std::int64_t> newest;
        std::int64_t trusted;
    } cases[] = {
        {"the next refresh", newest + 15000, newest, newest + 15000},
        {"a day ahead", newest + day, newest, newest + day},
        {"ten days ahead", newest + 10 * day, newest, newest + day},
        {"a clock set back", newest - 3 * day, newest, newest - 3 * day},
        {"the first refresh", newest, std::nullopt, newest},
        {"a newest that is no time", newest, std::numeric_limits<std::int64_t>::min(), 0},
    };
    for (const auto& row : cases)
        EXPECT_EQ(trusted_time(row.stamp, row.newest), row.trusted) << row.name;
}

TEST(Recording, EachOutcomeCountsItsTimeOnAirOrOff)
{
    const std::int64_t off_if_unreadable = is_off_air(Outcome::unreadable) ? 15000 : 0;
    const struct
    {
        Outcome outcome;
        std::optional<std::int64_t> listeners;
        Weighed gained;
    } cases[] = {
        {Outcome::on_air, 12, {0, 15000, 12 * 15000}},
        {Outcome::on_air, std::nullopt, {0, 15000, 0}},
        {Outcome::no_stream, 0, {15000, 0, 0}},
        {Outcome::unreachable, std::nullopt, {15000, 0, 0}},
        {Outcome::unreadable, std::nullopt, {off_if_unreadable, 0, 0}},
    };
    EXPECT_EQ(weighed(Outcome::on_air, most, 30000), (Weighed{0, 30000, 0})) << "a number that is not a figure";
    for (const auto& row : cases)
        EXPECT_EQ(weighed(row.outcome, row.listeners, 15000), row.gained) << static_cast<int>(row.outcome);
}

TEST(Recording, TheServersPeakCountsWhenItRoseWithTheSameStreamStart)
{
    const PeakSeen before{0, 50, "lun 10:00"};
    const struct
    {
        const char* name;
        std::optional<PeakSeen> before;
        PeakSeen now;
        std::optional<std::int64_t> risen;
    } cases[] = {
        {"risen", before, {15000, 60, "lun 10:00"}, 60},
        {"the same", before, {15000, 50, "lun 10:00"}, std::nullopt},
        {"lower", before, {15000, 40, "lun 10:00"}, std::nullopt},
        {"another stream start", before, {15000, 60, "lun 11:00"}, std::nullopt},
        {"no stream start", PeakSeen{0, 50, std::nullopt}, {15000, 60, std::nullopt}, std::nullopt},
        {"after a gap", before, {30001, 60, "lun 10:00"}, std::nullopt},
        {"at the longest gap", before, {30000, 60, "lun 10:00"}, 60},
        {"no refresh before", std::nullopt, {15000, 60, "lun 10:00"}, std::nullopt},
        {"no peak before", PeakSeen{0, std::nullopt, "lun 10:00"}, {15000, 60, "lun 10:00"}, std::nullopt},
    };
    for (const auto& row : cases)
        EXPECT_EQ(risen_peak(row.before, row.now), row.risen) << row.name;
}

TEST(Recording, TheSameTitleGoesOnUnlessItWasLastSeenLongAgo)
{
    const SongHeld held{"Canción", 60000};
    EXPECT_FALSE(continues(SongHeld{"Canción", std::numeric_limits<std::int64_t>::min()}, "Canción", 75000));
    EXPECT_TRUE(continues(held, "Canción", 75000));
    EXPECT_TRUE(continues(held, "Canción", 90000));
    EXPECT_FALSE(continues(held, "Canción", 90001));
    EXPECT_FALSE(continues(held, "Otra", 75000));
    EXPECT_FALSE(continues(std::nullopt, "Canción", 75000));
}

TEST(Recording, OutcomesAreKeptByTheirNumbers)
{
    const std::pair<Outcome, int> cases[] = {
        {Outcome::on_air, 0}, {Outcome::no_stream, 1}, {Outcome::unreachable, 2}, {Outcome::unreadable, 3}};
    for (const auto& [outcome, number] : cases) {
        EXPECT_EQ(stored_number(outcome), number);
        EXPECT_EQ(outcome_of_number(number), outcome);
    }
    EXPECT_EQ(outcome_of_number(-1), Outcome::unreadable);
    EXPECT_EQ(outcome_of_number(99), Outcome::unreadable);
}

TEST(Schema, AFileIsAHistoryByItsVersionAndItsTables)
{
    const std::vector<std::string> first = {"servers", "refreshes", "folded"};
    const std::vector<std::string> second = {"servers", "mounts", "songs", "refreshes", "folded"};
    const struct
    {
        const char* name;
        std::int64_t version;
        std::vector<std::string> tables;
        FileKind kind;
    } cases[] = {
        {"a new file", 0, {}, FileKind::empty},
        {"this version's", 2, second, FileKind::current},
        {"this version's with a table more",
         2,
         {"servers", "mounts", "songs", "refreshes", "folded", "x"},
         FileKind::current},
        {"the first version's", 1, first, FileKind::older},
        {"a later version's", 3, second, FileKind::newer},
        {"another program's without a version", 0, {"agenda"}, FileKind::not_a_history},
        {"another program's with a version", 7, {"agenda"}, FileKind::not_a_history},
        {"another program's with our first version's number", 1, {"agenda"}, FileKind::not_a_history},
        {"our tables without our version", 0, first, FileKind::not_a_history},
        {"another program's empty file with a version", 5, {}, FileKind::not_a_history},
    };
    for (const auto& row : cases)
        EXPECT_EQ(kind_of(row.version, row.tables), row.kind) << row.name;
}

} // namespace
