// Text formatted into fixed buffers: always terminated, and a text that does
// not fit is cut off and told apart from one that just fits.
#include "bounded_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(FormatText, TerminatesAndTellsACutOffText)
{
    const struct {
        const char* title;
        std::size_t capacity;
        const char* argument;
        int length;
        const char* text;
    } cases[] = {
        {"shorter than the buffer", 8, "abc", 3, "abc"},
        {"fills the buffer but for the end", 8, "abcdefg", 7, "abcdefg"},
        {"one character too long", 8, "abcdefgh", 8, "abcdefg"},
        {"far too long", 8, "abcdefghijklmnop", 8, "abcdefg"},
        {"empty", 8, "", 0, ""},
        {"room for the end only", 1, "a", 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        char buffer[16];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(format_text(buffer, c.capacity, "%s", c.argument), c.length);
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(std::string(buffer + c.capacity, sizeof buffer - c.capacity),
                  std::string(sizeof buffer - c.capacity, 'x'))
            << "written past the buffer";
    }
}

TEST(FormatText, FormatsNumbersAndPrecisionsAsTheProgramsUseThem)
{
    char text[64];
    EXPECT_EQ(format_text(text, sizeof text, "%u x %u %s - %uHz", 1024u, 768u, "(32bits)", 60u), 26);
    EXPECT_STREQ(text, "1024 x 768 (32bits) - 60Hz");
    EXPECT_EQ(format_text(text, sizeof text, "%.*s%s", 3, "C:\\RVX_87.DLL", "RVX_OLD.DLL"), 14);
    EXPECT_STREQ(text, "C:\\RVX_OLD.DLL");
    EXPECT_EQ(format_text(text, sizeof text, "Probe %d: %s", -42, "failed"), 17);
    EXPECT_STREQ(text, "Probe -42: failed");
}
