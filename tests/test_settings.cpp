#include "settings/settings.h"

#include "child_process.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <linux/capability.h>
#include <sys/syscall.h>
#endif

namespace {

using namespace std::chrono_literals;

// Gives an empty array both for an empty file and for one that can't be opened. Opened without the
// text flag, so line ends come back as stored.
QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write_file(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A text as the settings file holds it: Windows line ends on Windows.
std::string on_disk(std::string text)
{
#ifdef _WIN32
    // The insertion moves the found line end one place on, so the search resumes at at + 2: in
    // "a\nb" it goes from 1 to 2 and the next look starts at 3. Resuming earlier would find it
    // again without end.
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
        text.insert(at, 1, '\r');
#endif
    return text;
}

// The eleven lines, with the three strings given as they must be written.
std::string expected_file(const std::string& geometry, const std::string& url, const std::string& puerto,
                          const std::string& tipo)
{
    return "{\n    \"geometry\": [\n" + geometry + "\n    ],\n    \"url\": " + url + ",\n    \"puerto\": " + puerto
           + ",\n    \"tipo\": " + tipo + "\n}";
}

TEST(SaveSettings, WritesTheExactLayout)
{
    struct Case
    {
        Settings settings;
        std::string expected;
    };
    const Case cases[] = {
        {{QRect(200, 200, 450, 520), "stream.quentova.com", "8004", "Icecast"},
         expected_file("        200,\n        200,\n        450,\n        520", R"("stream.quentova.com")", R"("8004")",
                       R"("Icecast")")},
        {{QRect(-8, -31, 400, 480), "a\"b\\c", "80\t01\n", QString(QChar(1)) + "\x7f"},
         expected_file("        -8,\n        -31,\n        400,\n        480", R"("a\"b\\c")", R"("80\t01\n")",
                       "\"\\u0001\x7f\"")},
        {{QRect(0, 0, 450, 520), "radio.españa.es", "\b\f\r", "Shoutcast v2"},
         expected_file("        0,\n        0,\n        450,\n        520", "\"radio.españa.es\"", R"("\b\f\r")",
                       R"("Shoutcast v2")")},
    };
    QTemporaryDir scratch;
    const QString path = scratch.filePath("stats.json");
    for (const Case& row : cases) {
        save_settings(path, row.settings);
        EXPECT_EQ(read_file(path).toStdString(), on_disk(row.expected));
    }
    // Nothing but the settings file is left beside it.
    EXPECT_EQ(QDir(scratch.path()).entryList(QDir::Files), QStringList{"stats.json"});
}

TEST(SaveSettings, UnwritablePathIsReportedNotThrown)
{
    QTemporaryDir scratch;
    const QString path = scratch.filePath("stats.json");
    // A directory in the file's place makes the save fail whatever rights the user running the
    // tests has.
    ASSERT_TRUE(QDir().mkdir(path));
    testing::internal::CaptureStdout();
    save_settings(path, {QRect(200, 200, 450, 520), "a", "1", "Icecast"});
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(output.starts_with("Error al guardar configuración: ")) << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1);
    EXPECT_TRUE(QFileInfo(path).isDir());
}

#ifndef _WIN32
// Standard output through a pipe, which a file size limit does not apply to.
std::string stdout_of(const std::function<void()>& action)
{
    int ends[2];
    if (::pipe(ends) != 0)
        throw std::runtime_error("pipe");
    // Text still buffered from before must leave by the real output, or it would end up in the
    // pipe.
    std::cout.flush();
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(ends[1], STDOUT_FILENO);
    ::close(ends[1]);
    // Nothing reads the pipe until the action is over, so its output must fit in the pipe's
    // buffer; the one line expected here does.
    action();
    // Flushed while descriptor 1 is still the pipe; restoring it first would send the text to the
    // real output.
    std::cout.flush();
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    std::string output;
    char buffer[4096];
    // Reading ends at 0, which comes only once no write end is open. Both are gone by now: ends[1]
    // was closed, and its copy on standard output was replaced by dup2.
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(got));
    ::close(ends[0]);
    return output;
}

