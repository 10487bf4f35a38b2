// Plays the settings tool for the demo the way a player does: opens
// Quensel.exe from the installation directory, tells what its lists offer,
// saves a picture of the dialog, presses "Launch Game" and waits until the
// launcher and the game it starts have run.
//   demo_player INSTALLATION_DIRECTORY PICTURE.bmp
#include "child_process.h"
#include "resources/resource.h"
#include "window_driver.h"

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {
void print_list(HWND dialog, int list_id, const char* title)
{
    std::printf("%s:\n", title);
    const std::vector<std::string> entries = list_entries(dialog, list_id);
    const int selected = selected_entry(dialog, list_id);
    for (std::size_t i = 0; i < entries.size(); ++i)
        std::printf("  %s %s\n", static_cast<int>(i) == selected ? "[x]" : "[ ]", entries[i].c_str());
}

// The dialog's picture as a 24-bit BMP file.
bool save_picture(HWND window, const std::string& path)
{
    WindowPicture picture;
    if (!take_picture(window, picture))
        return false;
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof picture.header;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(picture.pixels.size());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&picture.header), sizeof picture.header);
    out.write(reinterpret_cast<const char*>(picture.pixels.data()),
              static_cast<std::streamsize>(picture.pixels.size()));
    return static_cast<bool>(out);
}
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: demo_player INSTALLATION_DIRECTORY PICTURE.bmp\n");
        return 2;
    }
    const std::string installation = argv[1];
    ChildProcess tool;
    if (!tool.start("\"" + installation + "\\Quensel.exe\"", installation)) {
        std::fprintf(stderr, "Quensel.exe did not start: %s\n", tool.failure().c_str());
        return 1;
    }
    const HWND dialog = wait_for_window(tool.id(), "Velmora", dialog_class);
    if (dialog == nullptr) {
        std::fprintf(stderr, "the settings dialog did not open\n");
        return 1;
    }
    // Let the dialog finish painting before its picture is taken.
    Sleep(stretched(500));
    std::printf("The settings dialog \"%s\" opened.\n", window_text(dialog).c_str());
    print_list(dialog, IDC_DISPLAY_MODES, "Screen resolution");
    print_list(dialog, IDC_HARDWARE_PERFORMANCE, "Hardware performance");
    if (!save_picture(dialog, argv[2]))
        std::fprintf(stderr, "no picture of the dialog could be taken\n");

    std::printf("Pressing \"%s\"...\n", window_text(GetDlgItem(dialog, IDC_LAUNCH_GAME)).c_str());
    press_button(dialog, IDC_LAUNCH_GAME);
    if (!tool.wait_for_all()) {
        std::fprintf(stderr, "the settings tool, launcher or game did not finish: %s\n", tool.failure().c_str());
        return 1;
    }
    std::printf("Quensel.exe ended with exit code %lu.\n", tool.exit_code());
    return 0;
}
