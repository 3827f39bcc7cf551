#include "history/report_window.h"

#include "history/store.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << texts.join(QStringLiteral(" | ")).toStdString();
}

namespace {

constexpr std::int64_t second = 1000;
constexpr std::int64_t minute = 60 * second;
constexpr std::int64_t fold = 5 * minute;

const QTimeZone madrid("Europe/Madrid");
const QDate monday(2027, 1, 4);

std::int64_t at(QDate day, int hours, int minutes = 0, int seconds = 0)
{
    return QDateTime(day, QTime(hours, minutes, seconds), madrid).toMSecsSinceEpoch();
}

template <typename Item, typename Time>
std::vector<Item> within(const std::vector<Item>& items, std::int64_t from, std::int64_t to, Time time)
{
    std::vector<Item> kept;
    std::copy_if(items.begin(), items.end(), std::back_inserter(kept), [&](const Item& item) {
        const auto [first, last] = time(item);
        return last >= from && first < to;
    });
    return kept;
}

// A day of the followed stream made by hand: Monday 13:00–14:00 on air with
// ten listeners, a peak of fifteen that the server counted between refreshes
// at 13:05, five minutes off air at 14:00, and two songs with their refreshes.
class HandSource : public ReportSource
{
public:
    HandSource()
    {
        for (std::int64_t start = at(monday, 13); start < at(monday, 14); start += fold) {
            HistoryPoint point;
            point.time_ms = start;
            point.span_ms = fold;
            point.on_air_ms = fold;
            point.listener_ms = 10.0 * fold;
            point.most = 10;
            point.most_ms = start;
            stored_intervals.push_back(point);
        }
        stored_intervals[1].server_peak = 15;
        HistoryPoint off_air;
        off_air.time_ms = at(monday, 14);
        off_air.span_ms = fold;
        off_air.off_air_ms = fold;
        stored_intervals.push_back(off_air);

        stored_songs = {{"Canción A", at(monday, 13), at(monday, 13, 9, 45)},
                        {"<b>Negrita</b> & co", at(monday, 13, 10), at(monday, 13, 20)}};
        for (std::int64_t time = at(monday, 13); time <= at(monday, 13, 20, 15); time += 15 * second) {
            HistoryPoint refresh;
            refresh.time_ms = time;
            refresh.listeners = time < at(monday, 13, 5) ? 10 : time <= at(monday, 13, 10) ? 12 : 9;
            stored_refreshes.push_back(refresh);
        }
    }

    std::vector<HistoryPoint> intervals(std::int64_t from, std::int64_t to) override
    {
        fail_if_asked();
        return within(stored_intervals, from, to,
                      [](const HistoryPoint& point) { return std::pair(point.time_ms, point.time_ms); });
    }
    std::vector<HistoryPoint> refreshes(std::int64_t from, std::int64_t to) override
    {
        fail_if_asked();
        return within(stored_refreshes, from, to,
                      [](const HistoryPoint& point) { return std::pair(point.time_ms, point.time_ms); });
    }
    std::vector<SongSeen> songs(std::int64_t from, std::int64_t to) override
    {
        fail_if_asked();
        ++song_reads;
        return within(stored_songs, from, to,
                      [](const SongSeen& song) { return std::pair(song.first_ms, song.last_ms); });
    }

    bool failing = false;
    int song_reads = 0;

private:
    void fail_if_asked() const
    {
        if (failing)
            throw HistoryError("disco lleno");
    }

    std::vector<HistoryPoint> stored_intervals;
    std::vector<HistoryPoint> stored_refreshes;
    std::vector<SongSeen> stored_songs;
};

QStringList headers(const QTableView& view)
{
    QStringList texts;
    for (int column = 0; column < view.model()->columnCount(); ++column)
        texts << view.model()->headerData(column, Qt::Horizontal).toString();
    return texts;
}

QStringList row_texts(const QTableView& view, int row)
{
    QStringList texts;
    for (int column = 0; column < view.model()->columnCount(); ++column)
        texts << view.model()->index(row, column).data().toString();
    return texts;
}

void press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &event);
}

class ReportWindowTest : public testing::Test
{
protected:
    ReportWindowTest()
        : window(
            source, [] { return at(monday.addDays(2), 12); }, madrid)
    {
        window.show();
        days = window.findChild<QTableView*>(QStringLiteral("tabla_dias"));
        parts = window.findChild<QTableView*>(QStringLiteral("tabla_franjas"));
        songs = window.findChild<QTableView*>(QStringLiteral("tabla_canciones"));
    }

