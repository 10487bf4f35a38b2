#include "scoped_state.h"

DllOverride::DllOverride(const std::string& program, const std::string& dll, const std::string& how)
    : key_("Software\\Wine\\AppDefaults\\" + program + "\\DllOverrides"), dll_(dll)
{
    ScopedRegKey key;
    RegCreateKeyExA(HKEY_CURRENT_USER, key_.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.receive(),
                    nullptr);
    RegSetValueExA(key.get(), dll_.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(how.c_str()),
                   static_cast<DWORD>(how.size() + 1));
}

DllOverride::~DllOverride()
{
    ScopedRegKey key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key_.c_str(), 0, KEY_WRITE, key.receive()) == ERROR_SUCCESS)
        RegDeleteValueA(key.get(), dll_.c_str());
}
