#include "scoped_state.h"

namespace {
constexpr char install_subkey[] = "Software\\Tarsica Software\\Velmora";
}

InstallKey::InstallKey()
{
    uninstall();
}

InstallKey::~InstallKey()
{
    uninstall();
}

void InstallKey::uninstall() const
{
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, install_subkey);
}

void InstallKey::set(const char* name, const std::string& text) const
{
    set_raw(name, REG_SZ, std::string(text.c_str(), text.size() + 1));
}

void InstallKey::set_raw(const char* name, DWORD type, const std::string& bytes) const
{
    ScopedRegKey key;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, install_subkey, 0, nullptr, 0, KEY_WRITE, nullptr, key.receive(),
                    nullptr);
    RegSetValueExA(key.get(), name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                   static_cast<DWORD>(bytes.size()));
}

void InstallKey::remove(const char* name) const
{
    ScopedRegKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, install_subkey, 0, KEY_WRITE, key.receive()) == ERROR_SUCCESS)
        RegDeleteValueA(key.get(), name);
}

void InstallKey::install(const std::string& path) const
{
    set("Path", path);
    set("Version", "1.00");
}

std::string InstallKey::values() const
{
    ScopedRegKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, install_subkey, 0, KEY_READ, key.receive()) != ERROR_SUCCESS)
        return "no key";
    std::string values;
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD name_length = sizeof name;
        BYTE data[1024];
        DWORD size = sizeof data;
        DWORD type = 0;
        if (RegEnumValueA(key.get(), index, name, &name_length, nullptr, &type, data, &size) != ERROR_SUCCESS)
            return values;
        values += std::string(name, name_length) + "|" + std::to_string(type) + "|"
                  + std::string(reinterpret_cast<const char*>(data), size) + "\n";
    }
}
