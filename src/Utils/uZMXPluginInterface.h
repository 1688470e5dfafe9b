#pragma once
/* The C interface of thumbnail plug-ins: shared libraries (".zmx") that draw
 * thumbnails of file types the program cannot render. A plug-in exports these
 * four functions by name, with C linkage:
 *
 *   uint8_t IsPluginForZM(void);
 *       Non-zero marks the library as a thumbnail plug-in.
 *   void PluginName(ZMPluginNameText *Name);
 *       Stores the plug-in's display name in Name->Text as UTF-16, at most
 *       Name->Capacity units including the terminating zero.
 *   uint8_t DoYouGiveViewForThumbnail(void);
 *       Non-zero when the plug-in draws thumbnails.
 *   uint8_t ViewForThumbnail(const uint16_t *FilePath, ZMThumbCanvas *Canvas);
 *       Draws the thumbnail of the file (a zero-terminated UTF-16 path) onto
 *       the canvas; non-zero when drawn.
 *
 * The functions are called on whatever thread runs the thumbnail pipeline
 * (usually the request engine's worker), one call at a time per plug-in.
 * C++ exceptions that escape a call are caught and count as failure; a
 * plug-in that crashes takes the program down with it, as any library would.
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A 24-bit picture to draw on: Height rows of Stride bytes, top row first,
 * each pixel three bytes blue, green, red. Width and Height are the
 * requested thumbnail size; the pixels start white. */
typedef struct ZMThumbCanvas
{
    int32_t Width;
    int32_t Height;
    int32_t Stride;
    uint8_t *Pixels;
} ZMThumbCanvas;

/* A buffer of Capacity UTF-16 units, zero-filled, for the display name. */
typedef struct ZMPluginNameText
{
    uint16_t *Text;
    int32_t Capacity;
} ZMPluginNameText;

typedef uint8_t (*TZMIsPluginForZM)(void);
typedef void (*TZMPluginName)(ZMPluginNameText *Name);
typedef uint8_t (*TZMDoYouGiveViewForThumbnail)(void);
typedef uint8_t (*TZMViewForThumbnail)(const uint16_t *FilePath, ZMThumbCanvas *Canvas);

#ifdef __cplusplus
}
#endif
