// The resources the settings tool ships with, read from Quensel.exe itself.
#include "resources/resource.h"
#include "scoped_win.h"
#include "test_files.h"
#include "version_number.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Reads the parts of an extended dialog template in order.
class TemplateReader {
public:
    // start_ stays put as the origin for alignment, while at_ moves with each read; the tests
    // check the resource pointer for null before they build a reader.
    explicit TemplateReader(const BYTE* start) : start_(start), at_(start) {}

    // Advances by exactly the size of T and skips no padding, so the caller must name each field's
    // type in the order of the layout.
    template <typename T>
    T next()
    {
        T value;
        // Copied because a field may lie at an address not aligned for T, such as a word-sized
        // text followed by a DWORD.
        std::memcpy(&value, at_, sizeof value);
        at_ += sizeof value;
        return value;
    }
    // A text, or "#n" for an ordinal.
    std::string text_or_ordinal()
    {
        // The word 0xFFFF marks an ordinal, and the next word is its number: FFFF 0080 gives
        // "#128".
        if (next<WORD>() == 0xFFFF)
            return "#" + std::to_string(next<WORD>());
        // The word was no marker but already the first character, or the closing zero of an empty
        // text, so it is given back for the loop to read.
        at_ -= sizeof(WORD);
        std::string text;
        for (WORD c; (c = next<WORD>()) != 0;)
            text += static_cast<char>(c);
        return text;
    }
    void align_to_dword()
    {
        // Counts from the template's start, not from the address. The settings dialog's header
        // with the expected texts ends at byte 78, so its first control begins at 80.
        while ((at_ - start_) % 4 != 0)
            ++at_;
    }

private:
    const BYTE* start_;
    const BYTE* at_;
};

// One control, either read from the template or written as an expected row; the comparison and the
// printing below let EXPECT_EQ work on whole lists of them.
struct Control {
    DWORD id;
    std::string window_class;
    std::string text;
    short x, y, width, height;
    DWORD style;
    DWORD extended_style;

    bool operator==(const Control& other) const
    {
        return id == other.id && window_class == other.window_class && text == other.text
               && x == other.x && y == other.y && width == other.width && height == other.height
               && style == other.style && extended_style == other.extended_style;
    }
};

std::ostream& operator<<(std::ostream& out, const Control& c)
{
    // The id is printed as signed, so 0xFFFFFFFF shows as -1.
    return out << "{" << static_cast<int>(c.id) << ", " << c.window_class << ", \"" << c.text << "\", "
               << c.x << "," << c.y << "," << c.width << "," << c.height << ", " << std::hex
               << c.style << ", " << c.extended_style << std::dec << "}";
}

