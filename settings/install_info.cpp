#include "install_info.h"

#include "program_instance.h"
#include "resources/resource.h"
#include "scoped_win.h"

#include <windows.h>

#include <cstring>

namespace {
// A value's data taken as text up to its first zero byte, whatever its type.
// Data that fills the buffer without a zero is too long, like data that
// does not fit at all; either way the text stays empty.
bool query_text(HKEY key, const char* value_name, char (&text)[256])
{
    DWORD size = sizeof text;
    const LONG result = RegQueryValueExA(key, value_name, nullptr, nullptr,
                                         reinterpret_cast<BYTE*>(text), &size);
    if (result == ERROR_SUCCESS && std::memchr(text, '\0', sizeof text) != nullptr)
        return true;
    std::memset(text, 0, sizeof text);
    return false;
}
}

InstallInfo read_install_info()
{
    InstallInfo info{};
    char subkey[256] = {};
    LoadStringA(program_instance, IDS_INSTALL_KEY, subkey, sizeof subkey);
    ScopedRegKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, subkey, 0, KEY_READ, key.receive()) != ERROR_SUCCESS)
        return info;
    info.path_found = query_text(key.get(), "Path", info.path);
    // No Windows path holds a double quote; one would end the quoting of the
    // game's command early. Such a Path counts as not recorded.
    if (std::strchr(info.path, '"') != nullptr) {
        std::memset(info.path, 0, sizeof info.path);
        info.path_found = false;
    }
    info.version_found = query_text(key.get(), "Version", info.version);
    return info;
}
