// A thumbnail plug-in for the tests, built in several kinds from this one
// source (ZM_PLUGIN_KIND):
//   file:      paints the canvas in the colour of the file's first three bytes
//              (red, green, blue); fails when the file cannot be opened
//   blue:      paints the canvas blue
//   throws:    throws from ViewForThumbnail
//   notplugin: answers IsPluginForZM with false
//   noname:    lacks PluginName
//   noview:    does not give thumbnails
//   hangs:     a reader that never answers: it leaves "<file>.entered" beside
//              the file, then waits until "<file>.release" exists (a minute
//              at most) before it paints the canvas blue
#include "Utils/uZMXPluginInterface.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <stdexcept>
#include <string>

#define KIND_FILE 1
#define KIND_BLUE 2
#define KIND_THROWS 3
#define KIND_NOTPLUGIN 4
#define KIND_NONAME 5
#define KIND_NOVIEW 6
#define KIND_HANGS 7

namespace {

// The UTF-8 form of a zero-terminated UTF-16 path.
std::string Utf8(const uint16_t *Text)
{
    std::string out;
    for (; *Text; ++Text) {
        uint32_t c = *Text;
        if (c >= 0xD800 && c < 0xDC00 && Text[1] >= 0xDC00 && Text[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (Text[1] - 0xDC00);
            ++Text;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool Exists(const std::string &path)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file)
        std::fclose(file);
    return file != nullptr;
}

void Paint(ZMThumbCanvas *Canvas, uint8_t R, uint8_t G, uint8_t B)
{
    for (int y = 0; y < Canvas->Height; ++y) {
        uint8_t *p = Canvas->Pixels + y * Canvas->Stride;
        for (int x = 0; x < Canvas->Width; ++x, p += 3) {
            p[0] = B;
            p[1] = G;
            p[2] = R;
        }
    }
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) uint8_t IsPluginForZM(void)
{
    return ZM_PLUGIN_KIND != KIND_NOTPLUGIN;
}

#if ZM_PLUGIN_KIND != KIND_NONAME
__attribute__((visibility("default"))) void PluginName(ZMPluginNameText *Name)
{
    const char *text = "Test plug-in " ZM_PLUGIN_NAME;
    int i = 0;
    for (; text[i] && i < Name->Capacity - 1; ++i)
        Name->Text[i] = uint16_t(uint8_t(text[i]));
    Name->Text[i] = 0;
}
#endif

__attribute__((visibility("default"))) uint8_t DoYouGiveViewForThumbnail(void)
{
    return ZM_PLUGIN_KIND != KIND_NOVIEW;
}

__attribute__((visibility("default"))) uint8_t ViewForThumbnail(const uint16_t *FilePath,
                                                                ZMThumbCanvas *Canvas)
{
#if ZM_PLUGIN_KIND == KIND_THROWS
    (void)FilePath;
    (void)Canvas;
    throw std::runtime_error("cannot draw");
#elif ZM_PLUGIN_KIND == KIND_BLUE
    (void)FilePath;
    Paint(Canvas, 0, 0, 255);
    return 1;
#elif ZM_PLUGIN_KIND == KIND_HANGS
    const std::string path = Utf8(FilePath);
    if (FILE *entered = std::fopen((path + ".entered").c_str(), "wb"))
        std::fclose(entered);
    for (int i = 0; i < 3000 && !Exists(path + ".release"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Paint(Canvas, 0, 0, 255);
    return 1;
#else
    FILE *file = std::fopen(Utf8(FilePath).c_str(), "rb");
    if (!file)
        return 0;
    unsigned char rgb[3] = {};
    const size_t got = std::fread(rgb, 1, 3, file);
    std::fclose(file);
    if (got != 3)
        return 0;
    Paint(Canvas, rgb[0], rgb[1], rgb[2]);
    return 1;
#endif
}

} // extern "C"
