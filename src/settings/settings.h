#pragma once

#include <QRect>
#include <QString>

#include <optional>

// What a settings file held; a key that was absent or of the wrong shape is empty.
struct StoredSettings
{
    std::optional<QRect> geometry;
    std::optional<QString> url;
    std::optional<QString> puerto;
    std::optional<QString> tipo;
};

struct Settings
{
    QRect geometry; // position and size of the window
    QString url;
    QString puerto;
    QString tipo;
};

// The settings file's name for a program started as `program_path`: its file
// name without directory and last extension, then ".json".
QString config_file_name(const QString& program_path);

// Reads the settings file. A missing file gives nothing, silently; a file that
// cannot be read, or keys of the wrong shape, are reported on standard output.
StoredSettings load_settings(const QString& path);

// The exact bytes of a settings file, with "\n" line ends.
std::string settings_text(const Settings& settings);

// Replaces the settings file: the new file is written beside the old one and
// renamed over it, so that the file is at every moment the old one or the new
// one. In a folder that takes no new file, the new bytes are written over the
// old ones in place and the length is set last: a process killed meanwhile
// leaves the old bytes, the new ones, or the new ones followed by the end of the
// old ones, never an empty file; what a power cut leaves there is not promised.
// A failure is reported, not thrown, and leaves the old bytes, or puts them back.
void save_settings(const QString& path, const Settings& settings);
