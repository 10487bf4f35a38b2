#pragma once

// String 1: the installation registry key under HKEY_LOCAL_MACHINE.
#define IDS_INSTALL_KEY 1

#define IDI_QUENSEL 125
#define IDD_SETTINGS 141
#define IDB_BACKGROUND 161

#define IDC_LAUNCH_GAME 1
#define IDC_CANCEL 2
#define IDC_DEFAULT 3
#define IDC_DISPLAY_MODES 1008
#define IDC_HARDWARE_PERFORMANCE 1009