class ShippedResources : public ::testing::Test {
protected:
    // Runs before each test and maps the program as data only, so none of its code runs. A failed
    // ASSERT here keeps the test body from running with no module.
    void SetUp() override
    {
        module = LoadedLibrary(
            LoadLibraryExA(build_file("Quensel.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
        ASSERT_TRUE(module);
    }

    // Gives null when the resource is not found. The pointer leads into the loaded module, so it
    // holds only as long as the fixture keeps that module.
    const BYTE* resource(LPCSTR type, int id, WORD language) const
    {
        const HRSRC found = FindResourceExA(module.get(), type, MAKEINTRESOURCEA(id), language);
        return found != nullptr ? static_cast<const BYTE*>(LockResource(LoadResource(module.get(), found)))
                                : nullptr;
    }

    LoadedLibrary module;
};

constexpr WORD neutral = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
constexpr WORD chinese_taiwan = 1028;
}

TEST_F(ShippedResources, SettingsDialogTemplate)
{
    const BYTE* data = resource(RT_DIALOG, IDD_SETTINGS, chinese_taiwan);
    ASSERT_NE(data, nullptr) << "dialog 141 in language 1028";
    TemplateReader dialog(data);
    EXPECT_EQ(dialog.next<WORD>(), 1);       // version
    EXPECT_EQ(dialog.next<WORD>(), 0xFFFF);  // extended template
    EXPECT_EQ(dialog.next<DWORD>(), 0u);     // help id
    EXPECT_EQ(dialog.next<DWORD>(), 0u);     // extended style
    EXPECT_EQ(dialog.next<DWORD>(), 0x80C800C8u);
    // Not compared by itself: it drives the loop below, and a wrong count shows as a list of
    // another length.
    const WORD control_count = dialog.next<WORD>();
    EXPECT_EQ(dialog.next<short>(), 0);
    EXPECT_EQ(dialog.next<short>(), 0);
    EXPECT_EQ(dialog.next<short>(), 268);
    EXPECT_EQ(dialog.next<short>(), 186);
    EXPECT_EQ(dialog.text_or_ordinal(), "");  // no menu
    EXPECT_EQ(dialog.text_or_ordinal(), "");  // the standard dialog class
    EXPECT_EQ(dialog.text_or_ordinal(), "Velmora");
    // The font fields follow the title only in a template whose style has DS_SETFONT; without it
    // the controls would start here.
    EXPECT_EQ(dialog.next<WORD>(), 8);  // points
    EXPECT_EQ(dialog.next<WORD>(), 0);  // weight
    EXPECT_EQ(dialog.next<BYTE>(), 0);  // italic
    EXPECT_EQ(dialog.next<BYTE>(), 1);  // character set
    EXPECT_EQ(dialog.text_or_ordinal(), "MS Shell Dlg");

    std::vector<Control> controls;
    for (WORD i = 0; i < control_count; ++i) {
        // Each control starts on a DWORD boundary, and the texts before it may end between two;
        // without this step padding would be read as fields.
        dialog.align_to_dword();
        Control c{};
        // A value of no interest still has to be read, since the read is what moves on to the next
        // field.
        dialog.next<DWORD>();  // help id
        c.extended_style = dialog.next<DWORD>();
        c.style = dialog.next<DWORD>();
        c.x = dialog.next<short>();
        c.y = dialog.next<short>();
        c.width = dialog.next<short>();
        c.height = dialog.next<short>();
        c.id = dialog.next<DWORD>();
        c.window_class = dialog.text_or_ordinal();
        c.text = dialog.text_or_ordinal();
        dialog.next<WORD>();  // no creation data
        controls.push_back(c);
    }
    // Classes by their predefined atoms: 0x80 button, 0x82 static, 0x85 combo box.
    const std::vector<Control> expected = {
        {1, "#128", "Launch Game", 106, 163, 61, 14, 0x50010001, 0x20},
        {2, "#128", "Cancel", 191, 163, 50, 14, 0x50010000, 0x20},
        {1008, "#133", "", 78, 96, 113, 48, 0x50210003, 0x20},
        {1009, "#133", "", 77, 125, 113, 48, 0x50210003, 0x20},
        {3, "#128", "Default", 27, 163, 50, 14, 0x50010001, 0x20},
        {0xFFFFFFFF, "#130", "#161", 0, 0, 268, 185, 0x50000A0E, 0},
    };
    // Compares count, order and every field at once; the order in the template is also the
    // dialog's tab order.
    EXPECT_EQ(controls, expected);
}

TEST_F(ShippedResources, InstallationKeyString)
{
    char key[256] = {};
    // LoadStringA returns the length without the closing zero: 8 + 1 + 16 + 1 + 7 = 33.
    EXPECT_EQ(LoadStringA(module.get(), IDS_INSTALL_KEY, key, sizeof key), 33);
    EXPECT_STREQ(key, "Software\\Tarsica Software\\Velmora");
}

TEST_F(ShippedResources, BackgroundPictureIs400By300In24Bits)
{
    // A bitmap resource lacks the file header of a .bmp file, so its data begins with the info
    // header.
    const auto* picture = reinterpret_cast<const BITMAPINFOHEADER*>(resource(RT_BITMAP, IDB_BACKGROUND, neutral));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->biWidth, 400);
    // A negative height means rows stored from the top down; either order is accepted.
    EXPECT_EQ(std::abs(picture->biHeight), 300);
    EXPECT_EQ(picture->biBitCount, 24);
    EXPECT_EQ(picture->biCompression, static_cast<DWORD>(BI_RGB));
}

TEST_F(ShippedResources, IconHasOne32By32ImageIn24Bits)
{
    // The icon group: reserved, type, count, then one 14-byte entry per image.
    const BYTE* group = resource(RT_GROUP_ICON, IDI_QUENSEL, neutral);
    ASSERT_NE(group, nullptr);
    TemplateReader entries(group);
    // The reserved word is skipped to reach the type.
    entries.next<WORD>();
    EXPECT_EQ(entries.next<WORD>(), 1);  // icon
    EXPECT_EQ(entries.next<WORD>(), 1);  // one image
    EXPECT_EQ(entries.next<BYTE>(), 32);
    EXPECT_EQ(entries.next<BYTE>(), 32);
    entries.next<BYTE>();  // colour count
    entries.next<BYTE>();
    entries.next<WORD>();  // planes
    // Bits per pixel as the group's entry states them; the image's own data is not opened.
    EXPECT_EQ(entries.next<WORD>(), 24);
}

// What Explorer's Properties, tools and virus scanners read of each program:
// they follow the \VarFileInfo\Translation list, each entry a language and a
// code page, to the string block named by the two in hex; every block it
// names must hold the product's strings.
TEST(ShippedVersion, BothProgramsCarryTheirVersionAndTheirOwnDescription)
{
    const struct {
        const char* program;
        const char* description;
    } programs[] = {{"Quensel.exe", "Velmora graphics settings"}, {"Velmora.exe", "Velmora launcher"}};
    for (const auto& p : programs) {
        SCOPED_TRACE(p.program);
        const std::string path = build_file(p.program);
        // The size is 0 when a program has no version data, which leaves the vector empty and ends
        // the test at the next line.
        std::vector<char> info(GetFileVersionInfoSizeA(path.c_str(), nullptr));
        ASSERT_FALSE(info.empty());
        ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));

