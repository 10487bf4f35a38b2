#pragma once

#include <windows.h>

// Tells the player that DirectX 9 is missing and, on Windows 95 or NT
// families, starts the DirectX setup program found below the current directory.
void report_missing_direct3d(HWND owner);
