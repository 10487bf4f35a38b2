#include "video_settings.h"

#include "binary_file.h"
#include "bounded_format.h"
#include "file_exists.h"
#include "install_info.h"

VideoSettings video_settings;

namespace {
constexpr char default_file_name[] = "VIDEO.DAT";

using SettingsPath = char[BinaryFile::max_name_length + 1];

// False when the path would be longer than a file name may be.
bool settings_path(const char* file_name, SettingsPath& path)
{
    const char* name = file_name != nullptr ? file_name : default_file_name;
    const InstallInfo install = read_install_info();
    const int length = install.path_found
                           ? format_text(path, sizeof path, "%s\\%s", install.path, name)
                           : format_text(path, sizeof path, "%s", name);
    return length >= 0 && length < static_cast<int>(sizeof path);
}
}

bool VideoSettings::load(const char* file_name)
{
    SettingsPath path;
    if (!settings_path(file_name, path) || !file_exists(path))
        return false;
    BinaryFile file;
    if (!file.open_for_reading(path) || file.size() != sizeof(VideoSettings))
        return false;
    return file.read(this, sizeof(VideoSettings));
}

bool VideoSettings::save(const char* file_name) const
{
    SettingsPath path;
    if (!settings_path(file_name, path))
        return false;
    BinaryFile file;
    return file.create_for_writing(path) && file.write(this, sizeof(VideoSettings));
}
