#pragma once

#include <windows.h>

#include <string>

// The game's installation key in the test prefix's registry,
// HKEY_LOCAL_MACHINE\Software\Tarsica Software\Velmora. Each object starts
// from no key and removes it again when it goes.
class InstallKey {
public:
    InstallKey();
    ~InstallKey();
    InstallKey(const InstallKey&) = delete;
    InstallKey& operator=(const InstallKey&) = delete;

    // A text value (REG_SZ), creating the key when needed.
    void set(const char* name, const std::string& text) const;
    // A value of any type with exactly these bytes.
    void set_raw(const char* name, DWORD type, const std::string& bytes) const;
    void remove(const char* name) const;
    // No key at all.
    void uninstall() const;
    // The key of an installed game: its directory and version "1.00".
    void install(const std::string& path) const;
};
