#pragma once

#include "readers/failures.h"
#include "readers/http_client.h"
#include "readers/reading.h"

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <optional>
#include <string>

// Pieces shared by the summaries of both readers.

inline const std::string placeholder = "No disponible";

inline const std::string label_servidor = "🌐 Servidor: ";
inline const std::string label_oyentes = "👥 Oyentes Actuales: ";
inline const std::string label_max_oyentes = "📈 Máximo Oyentes: ";
inline const std::string label_sonando = "🎵 Sonando: ";

// A figure from a JSON answer as the summary shows it: a string without quotes,
// a whole number in decimal, anything else as its compact JSON text.
std::string shown_value(const nlohmann::json& value);

// The member `key` of `object` as a shown value, or the placeholder when absent.
std::string shown_member(const nlohmann::json& object, const char* key);

struct Member
{
    const nlohmann::json& object;
    const char* key;
};

// The first of `members` that is present, whatever its value, as a shown value;
// nothing when none is.
std::optional<std::string> first_found(std::initializer_list<Member> members);

// The same, the placeholder when none is present.
std::string first_present(std::initializer_list<Member> members);

// First summary line: the cleaned host and the port as typed.
std::string server_line(const std::string& url_limpia, const std::string& puerto);

// `read(response)`; when it cannot read an answer that came with an HTTP error
// status, the failure carries that status.
template <typename Read>
auto read_answer(const HttpResponse& response, Read read) -> decltype(read(response))
{
    try {
        return read(response);
    } catch (const OtherFailure& failure) {
        if (failure.http_status() || response.status < 400)
            throw;
        throw OtherFailure(with_http_status(failure.what(), response.status), response.status);
    }
}