// A write that fails for real, as on a full disk: files may not grow past
// `bytes`, and the signal that would end the process is ignored.
class FileSizeLimit
{
public:
    // The signal is ignored before the limit is lowered, so a write past the limit fails with an
    // error instead of ending the process.
    explicit FileSizeLimit(rlim_t bytes) : previous_handler(std::signal(SIGXFSZ, SIG_IGN))
    {
        ::getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limited = saved;
        // Only the soft limit goes down. The hard one stays, which lets the destructor raise the
        // soft one again without special rights.
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        // Undone in reverse order: the old handler returns once the limit is lifted.
        std::signal(SIGXFSZ, previous_handler);
    }

private:
    void (*previous_handler)(int);
    rlimit saved{};
};

TEST(SaveSettings, FailedWriteKeepsTheOldFileAndIsReportedEachTime)
{
    const Settings old_settings{QRect(300, 150, 450, 520), "radio.example", "8000", "Icecast"};
    const Settings new_settings{QRect(200, 200, 500, 560), "stream.quentova.com", "8004", "Shoutcast v2"};
    const auto old_text = QByteArray::fromStdString(settings_text(old_settings));
    // Nothing fits, or the start of the file fits and the rest does not.
    for (const rlim_t limit : {rlim_t{0}, rlim_t{40}}) {
        for (const bool file_existed : {true, false}) {
            SCOPED_TRACE("limit " + std::to_string(limit) + (file_existed ? ", a file existed" : ", no file yet"));
            QTemporaryDir scratch;
            const QString path = scratch.filePath("stats.json");
            if (file_existed)
                write_file(path, old_text);
            const QStringList files_before = QDir(scratch.path()).entryList(QDir::Files | QDir::Hidden);

            for (int save = 0; save < 2; ++save) {
                const std::string output = stdout_of([&] {
                    FileSizeLimit full(limit);
                    save_settings(path, new_settings);
                });
                EXPECT_EQ(output, "Error al guardar configuración: File too large\n");
                EXPECT_EQ(read_file(path), file_existed ? old_text : QByteArray());
                EXPECT_EQ(QDir(scratch.path()).entryList(QDir::Files | QDir::Hidden), files_before);
            }

            // Once there is room again, the next save writes the whole file.
            EXPECT_EQ(stdout_of([&] { save_settings(path, new_settings); }), "");
            EXPECT_EQ(read_file(path).toStdString(), settings_text(new_settings));
        }
    }
}

#ifdef __linux__
// A folder that takes no new file, for root too: root passes over file
// permissions by its capability CAP_DAC_OVERRIDE, which the calling thread
// gives up from its effective set here and takes back from its permitted set
// afterwards (capabilities belong to each thread). For any other user this
// changes nothing, and the folder's permissions alone refuse new files.
class FolderTakingNoNewFile
{
public:
    explicit FolderTakingNoNewFile(const QString& folder) : folder(folder)
    {
        ::syscall(SYS_capget, &header, saved);
        __user_cap_data_struct reduced[_LINUX_CAPABILITY_U32S_3];
        std::copy(std::begin(saved), std::end(saved), std::begin(reduced));
        reduced[CAP_TO_INDEX(CAP_DAC_OVERRIDE)].effective &= ~CAP_TO_MASK(CAP_DAC_OVERRIDE);
        ::syscall(SYS_capset, &header, reduced);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                          | QFile::ReadOther | QFile::ExeOther);
    }
    ~FolderTakingNoNewFile()
    {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ::syscall(SYS_capset, &header, saved);
    }

private:
    QString folder;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved[_LINUX_CAPABILITY_U32S_3]{};
};

