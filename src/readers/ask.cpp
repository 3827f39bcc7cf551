#include "readers/ask.h"

#include "readers/failures.h"
#include "readers/readers.h"
#include "readers/shoutcast.h"

namespace {

ServerAnswer unreadable(std::int64_t time_ms, std::string description, std::optional<int> http_status)
{
    ServerAnswer answer;
    answer.refresh.time_ms = time_ms;
    answer.refresh.outcome = Outcome::unreadable;
    answer.refresh.http_status = http_status;
    answer.failure = std::move(description);
    return answer;
}

} // namespace

ServerKey server_key(const std::string& tipo, const std::string& url, const std::string& puerto)
{
    StreamAddress address = stream_address(url);
    if (tipo == "Shoutcast v2") {
        const std::optional<std::int64_t> stream = shoutcast_stream_id(address.mount);
        address.mount = stream && *stream > 1 ? "/stream/" + std::to_string(*stream) : "";
    }
    return {tipo, address.host, puerto, address.mount};
}

ServerAnswer ask_server(HttpClient& client, const ServerKey& server, std::int64_t time_ms)
{
    const Reader reader = reader_for(server.tipo);
    if (!reader)
        return unreadable(time_ms, "tipo de servidor desconocido: " + server.tipo, std::nullopt);
    try {
        const Reading reading = reader(client, server.host, server.puerto, server.mount, request_headers());
        return {refresh_of(reading, time_ms), reading.summary, {}};
    } catch (const ConnectionFailure& failure) {
        ServerAnswer answer;
        answer.refresh.time_ms = time_ms;
        answer.refresh.outcome = Outcome::unreachable;
        answer.failure = failure.what();
        return answer;
    } catch (const OtherFailure& failure) {
        return unreadable(time_ms, failure.what(), failure.http_status());
    } catch (const std::exception& failure) {
        return unreadable(time_ms, failure.what(), std::nullopt);
    } catch (...) {
        return unreadable(time_ms, "fallo desconocido", std::nullopt);
    }
}
