#include "history/chart_points.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr std::int64_t second = 1000;
constexpr std::int64_t minute = 60 * second;
constexpr std::int64_t now = 1714741200000;

HistoryPoint refresh(std::int64_t time_ms, Outcome outcome = Outcome::on_air, double listeners = 10)
{
    HistoryPoint point;
    point.time_ms = time_ms;
    point.outcome = outcome;
    if (outcome == Outcome::on_air)
        point.listeners = listeners;
    return point;
}

HistoryPoint folded(std::int64_t time_ms, std::int64_t on_air_ms, std::int64_t off_air_ms,
                    Outcome outcome = Outcome::on_air)
{
    HistoryPoint point = refresh(time_ms, outcome);
    point.span_ms = 5 * minute;
    point.on_air_ms = on_air_ms;
    point.off_air_ms = off_air_ms;
    return point;
}

// Refreshes every 15 s over [from, to).
void add(std::vector<HistoryPoint>& points, std::int64_t from, std::int64_t to, Outcome outcome)
{
    for (std::int64_t time_ms = from; time_ms < to; time_ms += 15 * second)
        points.push_back(refresh(time_ms, outcome));
}

std::vector<HistoryPoint> series(std::initializer_list<std::tuple<std::int64_t, std::int64_t, Outcome>> runs)
{
    std::vector<HistoryPoint> points;
    for (const auto& [from, to, outcome] : runs)
        add(points, now + from, now + to, outcome);
    return points;
}

struct SpansCase
{
    const char* name;
    std::vector<HistoryPoint> points;
    std::int64_t start_ms;
    std::vector<TimeSpan> off_air;
    std::int64_t watched_ms;
};

void PrintTo(const SpansCase& row, std::ostream* out)
{
    *out << row.name;
}

class OffAirAndWatched : public testing::TestWithParam<SpansCase>
{
};

TEST_P(OffAirAndWatched, ReckonedFromTheRefreshesTimesCappedAtTheLongestGap)
{
    const SpansCase& row = GetParam();
    EXPECT_EQ(off_air_spans(row.points, now + row.start_ms, now), row.off_air);
    EXPECT_EQ(watched_ms(row.points, now + row.start_ms, now), row.watched_ms);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OffAirAndWatched,
    testing::Values(SpansCase{"every_way_off_air_is_one_span",
                              series({{-10 * minute, -8 * minute, Outcome::on_air},
                                      {-8 * minute, -7 * minute, Outcome::no_stream},
                                      {-7 * minute, -6 * minute, Outcome::unreachable},
                                      {-6 * minute, -5 * minute, Outcome::unreadable},
                                      {-5 * minute, 0, Outcome::on_air}}),
                              -10 * minute,
                              {{now - 8 * minute, now - 5 * minute}},
                              10 * minute},
                    SpansCase{"a_suspend_counts_the_longest_gap_and_no_more",
                              {refresh(now - 60 * minute, Outcome::unreachable),
                               refresh(now - 10 * minute, Outcome::unreachable),
                               refresh(now - 10 * minute + 20 * second)},
                              -60 * minute,
                              {{now - 60 * minute, now - 60 * minute + 30 * second},
                               {now - 10 * minute, now - 10 * minute + 20 * second}},
                              30 * second + 20 * second + 30 * second},
                    SpansCase{"the_last_refresh_counts_until_now",
                              {refresh(now - 20 * second), refresh(now - 5 * second, Outcome::no_stream)},
                              -60 * minute,
                              {{now - 5 * second, now}},
                              20 * second},
                    SpansCase{"clipped_to_the_range",
                              series({{-2 * minute, 0, Outcome::unreachable}}),
                              -1 * minute,
                              {{now - 1 * minute, now}},
                              1 * minute},
                    SpansCase{"folded_intervals_give_their_own_times",
                              {folded(now - 15 * minute, 4 * minute, minute),
                               folded(now - 10 * minute, 0, 2 * minute, Outcome::no_stream),
                               folded(now - 5 * minute, 5 * minute, 0)},
                              -15 * minute,
                              {{now - 15 * minute, now - 14 * minute}, {now - 10 * minute, now - 8 * minute}},
                              12 * minute},
                    SpansCase{"half_a_folded_interval_in_range_counts_half",
                              {folded(now - 5 * minute, 4 * minute, 0)},
                              -150 * second,
                              {},
                              2 * minute}),
    [](const testing::TestParamInfo<SpansCase>& info) { return std::string(info.param.name); });

struct OffAirNowCase
{
    const char* name;
    std::vector<HistoryPoint> points;
    std::optional<OffAirNow> expected;
};

void PrintTo(const OffAirNowCase& row, std::ostream* out)
{
    *out << row.name;
}

class OffAirNowTable : public testing::TestWithParam<OffAirNowCase>
{
};

