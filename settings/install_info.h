#pragma once

// What the game's installer recorded in the registry, read afresh on each call.
struct InstallInfo {
    char path[256];
    bool path_found;
    char version[256];
    bool version_found;
};

InstallInfo read_install_info();
