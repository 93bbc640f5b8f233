/*
 * Describes how much memory a sample needs once its padding is removed, performs that copy, and
 * names stream formats by four-character codes. PackedSize and CopyPacked walk the same planes in
 * the same order, so a caller sizes the buffer with the first and fills it with the second.
 * FourCCForStream tries exact media types and formats before falling back to a code cut from the
 * name, and FourCCText turns a code back into text.
 */
#include "platform/gstgraph/gst_frame_packing.h"

#include <cstddef>
#include <cstring>

#include "image/fourcc.h"

namespace orvista::gstgraph {

// An I420 sample of 5 x 3 needs 15 bytes for Y and 3 x 2 = 6 each for U and V, 27 in all. The sum
// is kept in 64 bits so that a total too large for the result is noticed and returned as 0 instead
// of wrapping.
uint32_t TGraphSample::PackedSize() const {
  uint64_t total = 0;
  for (int32_t i = 0; i < PlaneCount; ++i) {
    const TPlaneCopy& p = Planes[static_cast<size_t>(i)];
    if (p.RowBytes > 0 && p.Rows > 0) total += static_cast<uint64_t>(p.RowBytes) * p.Rows;
  }
  return total > UINT32_MAX ? 0 : static_cast<uint32_t>(total);
}

// Planes are written back to back, dst moving on by exactly the bytes copied. dst must have room
// for PackedSize() bytes; nothing here checks it.
void TGraphSample::CopyPacked(uint8_t* dst) const {
  for (int32_t i = 0; i < PlaneCount; ++i) {
    const TPlaneCopy& p = Planes[static_cast<size_t>(i)];
    if (p.RowBytes <= 0 || p.Rows <= 0 || p.Src == nullptr) continue;
    const size_t rowBytes = static_cast<size_t>(p.RowBytes);
    // Equal stride and row length mean no padding, but a bottom-up sample still has to go row by
    // row to be reversed.
    if (!BottomUp && p.SrcStride == p.RowBytes) {  // already packed: one block
      std::memcpy(dst, p.Src, rowBytes * static_cast<size_t>(p.Rows));
      dst += rowBytes * static_cast<size_t>(p.Rows);
      continue;
    }
    for (int32_t r = 0; r < p.Rows; ++r) {
      // With 3 rows, a bottom-up copy reads rows 2, 1, 0.
      const int32_t srcRow = BottomUp ? p.Rows - 1 - r : r;
      // The row number is widened before the multiplication, so the offset of a late row in a
      // large plane does not overflow 32 bits. Only rowBytes are copied, which drops the padding:
      // 15 of every 16 bytes for BGR at width 5.
      std::memcpy(dst, p.Src + static_cast<std::ptrdiff_t>(srcRow) * p.SrcStride, rowBytes);
      dst += rowBytes;
    }
  }
}

namespace {

// Text shorter than four characters is padded with blanks and longer text is cut: "RAW" gives "RAW
// " and "GRAY16_BE" gives "GRAY". Upper-casing touches ASCII letters only and does not depend on
// the locale.
uint32_t CodeFromText(std::string_view text, bool upper) {
  char c[4] = {' ', ' ', ' ', ' '};
  for (size_t i = 0; i < 4 && i < text.size(); ++i) {
    char ch = text[i];
    if (upper && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    c[i] = ch;
  }
  return MakeFourCC(c[0], c[1], c[2], c[3]);
}

}  // namespace

uint32_t FourCCForStream(std::string_view mediaType, std::string_view format) {
  if (mediaType == "video/x-raw") {
    if (format == "YUY2") return kFourCC_YUY2;
    if (format == "I420") return kFourCC_I420;
    if (format == "BGR") return kFourCC_RGB;
    // Monochrome by the codes the capture drivers give them: 8-bit "GREY", 16-bit "Y16 ".
    if (format == "GRAY8") return MakeFourCC('G', 'R', 'E', 'Y');
    if (format == "GRAY16_LE") return MakeFourCC('Y', '1', '6', ' ');
    if (format == "NV12") return kFourCC_NV12;
    if (format == "NV21") return kFourCC_NV21;
    if (format.empty()) return CodeFromText("RAW", false);
    return CodeFromText(format, false);
  }
  if (mediaType == "image/jpeg") return MakeFourCC('M', 'J', 'P', 'G');
  if (mediaType == "video/x-h264") return MakeFourCC('H', '2', '6', '4');
  if (mediaType == "video/x-h265") return MakeFourCC('H', 'E', 'V', 'C');
  if (mediaType == "video/x-vp8") return MakeFourCC('V', 'P', '8', '0');
  if (mediaType == "video/x-vp9") return MakeFourCC('V', 'P', '9', '0');
  // Bayer without a format goes on to the subtype rule at the end and becomes "BAYE".
  if (mediaType == "video/x-bayer" && !format.empty()) {
    // The four layouts by the codes the capture drivers give them: 8 bits, or little-endian
    // words of 10..16 significant bits ("bggr12le"). Big-endian words keep their own name.
    struct TLayout {
      std::string_view Name;
      uint32_t Code8, Code16;
    };
    static constexpr TLayout kLayouts[] = {{"bggr", kFourCC_BGGR8, kFourCC_BGGR16},
                                           {"gbrg", kFourCC_GBRG8, kFourCC_GBRG16},
                                           {"grbg", kFourCC_GRBG8, kFourCC_GRBG16},
                                           {"rggb", kFourCC_RGGB8, kFourCC_RGGB16}};
    for (const TLayout& l : kLayouts) {
      // This test also guarantees at least four characters, which the substr(4) below relies on.
      // "bggr12le" matches the first layout, leaves the depth "12le" and returns that layout's
      // Code16.
      if (format.substr(0, 4) != l.Name) continue;
      const std::string_view depth = format.substr(4);
      if (depth.empty()) return l.Code8;
      if (depth == "10le" || depth == "12le" || depth == "14le" || depth == "16le") return l.Code16;
    }
    // Reached by big-endian depths and unknown layouts: "bggr12be" becomes "bggr".
    return CodeFromText(format, false);
  }
  // Takes the part after the slash, without "x-": "video/mpeg" gives "MPEG" and "video/x-dv" gives
  // "DV" with two blanks. A type without a slash is used whole.
  std::string_view subtype = mediaType;
  if (const size_t slash = subtype.find('/'); slash != std::string_view::npos)
    subtype.remove_prefix(slash + 1);
  if (subtype.substr(0, 2) == "x-") subtype.remove_prefix(2);
  if (subtype.empty()) subtype = "UNKN";
  return CodeFromText(subtype, true);
}

std::string FourCCText(uint32_t fourcc) {
  return fourcc == kFourCC_RGB ? "BGR" : FourCCChars(fourcc);
}

}  // namespace orvista::gstgraph