TEST_P(OffAirNowTable, IsTheLastRefreshsKindSinceItsRunBegan)
{
    EXPECT_EQ(off_air_now(GetParam().points, now), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OffAirNowTable,
    testing::Values(OffAirNowCase{"on_air", series({{-5 * minute, 0, Outcome::on_air}}), std::nullopt},
                    OffAirNowCase{"nothing", {}, std::nullopt},
                    OffAirNowCase{"the_run_through_every_kind_is_named_by_the_last",
                                  series({{-10 * minute, -4 * minute, Outcome::on_air},
                                          {-4 * minute, -2 * minute, Outcome::unreachable},
                                          {-2 * minute, 0, Outcome::unreadable}}),
                                  OffAirNow{Outcome::unreadable, now - 4 * minute}},
                    OffAirNowCase{"a_gap_begins_a_new_run",
                                  {refresh(now - 90 * minute, Outcome::no_stream),
                                   refresh(now - 30 * second, Outcome::no_stream),
                                   refresh(now - 15 * second, Outcome::no_stream)},
                                  OffAirNow{Outcome::no_stream, now - 30 * second}},
                    OffAirNowCase{"a_last_refresh_older_than_the_longest_gap_says_nothing_of_now",
                                  {refresh(now - 31 * second, Outcome::unreachable)},
                                  std::nullopt},
                    OffAirNowCase{"folded_points_say_nothing_of_now",
                                  {folded(now - 5 * minute, 0, 5 * minute, Outcome::unreachable)},
                                  std::nullopt}),
    [](const testing::TestParamInfo<OffAirNowCase>& info) { return std::string(info.param.name); });

// Twenty minutes, each refresh 15 s apart: on air, off air from -12 to -8 min, on air again.
std::vector<HistoryPoint> with_outage()
{
    return series({{-20 * minute, -12 * minute, Outcome::on_air},
                   {-12 * minute, -10 * minute, Outcome::unreachable},
                   {-10 * minute, -8 * minute, Outcome::no_stream},
                   {-8 * minute, 1, Outcome::on_air}});
}

struct StepCase
{
    const char* name;
    std::optional<std::int64_t> cursor; // from now
    ChartStep step;
    std::int64_t pixel_ms;
    std::optional<std::int64_t> to; // from now
};

void PrintTo(const StepCase& row, std::ostream* out)
{
    *out << row.name;
}

class Steps : public testing::TestWithParam<StepCase>
{
};

TEST_P(Steps, LeadFromPointToPoint)
{
    const StepCase& row = GetParam();
    const std::vector<HistoryPoint> points = with_outage();
    const std::optional<std::int64_t> cursor =
        row.cursor ? std::optional<std::int64_t>(now + *row.cursor) : std::nullopt;
    const std::optional<std::size_t> index =
        stepped_point(points, now - 60 * minute, now, cursor, row.step, row.pixel_ms);
    const std::optional<std::int64_t> to =
        index ? std::optional<std::int64_t>(points[*index].time_ms - now) : std::nullopt;
    EXPECT_EQ(to, row.to);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Steps,
    testing::Values(
        StepCase{"first_press_shows_the_newest", std::nullopt, ChartStep::earlier, 9 * second, 0},
        StepCase{"left_is_the_refresh_before", 0, ChartStep::earlier, 9 * second, -15 * second},
        StepCase{"right_is_the_refresh_after", -60 * second, ChartStep::later, 9 * second, -45 * second},
        StepCase{"refreshes_closer_than_a_pixel_are_passed_over", 0, ChartStep::earlier, 40 * second, -45 * second},
        StepCase{"nothing_after_the_newest", 0, ChartStep::later, 9 * second, std::nullopt},
        StepCase{"nothing_before_the_first", -20 * minute, ChartStep::earlier, 9 * second, std::nullopt},
        StepCase{"ctrl_left_from_now_is_the_return", std::nullopt, ChartStep::earlier_change, 9 * second, -8 * minute},
        StepCase{"ctrl_left_from_the_return_is_the_second_kind", -8 * minute, ChartStep::earlier_change, 9 * second,
                 -10 * minute},
        StepCase{"ctrl_left_from_inside_a_run_is_its_start", -11 * minute, ChartStep::earlier_change, 9 * second,
                 -12 * minute},
        StepCase{"ctrl_left_from_the_outages_start_is_the_first_run", -12 * minute, ChartStep::earlier_change,
                 9 * second, -20 * minute},
        StepCase{"ctrl_left_from_the_first_point_goes_nowhere", -20 * minute, ChartStep::earlier_change, 9 * second,
                 std::nullopt},
        StepCase{"ctrl_right_from_the_start_is_the_outage", -20 * minute, ChartStep::later_change, 9 * second,
                 -12 * minute},
        StepCase{"ctrl_right_from_inside_the_outage_is_the_next_kind", -11 * minute, ChartStep::later_change,
                 9 * second, -10 * minute},
        StepCase{"ctrl_right_in_the_last_run_goes_nowhere", -5 * minute, ChartStep::later_change, 9 * second,
                 std::nullopt},
        StepCase{"home_is_the_first_point", -5 * minute, ChartStep::first, 9 * second, -20 * minute},
        StepCase{"end_is_the_last_point", -15 * minute, ChartStep::last, 9 * second, 0}),
    [](const testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

TEST(Steps, AGapBeginsARunAndAPointOutOfTheRangeIsNotReached)
{
    std::vector<HistoryPoint> points{refresh(now - 120 * minute)};
    add(points, now - 20 * minute, now - 10 * minute, Outcome::on_air);
    add(points, now - 5 * minute, now + 1, Outcome::on_air);
    EXPECT_EQ(stepped_point(points, now - 60 * minute, now, std::nullopt, ChartStep::earlier_change, second), 41u)
        << "the start of the run after the gap";
    EXPECT_EQ(stepped_point(points, now - 60 * minute, now, now - 20 * minute, ChartStep::earlier, second),
              std::nullopt);
    EXPECT_EQ(stepped_point(points, now - 60 * minute, now, now, ChartStep::first, second), 1u);
}

} // namespace