// Where the folder takes no new file the file is written in place: a write
// that fails then puts the old bytes back, whether the new ones stopped where
// the old ones ended or past them.
TEST(SaveSettings, FailedWriteInPlaceKeepsTheOldFile)
{
    const Settings old_settings{QRect(300, 150, 450, 520), "radio.example", "8000", "Icecast"};
    const Settings new_settings{QRect(200, 200, 500, 560), "stream.quentova.com", "8004", "Shoutcast v2"};
    const auto old_text = QByteArray::fromStdString(settings_text(old_settings));
    // The new file is 11 bytes longer than the old one.
    for (const auto room_past_the_old_file : {rlim_t{0}, rlim_t{6}}) {
        SCOPED_TRACE("room past the old file: " + std::to_string(room_past_the_old_file));
        QTemporaryDir scratch;
        const QString path = scratch.filePath("stats.json");
        write_file(path, old_text);
        FolderTakingNoNewFile read_only(scratch.path());
        ASSERT_FALSE(QFile(scratch.filePath("probe")).open(QIODevice::WriteOnly)) << "the folder took a new file";

        const std::string output = stdout_of([&] {
            FileSizeLimit full(static_cast<rlim_t>(old_text.size()) + room_past_the_old_file);
            save_settings(path, new_settings);
        });
        EXPECT_EQ(output, "Error al guardar configuración: File too large\n");
        EXPECT_EQ(read_file(path), old_text);
        EXPECT_EQ(QDir(scratch.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"stats.json"});

        // With room again, the same folder takes the whole new file in place,
        // and then a shorter one, cut to its length.
        EXPECT_EQ(stdout_of([&] { save_settings(path, new_settings); }), "");
        EXPECT_EQ(read_file(path).toStdString(), settings_text(new_settings));
        EXPECT_EQ(stdout_of([&] { save_settings(path, old_settings); }), "");
        EXPECT_EQ(read_file(path), old_text);
    }
}
#endif

// A settings file that is a link to another file: that file is replaced, and the link kept.
TEST(SaveSettings, LinkedFileIsWrittenAndTheLinkKept)
{
    QTemporaryDir scratch;
    const QString target = scratch.filePath("real.json");
    const QString path = scratch.filePath("stats.json");
    write_file(target, "{}");
    ASSERT_TRUE(QFile::link(target, path));
    const Settings settings{QRect(200, 200, 450, 520), "radio.example", "8000", "Icecast"};
    save_settings(path, settings);
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    // Read through the target, not the link: replacing the link itself by a plain file would leave
    // "{}" here.
    EXPECT_EQ(read_file(target).toStdString(), settings_text(settings));
}
#endif

TEST(ConfigFileName, DropsDirectoryAndLastExtension)
{
    // The last dot in the file name starts the extension unless only dots stand before it: "..x"
    // stays whole, while "..x.y" loses ".y". Dots in directory names, as in v1.2, don't count.
    // Backslashes separate directories in the Windows rows.
    const std::pair<QString, QString> cases[] = {
        {"C:/Programas/monitor.exe", "monitor.json"},
        {"monitor", "monitor.json"},
        {"./monitor.beta.exe", "monitor.beta.json"},
        {"/opt/v1.2/bin.d/monitor", "monitor.json"},
        {"/usr/bin/.hidden", ".hidden.json"},
        {"..x", "..x.json"},
        {"..x.y", "..x.json"},
        {"/usr/local/bin/stats", "stats.json"},
#ifdef _WIN32
        {"C:\\Program Files\\QUENTOVA\\Monitor.Beta.exe", "Monitor.Beta.json"},
        {"D:\\stats.exe", "stats.json"},
        {"\\\\servidor\\radio\\v1.2\\stats.exe", "stats.json"},
        {"C:/Users/Radio\\Escritorio/stats.EXE", "stats.json"},
#endif
    };
    for (const auto& [program, name] : cases)
        EXPECT_EQ(config_file_name(program), name) << program.toStdString();
}

// One file content with the settings and the exact output that loading it must give. Members left
// out of expected are empty, which stands for a value not taken from the file.
struct LoadCase
{
    // Becomes part of the test's name, so it may hold only letters, digits and underscores, and
    // must be unique.
    const char* name;
    std::optional<QByteArray> content; // nothing: no file at all
    StoredSettings expected;
    std::string output;
};

void PrintTo(const LoadCase& row, std::ostream* out)
{
    *out << row.name;
}

class LoadSettings : public testing::TestWithParam<LoadCase>
{
};

