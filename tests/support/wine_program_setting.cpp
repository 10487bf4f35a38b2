#include "scoped_state.h"

namespace {
const std::string program_settings = "Software\\Wine\\AppDefaults\\";
}

WineProgramSetting::WineProgramSetting(const std::string& key, const std::string& name,
                                       const std::string& value)
    : key_(key), name_(name)
{
    ScopedRegKey opened;
    RegCreateKeyExA(HKEY_CURRENT_USER, key_.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                    opened.receive(), nullptr);
    RegSetValueExA(opened.get(), name_.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
}

WineProgramSetting::~WineProgramSetting()
{
    ScopedRegKey opened;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key_.c_str(), 0, KEY_WRITE, opened.receive()) == ERROR_SUCCESS)
        RegDeleteValueA(opened.get(), name_.c_str());
}

DllOverride::DllOverride(const std::string& program, const std::string& dll, const std::string& how)
    : WineProgramSetting(program_settings + program + "\\DllOverrides", dll, how)
{
}

ReportedWindowsVersion::ReportedWindowsVersion(const std::string& program, const std::string& version)
    : WineProgramSetting(program_settings + program, "Version", version)
{
}
