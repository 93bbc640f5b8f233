// Conversion of the pixels of an X image in ZPixmap format (as XGetImage or XShmGetImage return
// them) into 0x00RRGGBB pixels. Pure code: the layout is described by plain numbers.
#pragma once

#include <cstdint>

namespace orvista::x11 {

struct TZPixmapLayout {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t BytesPerLine = 0;
  int32_t BitsPerPixel = 0;  // 16, 24 or 32 are understood
  bool MsbFirst = false;     // byte order of the pixel values (X's MSBFirst)
  uint32_t RedMask = 0;
  uint32_t GreenMask = 0;
  uint32_t BlueMask = 0;
};

// True when ConvertZPixmap understands the layout (16, 24 or 32 bits per pixel and three
// non-empty colour masks).
bool CanConvertZPixmap(const TZPixmapLayout& layout);

// Writes layout.Width x layout.Height pixels from data into dst, whose rows are dstStride pixels
// apart. Each channel is scaled from its mask's width to 8 bits. Returns false (dst untouched)
// when the layout is not understood.
bool ConvertZPixmap(const TZPixmapLayout& layout, const uint8_t* data, uint32_t* dst,
                    int32_t dstStride);

}  // namespace orvista::x11