TEST_P(LoadSettings, KeepsWhatIsWellFormedAndReportsTheRest)
{
    const LoadCase& row = GetParam();
    QTemporaryDir scratch;
    const QString path = scratch.filePath("stats.json");
    if (row.content)
        write_file(path, *row.content);

    testing::internal::CaptureStdout();
    const StoredSettings loaded = load_settings(path);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), row.output);
    EXPECT_EQ(loaded.geometry, row.expected.geometry);
    EXPECT_EQ(loaded.url, row.expected.url);
    EXPECT_EQ(loaded.puerto, row.expected.puerto);
    EXPECT_EQ(loaded.tipo, row.expected.tipo);
    if (row.content)
        EXPECT_EQ(read_file(path), *row.content) << "loading never touches the file";
}

// Byte positions count from 1: the cut text is 8 bytes long and fails at 9, and the byte 0xFF
// after the opening quote is number 10. A fifth geometry number and an unknown key are ignored.
// Position plus size must also fit an int: 2147483646 + 1 is accepted, 2147483647 + 1 is not. A
// badly shaped value costs only itself, while a broken document costs the whole file.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadSettings,
    testing::Values(
        LoadCase{"no_file_is_silent", std::nullopt, {}, ""},
        LoadCase{"all_keys",
                 R"({"geometry":[10,20,500,600,7],"url":"r.example","puerto":"9000","tipo":"Shoutcast v2","x":1})",
                 {QRect(10, 20, 500, 600), "r.example", "9000", "Shoutcast v2"},
                 ""},
        LoadCase{"invalid_json", "{\"url\": ", {}, "Error cargando config: JSON no válido (byte 9)\n"},
        LoadCase{"number_out_of_range",
                 R"({"geometry":[1e400,0,0,0],"url":"a"})",
                 {},
                 "Error cargando config: JSON no válido (un número fuera de rango)\n"},
        LoadCase{"invalid_utf8", "{\"url\": \"\xFF\"}", {}, "Error cargando config: JSON no válido (byte 10)\n"},
        LoadCase{"windows_line_ends",
                 "{\r\n    \"url\": \"r.example\",\r\n    \"puerto\": \"9000\"\r\n}\r\n",
                 {std::nullopt, "r.example", "9000"},
                 ""},
        LoadCase{"byte_order_mark_is_skipped", "\xEF\xBB\xBF{\"url\": \"r.example\"}", {std::nullopt, "r.example"}, ""},
        LoadCase{"text_starting_with_u_feff_keeps_it",
                 "{\"url\": \"\xEF\xBB\xBFr.example\"}",
                 {std::nullopt, QChar(0xFEFF) + QStringLiteral("r.example")},
                 ""},
        LoadCase{"top_level_not_an_object",
                 "[1,2]",
                 {},
                 "Error cargando config: el archivo no contiene un objeto JSON, se usan los valores de fábrica\n"},
        LoadCase{"wrong_shapes_fall_back_one_by_one",
                 R"({"geometry":[1,2,3],"url":5,"puerto":"9000","tipo":null})",
                 {std::nullopt, std::nullopt, "9000"},
                 "Error cargando config: valores con forma no válida, se usan los de fábrica: \"geometry\", "
                 "\"url\", \"tipo\"\n"},
        LoadCase{"geometry_of_fractions_or_past_int",
                 R"({"geometry":[1.5,2,3,4],"url":"a"})",
                 {std::nullopt, "a"},
                 "Error cargando config: valores con forma no válida, se usan los de fábrica: \"geometry\"\n"},
        LoadCase{"geometry_at_the_limits_of_int",
                 R"({"geometry":[2147483646,-2147483648,1,2147483647]})",
                 {QRect(2147483646, -2147483648, 1, 2147483647)},
                 ""},
        LoadCase{"geometry_whose_far_edge_is_past_int",
                 R"({"geometry":[2147483647,0,1,10]})",
                 {},
                 "Error cargando config: valores con forma no válida, se usan los de fábrica: \"geometry\"\n"},
        LoadCase{"geometry_past_int",
                 R"({"geometry":[1,2,3,2147483648]})",
                 {},
                 "Error cargando config: valores con forma no válida, se usan los de fábrica: \"geometry\"\n"}),
    [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

// What the save loop (support/save_loop.cpp) running as process `pid` writes in its round `round`.
QByteArray loop_save(const QString& pid, int round)
{
    const QString host = QStringLiteral("radio-%1-%2.example").arg(pid).arg(round);
    return QByteArray::fromStdString(
        on_disk(settings_text({QRect(round % 2 == 0 ? 0 : 1000000, 200, 450, 520), host, "8000", "Icecast"})));
}

// The save loop's process and round that the first host in `content` names.
std::optional<std::pair<QString, int>> loop_round_in(const QByteArray& content)
{
    static const QRegularExpression host(R"(radio-(\d+)-(\d+)\.example)");
    const QRegularExpressionMatch found = host.match(QString::fromLatin1(content));
    if (!found.hasMatch())
        return std::nullopt;
    return std::pair{found.captured(1), found.captured(2).toInt()};
}

// Starts the save loop on `path` `rounds` times and kills it at a random moment
// once it has saved; `check` gets what each kill left, and the file before that loop.
void kill_save_loops(const QString& path, const std::vector<std::string>& loop_options, int rounds,
                     const std::function<void(const QByteArray& left, const QByteArray& before)>& check)
{
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delay_us(500, 20000);
    std::vector<std::string> command{SAVE_LOOP_PROGRAM, path.toStdString()};
    command.insert(command.end(), loop_options.begin(), loop_options.end());
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const QByteArray before = read_file(path);
        ChildProcess saver(command);
        // Kill it only once it is saving, however slowly it starts.
        for (const auto end = std::chrono::steady_clock::now() + 10s;
             read_file(path) == before && std::chrono::steady_clock::now() < end;)
            std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        saver.kill();

        const QByteArray left = read_file(path);
        ASSERT_NE(left, before) << "the saver never saved";
        check(left, before);
    }
}

