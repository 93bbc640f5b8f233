// Fixtures of the output tests: a temporary folder, file helpers, a limit on file size that makes
// writes fail like a full disk, and independent readers of written images (libpng, libjpeg,
// ImageMagick's convert/identify and libjpeg-turbo's djpeg run as separate programs).
#pragma once

#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

namespace orvista::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TTempFolder {
 public:
  TTempFolder();
  ~TTempFolder();
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;
  const std::string& Path() const { return Root; }
  std::string operator/(const std::string& name) const { return Root + "/" + name; }

 private:
  std::string Root;
};

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
// Names of the entries of a folder, sorted.
std::vector<std::string> ListFolder(const std::string& path);

// While alive, a regular file written by this process cannot grow beyond maxBytes: a write past
// it fails with EFBIG, as on a full disk (the SIGXFSZ signal is ignored meanwhile). Unlike
// permission bits this also stops root.
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(uint64_t maxBytes);
  ~TFileSizeLimit();
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

 private:
  uint64_t OldSoft, OldHard;
  void (*OldHandler)(int);
};

// Runs a program (no shell) and returns its standard output; fails the test on a non-zero exit.
std::string RunProgram(const std::vector<std::string>& argv);

// A decoded image: 0x00RRGGBB pixels, top row first.
struct TDecodedImage {
  int Width = 0;
  int Height = 0;
  std::vector<uint32_t> Pixels;
};

// In-process decoders.
TDecodedImage DecodePngWithLibpng(const std::string& path, int* colorType = nullptr,
                                  int* bitDepth = nullptr);
struct TJpegInfo {
  bool Progressive = true;
  int Components = 0;
};
TDecodedImage DecodeJpegWithLibjpeg(const std::string& path, TJpegInfo* info = nullptr);

// Independent programs.
TDecodedImage ReadWithImageMagick(const std::string& path);                // convert <file> rgb:-
TDecodedImage ReadWithDjpeg(const std::string& path);                      // djpeg -pnm <file>
std::string Identify(const std::string& path, const std::string& format);  // identify -format

// The pixels of an RGB32 image without the fourth byte.
std::vector<uint32_t> PixelsOf(const QImage& image);

// A test picture: smooth gradients with a few sharp edges and saturated patches.
QImage MakeTestPicture(int width, int height);

// Largest and mean absolute channel difference between two pixel lists of equal size.
struct TDifference {
  int Max = 0;
  double Mean = 0.0;
};
TDifference Compare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b);

}  // namespace orvista::test
