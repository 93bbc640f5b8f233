#include "platform/indi/fits_image.h"

#include <fitsio.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <new>

#include "image/fourcc.h"

namespace orvista::indi {
namespace {

// Closes the file when it leaves scope.
struct TFitsFile {
  fitsfile* File = nullptr;
  ~TFitsFile() {
    int status = 0;
    if (File) fits_close_file(File, &status);
  }
};

std::string FitsReason(int status) {
  // cfitsio's message stack is per thread: leave nothing for the next file
  char text[FLEN_STATUS] = {};
  fits_get_errstatus(status, text);
  fits_clear_errmsg();
  return text;
}

// The primary header's cards as text. cfitsio's keyword parser is not trusted with camera files:
// it overflows a buffer on some malformed numbers (cfitsio 4.2), so every numeric card it or this
// reader looks at is checked here first, and the reader's own keywords are read from the text.
class THeaderText {
 public:
  // False when no END card is found within the first maxBytes.
  bool Parse(const uint8_t* data, size_t size, size_t maxBytes) {
    for (size_t at = 0; at + 80 <= size && at < maxBytes; at += 80) {
      const char* card = reinterpret_cast<const char*>(data + at);
      std::string keyword(card, 8);
      keyword.erase(keyword.find_last_not_of(' ') + 1);
      if (keyword == "END") return true;
      if (card[8] == '=' && card[9] == ' ') Cards.emplace_back(keyword, std::string(card + 10, 70));
    }
    return false;
  }

  // The value text of keyword without its comment and blanks; null when missing.
  const std::string* Value(const std::string& keyword) {
    for (auto& [key, value] : Cards)
      if (key == keyword) {
        Scratch = Trimmed(value);
        return &Scratch;
      }
    return nullptr;
  }

  // A quoted string value, blanks removed and upper-cased; empty when missing or not a string.
  std::string Word(const std::string& keyword) {
    const std::string* value = Value(keyword);
    if (value == nullptr || value->empty() || (*value)[0] != '\'') return {};
    std::string word;
    for (size_t i = 1; i < value->size() && (*value)[i] != '\''; ++i)
      if ((*value)[i] != ' ')
        word.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>((*value)[i]))));
    return word;
  }

  // Whether keyword is missing or a plain decimal number of at most 20 characters; integer
  // asks for a whole number, which is put in number.
  bool Numeric(const std::string& keyword, bool integer, int64_t* number = nullptr) {
    const std::string* value = Value(keyword);
    if (value == nullptr) return true;
    const std::string& v = *value;
    if (v.empty() || v.size() > 20) return false;
    size_t i = (v[0] == '+' || v[0] == '-') ? 1 : 0;
    size_t digits = 0;
    while (i < v.size() && std::isdigit(static_cast<unsigned char>(v[i]))) ++i, ++digits;
    if (!integer) {
      if (i < v.size() && v[i] == '.')
        for (++i; i < v.size() && std::isdigit(static_cast<unsigned char>(v[i])); ++i) ++digits;
      if (digits > 0 && i < v.size() && (v[i] == 'E' || v[i] == 'e' || v[i] == 'D')) {
        ++i;
        if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
        size_t exponent = 0;
        while (i < v.size() && std::isdigit(static_cast<unsigned char>(v[i]))) ++i, ++exponent;
        if (exponent == 0 || exponent > 3) return false;
      }
    }
    if (digits == 0 || i != v.size()) return false;
    if (number != nullptr) {
      if (digits > 18) return false;
      *number = std::stoll(v);
    }
    return true;
  }

 private:
  static std::string Trimmed(const std::string& value) {
    size_t end = value.size();
    if (!value.empty() && value.find_first_not_of(' ') != std::string::npos &&
        value[value.find_first_not_of(' ')] != '\'') {
      const size_t slash = value.find('/');
      if (slash != std::string::npos) end = slash;
    } else {
      // A string: its comment begins after the closing quote.
      const size_t open = value.find('\'');
      const size_t close =
          open == std::string::npos ? std::string::npos : value.find('\'', open + 1);
      const size_t slash = close == std::string::npos ? std::string::npos : value.find('/', close);
      if (slash != std::string::npos) end = slash;
    }
    std::string t = value.substr(0, end);
    t.erase(0, t.find_first_not_of(' '));
    t.erase(t.find_last_not_of(' ') + 1);
    return t;
  }

  std::vector<std::pair<std::string, std::string>> Cards;
  std::string Scratch;
};

