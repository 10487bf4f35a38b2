#include "dll_override.h"

#include <windows.h>

DllOverride::DllOverride(const std::string& program, const std::string& dll, const std::string& how)
    : key_("Software\\Wine\\AppDefaults\\" + program + "\\DllOverrides"), dll_(dll)
{
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, key_.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    RegSetValueExA(key, dll_.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(how.c_str()),
                   static_cast<DWORD>(how.size() + 1));
    RegCloseKey(key);
}

DllOverride::~DllOverride()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key_.c_str(), 0, KEY_WRITE, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValueA(key, dll_.c_str());
    RegCloseKey(key);
}