    HandSource source;
    ReportWindow window;
    QTableView* days = nullptr;
    QTableView* parts = nullptr;
    QTableView* songs = nullptr;
};

TEST_F(ReportWindowTest, ShowsTheDaysTheirTotalAndTheDayparts)
{
    EXPECT_EQ(window.windowTitle(), "Informe de audiencia");
    const auto* period = window.findChild<QComboBox*>(QStringLiteral("combo_periodo"));
    ASSERT_EQ(period->count(), 14);
    EXPECT_EQ(period->itemText(0), "Últimos 7 días");
    EXPECT_EQ(period->itemText(1), "Últimos 30 días");
    EXPECT_EQ(period->itemText(2), "enero de 2027");
    EXPECT_EQ(period->itemText(3), "diciembre de 2026");

    ASSERT_TRUE(days && parts && songs);
    EXPECT_EQ(days->accessibleName(), "Días del periodo");
    EXPECT_EQ(parts->accessibleName(), "Franjas horarias");
    EXPECT_EQ(songs->accessibleName(), "Canciones del día");
    for (const QTableView* table : {days, parts, songs}) {
        ASSERT_EQ(table->actions().size(), 1);
        EXPECT_EQ(table->actions()[0]->text(), "Exportar CSV…");
        EXPECT_EQ(table->actions()[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
        EXPECT_EQ(table->contextMenuPolicy(), Qt::ActionsContextMenu);
    }
    EXPECT_EQ(headers(*days), QStringList({"Día", "Pico", "Hora del pico", "Sonando en el pico", "Media de oyentes",
                                           "Horas de escucha", "Sin transmisión", "Disponibilidad"}));
    for (int column = 0; column < days->model()->columnCount(); ++column)
        EXPECT_FALSE(days->model()->headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString().isEmpty());
    EXPECT_TRUE(days->model()
                    ->headerData(5, Qt::Horizontal, Qt::ToolTipRole)
                    .toString()
                    .contains("Sin duración mínima de sesión"));

    // Thursday 31 December to Wednesday 6 January, then the total.
    ASSERT_EQ(days->model()->rowCount(), 8);
    EXPECT_EQ(row_texts(*days, 0), QStringList({"jue 31/12/2026", "—", "—", "—", "—", "—", "—", "sin datos"}));
    EXPECT_EQ(row_texts(*days, 4),
              QStringList({"lun 04/01/2027", "15", "13:05–13:10", "Canción A", "10,0", "10,0", "5 min", "92,3 %"}));
    EXPECT_EQ(days->model()->index(4, 7).data(Qt::ToolTipRole).toString(),
              "En el aire 1 h 00 min de 1 h 05 min vigilados; sin datos 22 h 55 min.");
    EXPECT_EQ(row_texts(*days, 7), QStringList({"Total del periodo", "15", "04/01 13:05–13:10", "Canción A", "10,0",
                                                "10,0", "5 min", "92,3 %"}));
    EXPECT_TRUE(days->model()->index(7, 0).data(Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(days->model()->index(4, 0).data(Qt::FontRole).value<QFont>().bold());
    EXPECT_TRUE(window.findChild<QLabel*>(QStringLiteral("lbl_dias"))
                    ->text()
                    .endsWith("sin datos en el periodo: 154 h 55 min."));

    EXPECT_EQ(headers(*parts), QStringList({"Días", "Franja", "≈ Media por cuarto de hora", "Horas de escucha"}));
    ASSERT_EQ(parts->model()->rowCount(), 10);
    // Four quarter-hours of ten listeners and one off air.
    EXPECT_EQ(row_texts(*parts, 2), QStringList({"Laborables", "10–15", "8,0", "10,0"}));
    EXPECT_EQ(row_texts(*parts, 5), QStringList({"Fin de semana", "00–06", "—", "—"}));
}

TEST_F(ReportWindowTest, TheDayChosenByKeyboardShowsItsSongs)
{
    auto* songs_title = window.findChild<QLabel*>(QStringLiteral("lbl_titulo_canciones"));
    EXPECT_EQ(songs_title->text(), "Canciones del mié 06/01/2027");
    EXPECT_EQ(songs->model()->rowCount(), 0);
    EXPECT_EQ(headers(*songs),
              QStringList({"Inicio", "Canción", "Duración", "Oyentes al empezar", "Oyentes al terminar",
                           "Entradas (al menos)", "Salidas (al menos)", "Media de oyentes"}));

    days->setFocus();
    press(days, Qt::Key_Up);
    EXPECT_EQ(songs_title->text(), "Canciones del mar 05/01/2027");
    press(days, Qt::Key_Up);
    EXPECT_EQ(songs_title->text(), "Canciones del lun 04/01/2027");
    ASSERT_EQ(songs->model()->rowCount(), 2);
    EXPECT_EQ(row_texts(*songs, 0), QStringList({"13:00:00", "Canción A", "10:00", "10", "12", "2", "0", "11,0"}));
    // Markup from the server is text like any other.
    EXPECT_EQ(row_texts(*songs, 1),
              QStringList({"13:10:00", "<b>Negrita</b> & co", "10:15", "12", "9", "0", "3", "9,1"}));
    EXPECT_EQ(songs->model()->index(1, 7).data(Qt::ToolTipRole).toString(), "93,0 minutos de escucha");

    // A new period keeps the day shown when it has it, read once for the period and once for the day.
    auto* period = window.findChild<QComboBox*>(QStringLiteral("combo_periodo"));
    source.song_reads = 0;
    period->setCurrentIndex(2);
    EXPECT_EQ(source.song_reads, 2);
    EXPECT_EQ(days->model()->rowCount(), 7); // 1 to 6 January and the total
    EXPECT_EQ(songs_title->text(), "Canciones del lun 04/01/2027");
    EXPECT_EQ(days->currentIndex().row(), 3);
    press(days, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(songs_title->text(), "Canciones: elija un día");
}

TEST_F(ReportWindowTest, TablesExportAsCsvThatPythonReadsBack)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("dias.csv"));
    ASSERT_EQ(window.export_table(ReportWindow::Table::days, file), QString());
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"
                                 "Día;Pico;Hora del pico;desfase;Pico entre actualizaciones;Sonando en el pico;Media "
                                 "de oyentes;Horas de escucha;"
                                 "Sin transmisión (min);Disponibilidad (%);Sin datos (min)\r\n"));
    EXPECT_EQ(bytes.count("\r\n"), 9);
    EXPECT_NE(window.export_table(ReportWindow::Table::days, folder.filePath(QStringLiteral("no/such/folder.csv"))),
              QString());

    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "no python3 to read the file back";
    QProcess reader;
    reader.start(python, {QStringLiteral("-c"),
                          QStringLiteral("import csv, json, sys\n"
                                         "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                                         "    print(json.dumps(list(csv.reader(f, delimiter=';', strict=True))))\n"),
                          file});
    ASSERT_TRUE(reader.waitForFinished(30000));
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(reader.readAllStandardOutput()).array();
    ASSERT_EQ(rows.size(), 9);
    EXPECT_EQ(QVariant(rows[5].toArray().toVariantList()).toStringList(),
              QStringList({"2027-01-04", "15", "2027-01-04 13:05:00", "+01:00", "sí", "Canción A", "10", "10", "5",
                           "92,31", "1375"}));
    EXPECT_EQ(rows[8].toArray()[0].toString(), "Total");
}

TEST_F(ReportWindowTest, AFailingHistoryIsSaid)
{
    source.failing = true;
    window.refresh();
    const auto* status = window.findChild<QLabel*>(QStringLiteral("lbl_estado"));
    EXPECT_FALSE(status->isHidden());
    EXPECT_EQ(status->text(), "No se pudo leer el historial: disco lleno");
    EXPECT_EQ(days->model()->rowCount(), 8);
    source.failing = false;
    window.refresh();
    EXPECT_TRUE(status->isHidden());
}

// Dark as the main window, with the day chosen marked in the accent colour.
TEST_F(ReportWindowTest, LooksDark)
{
    days->setFocus();
    press(days, Qt::Key_Up);
    press(days, Qt::Key_Up);
    QCoreApplication::sendPostedEvents(); // the layout that the notes' heights asked for
    const QImage picture = window.grab().toImage();
    const QString keep = qEnvironmentVariable("REPORT_WINDOW_PICTURE");
    if (!keep.isEmpty())
        picture.save(keep);
    EXPECT_EQ(picture.pixelColor(3, 3), QColor(0x12, 0x12, 0x12));
    const QRect chosen = days->visualRect(days->model()->index(4, 1));
    const QPoint inside = days->viewport()->mapTo(&window, chosen.center() - QPoint(chosen.width() / 3, 0));
    EXPECT_EQ(picture.pixelColor(inside * picture.devicePixelRatio()), QColor(0x00, 0xad, 0xb5));
    const QPoint header = days->horizontalHeader()->mapTo(&window, QPoint(2, 2));
    EXPECT_EQ(picture.pixelColor(header * picture.devicePixelRatio()), QColor(0x2d, 0x2d, 0x2d));
}

} // namespace
