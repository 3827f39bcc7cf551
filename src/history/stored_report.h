#pragma once

#include "history/report.h"
#include "history/store.h"

#include <functional>

// The audience report's source: the history of the stream the window follows
// at the moment it is read. A history that cannot be read gives nothing, and
// `failed` says why, so that no failure leaves the report.
class StoredReport final : public ReportSource
{
public:
    StoredReport(HistoryStore& store, const ServerKey& followed, std::function<void(const std::string&)> failed)
        : store(store), followed(followed), failed(std::move(failed))
    {
    }

    std::vector<HistoryPoint> intervals(std::int64_t from_ms, std::int64_t to_ms) override;
    std::vector<HistoryPoint> refreshes(std::int64_t from_ms, std::int64_t to_ms) override;
    std::vector<SongSeen> songs(std::int64_t from_ms, std::int64_t to_ms) override;

private:
    template <typename Read>
    auto guarded(Read read) -> decltype(read());

    HistoryStore& store;
    const ServerKey& followed;
    std::function<void(const std::string&)> failed;
};