        // VerQueryValueA points this, and the translations and texts below, into info, so info
        // must outlive them.
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
        // The file version is the programs' own number; the product version the game's, 1.00.
        EXPECT_EQ(fixed->dwFileVersionMS,
                  static_cast<DWORD>(MAKELONG(VELMORA_VERSION_MINOR, VELMORA_VERSION_MAJOR)));
        // MAKELONG takes the low word first, so a version 2.3.4 would be 0x00020003 above and
        // 0x00040000 here.
        EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(MAKELONG(0, VELMORA_VERSION_PATCH)));
        EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
        EXPECT_EQ(fixed->dwProductVersionLS, 0u);

        // Mirrors one 4-byte entry of the list, language first, so the returned block can be
        // walked as an array.
        struct Translation {
            WORD language;
            WORD code_page;
        };
        Translation* translations = nullptr;
        UINT size = 0;
        ASSERT_TRUE(VerQueryValueA(info.data(), "\\VarFileInfo\\Translation",
                                   reinterpret_cast<void**>(&translations), &size));
        // The size is in bytes. With no entry the loop below would check nothing and the test
        // would still pass.
        ASSERT_GE(size, sizeof(Translation)) << "no translation is listed";
        for (UINT i = 0; i < size / sizeof(Translation); ++i) {
            char block[32];
            // Four digits each, padded with zeros: language 0x0409 with code page 0x04B0 gives
            // \StringFileInfo\040904B0\, 25 characters, which fit the 32.
            std::snprintf(block, sizeof block, "\\StringFileInfo\\%04X%04X\\", translations[i].language,
                          translations[i].code_page);
            SCOPED_TRACE(block);
            // A string that is not there becomes "(missing)", so the comparison fails with a
            // readable text and the null pointer is never used.
            const auto text = [&](const std::string& name) {
                char* value = nullptr;
                UINT value_size = 0;
                const std::string key = block + name;
                return VerQueryValueA(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &value_size)
                           ? std::string(value)
                           : std::string("(missing)");
            };
            EXPECT_EQ(text("ProductName"), "Velmora");
            EXPECT_EQ(text("CompanyName"), "Tarsica Software");
            EXPECT_EQ(text("FileDescription"), p.description);
            EXPECT_EQ(text("FileVersion"), VELMORA_VERSION_TEXT);
            EXPECT_EQ(text("ProductVersion"), "1.0.0.0");
            EXPECT_EQ(text("OriginalFilename"), p.program);
        }
    }
}
