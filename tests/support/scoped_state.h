#pragma once

// What a test changes for a while and puts back when the object goes: the
// test-only owners. The system handles themselves have theirs in
// scoped_win.h, shared with the programs.
#include "scoped_win.h"

#include <windows.h>

#include <string>

// A hold on a file that shares it with no one, as another program's may be;
// empty when the file could not be held.
ScopedHandle hold_exclusively(const std::string& path);
// A hold on a file by a program that only reads it and lets others read it
// too: a virus scanner, a backup, the game.
ScopedHandle hold_for_reading(const std::string& path);
// A hold on a file by a program still writing it, which lets others read it:
// an updater, a file restore.
ScopedHandle hold_for_writing(const std::string& path);

// Sets an environment variable that the programs started afterwards inherit,
// and restores the previous value when the object goes.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::string& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_;
    std::string previous_;
    bool had_previous_;
};

// Runs the test's body in another current directory and comes back.
class ScopedCurrentDirectory {
public:
    explicit ScopedCurrentDirectory(const std::string& directory);
    ~ScopedCurrentDirectory();
    ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
    ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;

private:
    char previous_[MAX_PATH] = {};
};

// Puts back a file that a test killed while it held it aside left there.
void put_back_left_aside(const std::string& path);

// Moves a file aside, as if it were not there, and puts it back when the
// object goes. One that a killed test left aside is put back first.
class ScopedFileAside {
public:
    explicit ScopedFileAside(std::string path);
    ~ScopedFileAside();
    ScopedFileAside(const ScopedFileAside&) = delete;
    ScopedFileAside& operator=(const ScopedFileAside&) = delete;

    bool moved() const { return moved_; }

private:
    std::string path_;
    std::string aside_;
    bool moved_;
};

// Reserves part of the screen as a taskbar does, for this process only
// (nothing is stored for later sessions), and gives the previous work area
// back when the object goes.
class ScopedWorkArea {
public:
    explicit ScopedWorkArea(RECT work_area);
    ~ScopedWorkArea();
    ScopedWorkArea(const ScopedWorkArea&) = delete;
    ScopedWorkArea& operator=(const ScopedWorkArea&) = delete;

private:
    RECT previous_{};
};

// The error modes a front end or a shortcut starts the programs with: none,
// no critical-error boxes, and those with no box for a file not found.
constexpr UINT starting_error_modes[] = {0, SEM_FAILCRITICALERRORS,
                                         SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX};

// A top-level window of the calling thread, to see whether a box disables it.
struct ThreadWindow {
    ThreadWindow();
    ~ThreadWindow();
    ThreadWindow(const ThreadWindow&) = delete;
    ThreadWindow& operator=(const ThreadWindow&) = delete;

    HWND window;
};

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
    // Every value of the key, named, typed and with its bytes, in one text.
    std::string values() const;
};

// One of Wine's settings for one program, a value under
// HKEY_CURRENT_USER\Software\Wine\AppDefaults\PROGRAM (or a subkey of it),
// until the object goes. Wine reads them when the program starts.
class WineProgramSetting {
public:
    WineProgramSetting(const std::string& key, const std::string& name, const std::string& value);
    ~WineProgramSetting();
    WineProgramSetting(const WineProgramSetting&) = delete;
    WineProgramSetting& operator=(const WineProgramSetting&) = delete;

private:
    std::string key_;
    std::string name_;
};

// Tells Wine to take a DLL from beside the program ("native") or to refuse
// to load it ("").
struct DllOverride : WineProgramSetting {
    DllOverride(const std::string& program, const std::string& dll, const std::string& how);
};

// The Windows version Wine tells the program it runs on: "win98" makes
// GetVersionExA say Windows 98, platform 1 (VER_PLATFORM_WIN32_WINDOWS).
struct ReportedWindowsVersion : WineProgramSetting {
    ReportedWindowsVersion(const std::string& program, const std::string& version);
};
