#include "readers/http_client.h"

#include "readers/failures.h"

#include <curl/curl.h>

#include <memory>

namespace {

struct EasyHandleDeleter
{
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListDeleter
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyHandleDeleter>;
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

struct Transfer
{
    std::string body;
    bool too_large = false;
};

std::size_t collect_body(char* data, std::size_t size, std::size_t count, void* userdata)
{
    auto& transfer = *static_cast<Transfer*>(userdata);
    const std::size_t bytes = size * count;
    if (transfer.body.size() + bytes > CurlHttpClient::max_body_bytes) {
        transfer.too_large = true;
        return 0; // makes libcurl end the transfer with CURLE_WRITE_ERROR
    }
    transfer.body.append(data, bytes);
    return bytes;
}

HeaderList make_header_list(const Headers& headers)
{
    HeaderList list;
    for (const auto& [name, value] : headers) {
        curl_slist* head = curl_slist_append(list.get(), (name + ": " + value).c_str());
        if (!head)
            throw OtherFailure("sin memoria para las cabeceras de la petición");
        if (!list)
            list.reset(head);
    }
    return list;
}

template <typename Value>
void set_option(CURL* handle, CURLoption option, Value value)
{
    if (curl_easy_setopt(handle, option, value) != CURLE_OK)
        throw OtherFailure("opción de libcurl no disponible");
}

bool connection_made(CURL* handle)
{
    curl_off_t connect_time = 0;
    return curl_easy_getinfo(handle, CURLINFO_CONNECT_TIME_T, &connect_time) == CURLE_OK && connect_time > 0;
}

// The HTTP status of the last answer, 0 before one came.
int response_status(CURL* handle)
{
    long status = 0;
    if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK)
        return 0;
    return static_cast<int>(status);
}

// Spanish words for a libcurl code; libcurl's own detail follows them.
std::string describe(CURLcode code, bool connected, const Transfer& transfer, std::chrono::seconds limit)
{
    const std::string seconds = std::to_string(limit.count()) + " s";
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return "no se pudo resolver el nombre del servidor";
    case CURLE_COULDNT_CONNECT:
        return "conexión rechazada o servidor inalcanzable";
    case CURLE_OPERATION_TIMEDOUT:
        return connected ? "sin respuesta completa en " + seconds : "no se pudo conectar en " + seconds;
    case CURLE_WRITE_ERROR:
        return transfer.too_large ? "respuesta demasiado grande (más de 4 MiB)" : "no se pudo guardar la respuesta";
    case CURLE_OUT_OF_MEMORY:
        return "respuesta demasiado grande para leerla";
    case CURLE_URL_MALFORMAT:
        return "dirección de petición no válida";
    case CURLE_TOO_MANY_REDIRECTS:
        return "demasiadas redirecciones";
    case CURLE_UNSUPPORTED_PROTOCOL:
        return "protocolo no admitido";
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
        return "la conexión se cortó durante la respuesta";
    case CURLE_WEIRD_SERVER_REPLY:
        return "respuesta HTTP no válida";
    default:
        return "fallo de la petición HTTP";
    }
}

// The one place where libcurl's codes become the program's two failure classes.
[[noreturn]] void throw_failure(CURLcode code, CURL* handle, const Transfer& transfer, std::chrono::seconds limit,
                                const char* detail)
{
    const bool connected = connection_made(handle);
    const std::string description =
        describe(code, connected, transfer, limit) + " (" + (*detail ? detail : curl_easy_strerror(code)) + ")";
    const bool connection_failed = code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_CONNECT
                                   || (code == CURLE_OPERATION_TIMEDOUT && !connected);
    if (connection_failed)
        throw ConnectionFailure(description);
    const int status = response_status(handle);
    if (status >= 400)
        throw OtherFailure(with_http_status(description, status), status);
    throw OtherFailure(description);
}

} // namespace

CurlHttpClient::CurlHttpClient()
{
    static const CURLcode global_init = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (global_init != CURLE_OK)
        throw OtherFailure("no se pudo iniciar libcurl");
}

HttpResponse CurlHttpClient::get(const std::string& url, const Headers& headers, std::chrono::seconds limit)
{
    const EasyHandle handle(curl_easy_init());
    if (!handle)
        throw OtherFailure("no se pudo iniciar libcurl");
    CURL* const curl = handle.get();
    const HeaderList header_list = make_header_list(headers);
    const long limit_ms = static_cast<long>(std::chrono::milliseconds(limit).count());
    Transfer transfer;
    char detail[CURL_ERROR_SIZE] = "";

    set_option(curl, CURLOPT_ERRORBUFFER, detail);
    set_option(curl, CURLOPT_URL, url.c_str());
    set_option(curl, CURLOPT_HTTPGET, 1L);
    set_option(curl, CURLOPT_HTTPHEADER, header_list.get());
    // One limit for the whole request, connecting included, so a server that
    // drips bytes or never stops sending cannot hold the window.
    set_option(curl, CURLOPT_TIMEOUT_MS, limit_ms);
    set_option(curl, CURLOPT_CONNECTTIMEOUT_MS, limit_ms);
    set_option(curl, CURLOPT_NOSIGNAL, 1L);
    set_option(curl, CURLOPT_PROXY, ""); // always speak to the server itself
    set_option(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    set_option(curl, CURLOPT_FOLLOWLOCATION, 1L);
    set_option(curl, CURLOPT_MAXREDIRS, 5L);
    set_option(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set_option(curl, CURLOPT_WRITEFUNCTION, collect_body);
    set_option(curl, CURLOPT_WRITEDATA, &transfer);

    const CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK)
        throw_failure(code, curl, transfer, limit, detail);

    const char* content_type = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &content_type);
    return {std::move(transfer.body), content_type ? content_type : "", response_status(curl)};
}

HttpClient& default_http_client()
{
    static CurlHttpClient client;
    return client;
}
