#include "readers/shoutcast.h"

#include "readers/failures.h"
#include "readers/summary.h"

#include <QString>
#include <QStringDecoder>
#include <QStringList>

namespace {

using nlohmann::json;

constexpr std::chrono::seconds request_limit{4};
constexpr qsizetype status_line_pieces = 7;

const std::string label_unique = "👤 Oyentes Únicos: ";

QString charset_of(const std::string& content_type)
{
    constexpr QLatin1String charset_parameter("charset=");
    for (const QString& parameter : QString::fromStdString(content_type).split(u';')) {
        const QString trimmed = parameter.trimmed();
        if (trimmed.startsWith(charset_parameter, Qt::CaseInsensitive)) {
            QString name = trimmed.mid(charset_parameter.size()).trimmed();
            if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
                name = name.mid(1, name.size() - 2);
            return name;
        }
    }
    return {};
}

QString decode_text(const HttpResponse& response)
{
    const QByteArray bytes = QByteArray::fromStdString(response.body);
    const QString charset = charset_of(response.content_type);
    if (!charset.isEmpty()) {
        QStringDecoder named(charset.toLatin1().constData());
        if (named.isValid())
            return named.decode(bytes);
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

// Removes every match of "<[^\n]*?>", left to right, in linear time: once a "<"
// is known to have no ">" before the next line feed, no "<" before that line
// feed has one either.
QString remove_tags(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    qsizetype no_tag_before = 0;
    for (qsizetype position = 0; position < text.size(); ++position) {
        const QChar character = text[position];
        if (character == u'<' && position >= no_tag_before) {
            qsizetype end = position + 1;
            while (end < text.size() && text[end] != u'>' && text[end] != u'\n')
                ++end;
            if (end < text.size() && text[end] == u'>') {
                position = end;
                continue;
            }
            no_tag_before = end;
        }
        kept += character;
    }
    return kept;
}

} // namespace

std::optional<ShoutcastFigures> figures_from_statistics(const std::string& body)
{
    const json statistics = json::parse(body, nullptr, false);
    if (!statistics.is_object())
        return std::nullopt;
    const std::optional<std::string> song = first_found({{statistics, "songtitle"}, {statistics, "SONGTITLE"}});
    return ShoutcastFigures{
        first_present({{statistics, "currentlisteners"}, {statistics, "CURRENTLISTENERS"}}),
        first_present({{statistics, "maxlisteners"}, {statistics, "MAXLISTENERS"}}),
        first_present({{statistics, "uniquelisteners"}, {statistics, "UNIQUE LISTENERS"}}),
        song.value_or(placeholder),
        first_present({{statistics, "streamstatus"}, {statistics, "STREAMSTATUS"}}) != "0",
        first_present({{statistics, "peaklisteners"}, {statistics, "PEAKLISTENERS"}}),
        song.has_value(),
    };
}

ShoutcastFigures figures_from_status_line(const HttpResponse& response)
{
    const QString limpio = remove_tags(decode_text(response)).trimmed();
    const QStringList partes = limpio.split(u',');
    if (partes.size() < status_line_pieces)
        throw OtherFailure("la respuesta de /7.html no es una línea de estado de Shoutcast v2 ("
                           + std::to_string(partes.size()) + " campos separados por comas, se esperaban 7)");
    // Current, status, peak, maximum, unique, bit rate, song; the song title is
    // the last field and may itself hold commas.
    return ShoutcastFigures{
        partes[0].toStdString(),
        partes[3].toStdString(),
        partes[4].toStdString(),
        partes.mid(status_line_pieces - 1).join(u',').toStdString(),
        partes[1].trimmed() != u"0",
        partes[2].toStdString(),
        true,
    };
}

Reading shoutcast_reading(const ShoutcastFigures& figures, const std::string& url_limpia, const std::string& puerto)
{
    Reading reading;
    reading.summary = server_line(url_limpia, puerto) + "\n"           //
                      + label_oyentes + figures.oyentes + "\n"         //
                      + label_max_oyentes + figures.max_oyentes + "\n" //
                      + label_unique + figures.unique + "\n"           //
                      + label_sonando + figures.cancion;
    reading.listeners = whole_number(figures.oyentes);
    reading.unique = whole_number(figures.unique);
    reading.on_air = figures.on_air;
    if (figures.has_song)
        reading.song = figures.cancion;
    reading.server_peak = whole_number(figures.peak);
    return reading;
}

std::optional<std::int64_t> shoutcast_stream_id(const std::string& mount)
{
    const std::string prefix = "/stream/";
    if (!mount.starts_with(prefix))
        return std::nullopt;
    const std::optional<std::int64_t> id = whole_number(mount.substr(prefix.size()));
    if (!id || *id < 1)
        return std::nullopt;
    return id;
}

Reading read_shoutcast(HttpClient& client, const std::string& url_limpia, const std::string& puerto,
                       const std::string& mount, const Headers& headers)
{
    const std::string address = "http://" + url_limpia + ":" + puerto;
    const std::int64_t sid = shoutcast_stream_id(mount).value_or(1);
    const std::string stream = std::to_string(sid);
    try {
        const HttpResponse statistics =
            client.get(address + "/stats?sid=" + stream + "&json=1", headers, request_limit);
        if (const auto figures = figures_from_statistics(statistics.body))
            return shoutcast_reading(*figures, url_limpia, puerto);
    } catch (const std::exception&) {
        // Any failure of the JSON statistics sends us to the status line below.
    }
    // The status line without a stream number is the first stream's.
    const std::string status_line_path = sid == 1 ? "/7.html" : "/7.html?sid=" + stream;
    return read_answer(client.get(address + status_line_path, headers, request_limit),
                       [&](const HttpResponse& response) {
                           return shoutcast_reading(figures_from_status_line(response), url_limpia, puerto);
                       });
}