// Says why an image with no axes is not read: a tile-compressed image lives in a binary table
// after the primary unit. The header of that unit is looked at as text: cfitsio's own parser of
// compressed-image headers is not used on untrusted files (it overflows a buffer on some).
std::string NoImageReason(const uint8_t* data, size_t size, int64_t dataStart) {
  if (dataStart < 0) return "the FITS file holds no image";
  for (size_t card = static_cast<size_t>(dataStart);
       card + 80 <= size && card < static_cast<size_t>(dataStart) + 2880 * 4; card += 80) {
    const char* text = reinterpret_cast<const char*>(data + card);
    if (std::memcmp(text, "END     ", 8) == 0) break;
    if (std::memcmp(text, "ZIMAGE  =", 9) == 0 || std::memcmp(text, "ZCMPTYPE=", 9) == 0)
      return "the FITS image is tile-compressed; switch the camera's compression off";
  }
  return "the FITS file holds no image";
}

}  // namespace

uint32_t BayerFourCC(const std::string& pattern, int64_t xOffset, int64_t yOffset, int32_t bits) {
  std::string p;
  for (char c : pattern)
    if (c != ' ') p.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  if (p != "RGGB" && p != "BGGR" && p != "GRBG" && p != "GBRG") return 0;
  // The 2 x 2 block as seen from the shifted top-left pixel.
  const int dx = static_cast<int>(xOffset & 1);
  const int dy = static_cast<int>(yOffset & 1);
  std::string moved(4, ' ');
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x)
      moved[static_cast<size_t>(y * 2 + x)] =
          p[static_cast<size_t>(((y + dy) & 1) * 2 + ((x + dx) & 1))];
  const bool wide = bits > 8;
  if (moved == "RGGB") return wide ? kFourCC_RGGB16 : kFourCC_RGGB8;
  if (moved == "BGGR") return wide ? kFourCC_BGGR16 : kFourCC_BGGR8;
  if (moved == "GRBG") return wide ? kFourCC_GRBG16 : kFourCC_GRBG8;
  return wide ? kFourCC_GBRG16 : kFourCC_GBRG8;
}