// A save interrupted at any moment leaves the old file or the new one, never a part.
TEST(SaveSettings, KilledSaverNeverLeavesPartialFile)
{
    QTemporaryDir scratch;
    kill_save_loops(scratch.filePath("stats.json"), {}, 40, [](const QByteArray& left, const QByteArray&) {
        const auto saved = loop_round_in(left);
        ASSERT_TRUE(saved) << left.toStdString();
        EXPECT_EQ(left.toStdString(), loop_save(saved->first, saved->second).toStdString());
    });
}

#ifdef __linux__
// What writing `written` over `old` in place may leave: each byte the old one's
// or the new one's at its place, and the old length or the new one.
bool mix_of(const QByteArray& left, const QByteArray& old, const QByteArray& written)
{
    if (left.size() != old.size() && left.size() != written.size())
        return false;
    for (qsizetype at = 0; at < left.size(); ++at) {
        if (!(at < old.size() && left[at] == old[at]) && !(at < written.size() && left[at] == written[at]))
            return false;
    }
    return true;
}

// Where the folder takes no new file, a save interrupted at any moment leaves a
// file of the old bytes and the new ones, never an empty one.
TEST(SaveSettings, KilledSaverInPlaceNeverLeavesEmptyFile)
{
    QTemporaryDir scratch;
    const QString path = scratch.filePath("stats.json");
    write_file(path, QByteArray::fromStdString(
                         settings_text({QRect(300, 150, 450, 520), "radio.example", "8000", "Icecast"})));
    FolderTakingNoNewFile read_only(scratch.path());
    kill_save_loops(path, {"--no-permission-override"}, 60, [](const QByteArray& left, const QByteArray& before) {
        ASSERT_FALSE(left.isEmpty());
        const auto saved = loop_round_in(left);
        ASSERT_TRUE(saved) << left.toStdString();
        const auto& [pid, round] = *saved;
        const QByteArray old = round == 0 ? before : loop_save(pid, round - 1);
        EXPECT_TRUE(mix_of(left, old, loop_save(pid, round))) << "left:\n"
                                                              << left.toStdString() << "\nold:\n"
                                                              << old.toStdString();
    });
    EXPECT_EQ(QDir(scratch.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"stats.json"});
}
#endif

} // namespace