bool ReadFitsImage(const uint8_t* data, size_t size, TFitsImage& image,
                   std::vector<uint8_t>& pixels, std::string& error) {
  image = TFitsImage{};
  if (data == nullptr || size < 2880) {
    error = "the FITS file is truncated (" + std::to_string(size) + " bytes)";
    return false;
  }
  if (std::memcmp(data, "SIMPLE  =", 9) != 0) {
    error = "the data is no FITS file";
    return false;
  }
  THeaderText header;
  if (!header.Parse(data, size, 2880 * 64)) {
    error = size < 2880 * 64 ? "the FITS file is truncated in its header"
                             : "the FITS header has no END card";
    return false;
  }
  for (const char* integer : {"BITPIX", "NAXIS", "NAXIS1", "NAXIS2", "NAXIS3", "PCOUNT", "GCOUNT",
                              "BLANK", "XBAYROFF", "YBAYROFF"})
    if (int64_t number = 0; !header.Numeric(integer, true, &number)) {
      error = std::string("the FITS keyword ") + integer + " is not a whole number";
      return false;
    }
  for (const char* real : {"BZERO", "BSCALE", "DATAMIN", "DATAMAX"})
    if (!header.Numeric(real, false)) {
      error = std::string("the FITS keyword ") + real + " is not a number";
      return false;
    }
  // cfitsio reads a memory file in whole 2880-byte records, also past the end of a last partial
  // one: a file that does not end on a record is read from a copy padded with zeros (camera
  // files always end on one, so they are read in place). The checks below use the true size.
  std::vector<uint8_t> padded;
  const uint8_t* records = data;
  size_t recordBytes = size;
  if (size % 2880 != 0) {
    try {
      padded.assign(size + (2880 - size % 2880), 0);
    } catch (const std::bad_alloc&) {
      error = "no memory to read a FITS file of " + std::to_string(size) + " bytes";
      return false;
    }
    std::memcpy(padded.data(), data, size);
    records = padded.data();
    recordBytes = padded.size();
  }
  TFitsFile fits;
  // Opened read-only: cfitsio never writes to or reallocates the buffer.
  void* memory = const_cast<uint8_t*>(records);
  size_t memorySize = recordBytes;
  int status = 0;
  if (fits_open_memfile(&fits.File, "blob", READONLY, &memory, &memorySize, 0, nullptr, &status) !=
      0) {
    fits.File = nullptr;
    error = "the FITS header cannot be read: " + FitsReason(status);
    return false;
  }
  int bitpix = 0;
  int naxis = 0;
  LONGLONG axes[3] = {0, 0, 0};
  if (fits_get_img_paramll(fits.File, 3, &bitpix, &naxis, axes, &status) != 0) {
    error = "the FITS header cannot be read: " + FitsReason(status);
    return false;
  }
  LONGLONG headStart = 0, dataStart = 0, dataEnd = 0;
  if (fits_get_hduaddrll(fits.File, &headStart, &dataStart, &dataEnd, &status) != 0) {
    error = "the FITS header cannot be read: " + FitsReason(status);
    return false;
  }
  if (naxis == 0) {
    error = NoImageReason(data, size, dataEnd);
    return false;
  }
  if (naxis != 2 && !(naxis == 3 && axes[2] == 1)) {
    error = "the FITS image has " + std::to_string(naxis) + " axes (" +
            (naxis == 3 ? "a colour cube" : "not a camera frame") + "); only 2 are read";
    return false;
  }
  if (bitpix != BYTE_IMG && bitpix != SHORT_IMG) {
    error = "the FITS image has BITPIX " + std::to_string(bitpix) + "; only 8 and 16 are read";
    return false;
  }
  const int64_t width = axes[0];
  const int64_t height = axes[1];
  if (width < 1 || height < 1 || width > kFitsMaxSide || height > kFitsMaxSide ||
      width * height > kFitsMaxPixels) {
    error = "the FITS image size " + std::to_string(width) + " x " + std::to_string(height) +
            " is not a camera frame";
    return false;
  }
  const int bytesPerSample = bitpix == BYTE_IMG ? 1 : 2;
  const int64_t count = width * height;
  const int64_t bytes = count * bytesPerSample;
  if (dataStart + bytes > static_cast<int64_t>(size)) {
    error = "the FITS file is truncated: " + std::to_string(width) + " x " +
            std::to_string(height) + " samples need " + std::to_string(dataStart + bytes) +
            " bytes, it has " + std::to_string(size);
    return false;
  }

  uint32_t code = bytesPerSample == 1 ? kFourCC_GREY : kFourCC_Y16;
  const std::string order = header.Word("ROWORDER");
  const bool bottomUp = order == "BOTTOM-UP";
  const std::string pattern = header.Word("BAYERPAT");
  if (!pattern.empty()) {
    int64_t xOffset = 0, yOffset = 0;
    header.Numeric("XBAYROFF", true, &xOffset);  // checked above
    header.Numeric("YBAYROFF", true, &yOffset);
    // Turned over, the new top row is the stored row height - 1.
    if (bottomUp) yOffset += height - 1;
    code = BayerFourCC(pattern, xOffset, yOffset, bytesPerSample * 8);
    if (code == 0) {
      error = "the FITS keyword BAYERPAT = '" + pattern + "' names no Bayer pattern";
      return false;
    }
  }

  if (pixels.size() < static_cast<size_t>(bytes)) {
    try {
      pixels.resize(static_cast<size_t>(bytes));
    } catch (const std::bad_alloc&) {
      error =
          "no memory for a " + std::to_string(width) + " x " + std::to_string(height) + " frame";
      return false;
    }
  }
  int anyNull = 0;
  if (bytesPerSample == 1) {
    unsigned char nothing = 0;
    fits_read_img(fits.File, TBYTE, 1, count, &nothing, pixels.data(), &anyNull, &status);
  } else {
    unsigned short nothing = 0;
    fits_read_img(fits.File, TUSHORT, 1, count, &nothing, pixels.data(), &anyNull, &status);
  }
  if (status == NUM_OVERFLOW) {
    status = 0;  // values outside the sample range were clipped, as documented
    fits_clear_errmsg();
  }
  if (status != 0) {
    error = "the FITS image cannot be read: " + FitsReason(status);
    return false;
  }
  if constexpr (std::endian::native == std::endian::big) {
    if (bytesPerSample == 2)
      for (int64_t i = 0; i < bytes; i += 2) std::swap(pixels[i], pixels[i + 1]);
  }
  if (bottomUp) {
    const size_t row = static_cast<size_t>(width * bytesPerSample);
    for (int64_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
      std::swap_ranges(pixels.begin() + top * row, pixels.begin() + (top + 1) * row,
                       pixels.begin() + bottom * row);
  }
  image.Width = static_cast<int32_t>(width);
  image.Height = static_cast<int32_t>(height);
  image.FourCC = code;
  image.BitsPerSample = bytesPerSample * 8;
  image.Size = static_cast<uint32_t>(bytes);
  return true;
}

}  // namespace orvista::indi
