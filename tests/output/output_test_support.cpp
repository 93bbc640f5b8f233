/*
 * Implements the helpers of the output tests: scoped changes to the system that destructors undo,
 * and readers that bring images from several sources into one form, 0x00RRGGBB pixels with the top
 * row first. The external readers go through RunProgram, and FromRgbBytes turns the samples they
 * print into pixels. PixelsOf gives the same form for a QImage, so results can be checked with
 * Compare or plain equality. Some helpers throw on bad input, while others record a test failure
 * and return what they have.
 */
#include "output_test_support.h"

#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
// clang-format off
#include <jpeglib.h>
// clang-format on

extern char** environ;

namespace orvista::test {

namespace fs = std::filesystem;

TTempFolder::TTempFolder() {
  std::string pattern = (fs::temp_directory_path() / "orvista-output-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so the string must be writable and holds the real
  // folder name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  Root = pattern;
}

TTempFolder::~TTempFolder() {
  std::error_code ec;
  // The overload with an error code does not throw on file system errors; an exception leaving a
  // destructor would end the test program.
  fs::remove_all(Root, ec);
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Throwing keeps a missing file from looking like an empty one.
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<std::string> ListFolder(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path)) names.push_back(entry.path().filename());
  // The directory iterator gives entries in no particular order, and tests compare the result with
  // fixed lists.
  std::sort(names.begin(), names.end());
  return names;
}

TFileSizeLimit::TFileSizeLimit(uint64_t maxBytes) {
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  OldSoft = old.rlim_cur;
  OldHard = old.rlim_max;
  // By default this signal ends the process. When it is ignored, the write call returns an error
  // that the code under test can report.
  OldHandler = ::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit is lowered. A process without privileges cannot raise a lowered hard limit
  // again, so the destructor could not restore it.
  rlimit limit{static_cast<rlim_t>(maxBytes), old.rlim_max};
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit failed");
}

// The limit is restored before the signal handler, so at no moment can a low limit meet the
// default, fatal signal action.
TFileSizeLimit::~TFileSizeLimit() {
  rlimit old{static_cast<rlim_t>(OldSoft), static_cast<rlim_t>(OldHard)};
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, OldHandler);
}

// Arguments reach the program unchanged, so paths and format strings need no quoting. Its error
// output is not captured.
std::string RunProgram(const std::vector<std::string>& argv) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::vector<char*> args;
  // The pointers refer to the strings in argv, which outlive the spawn call. The list must end
  // with a null pointer.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  // The parent closes its own write end next; while that stayed open, the read loop would never
  // see the end of the output.
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (rc != 0) {
    ::close(pipeFds[0]);
    ADD_FAILURE() << "cannot start " << argv[0];
    return {};
  }
  std::string out;
  char buffer[65536];
  // The output is drained before waiting for the child. In the other order, a child with more
  // output than the pipe holds would block forever, and so would the parent.
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    out.append(buffer, static_cast<size_t>(n));
  }
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << argv[0] << " " << argv.back();
  return out;
}

TDecodedImage DecodePngWithLibpng(const std::string& path, int* colorType, int* bitDepth) {
  TDecodedImage img;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // Header facts come from the full reader; the pixels from the simplified one.
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) throw std::runtime_error("cannot open " + path);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back to this point, so the reader and the file are released
  // here before the exception is thrown.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    throw std::runtime_error("libpng cannot read " + path);
  }
  png_init_io(png, f);
  png_read_info(png, info);
  if (colorType != nullptr) *colorType = png_get_color_type(png, info);
  if (bitDepth != nullptr) *bitDepth = png_get_bit_depth(png, info);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);

  if (!png_image_begin_read_from_file(&image, path.c_str()))
    throw std::runtime_error(std::string("libpng: ") + image.message);
  // On a little-endian machine the bytes B, G, R, A read as 0xAARRGGBB. Bytes 56 34 12 FF give
  // 0xFF123456, and the mask below leaves 0x00123456.
  image.format = PNG_FORMAT_BGRA;
  img.Width = static_cast<int>(image.width);
  img.Height = static_cast<int>(image.height);
  img.Pixels.resize(static_cast<size_t>(img.Width) * img.Height);
  if (!png_image_finish_read(&image, nullptr, img.Pixels.data(), 0, nullptr))
    throw std::runtime_error(std::string("libpng: ") + image.message);
  for (auto& p : img.Pixels) p &= 0x00FFFFFFu;
  return img;
}

TDecodedImage DecodeJpegWithLibjpeg(const std::string& path, TJpegInfo* info) {
  const std::string bytes = ReadBytes(path);
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  // The error handler must be set before jpeg_create_decompress, which may already use it.
  cinfo.err = jpeg_std_error(&err);  // the default handler ends the test program on a bad file
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&cinfo, TRUE);
  if (info != nullptr) {
    info->Progressive = jpeg_has_multiple_scans(&cinfo) || cinfo.progressive_mode;
    info->Components = cinfo.num_components;
  }
  // This must come after jpeg_read_header, which sets a default, and before the start of
  // decompression. The fourth byte has no defined value and is masked off below.
  cinfo.out_color_space = JCS_EXT_BGRX;
  jpeg_start_decompress(&cinfo);
  TDecodedImage img;
  img.Width = static_cast<int>(cinfo.output_width);
  img.Height = static_cast<int>(cinfo.output_height);
  img.Pixels.resize(static_cast<size_t>(img.Width) * img.Height);
  // jpeg_read_scanlines advances output_scanline itself, which ends the loop.
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(
        img.Pixels.data() + static_cast<size_t>(cinfo.output_scanline) * img.Width);
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  for (auto& p : img.Pixels) p &= 0x00FFFFFFu;
  return img;
}

namespace {

TDecodedImage FromRgbBytes(const std::string& rgb, int width, int height) {
  TDecodedImage img;
  img.Width = width;
  img.Height = height;
  const size_t n = static_cast<size_t>(width) * height;
  // On a mismatch the result keeps its size but has no pixels, so nothing is read past the end of
  // the data.
  if (rgb.size() != 3 * n) {
    ADD_FAILURE() << "expected " << 3 * n << " bytes, got " << rgb.size();
    return img;
  }
  img.Pixels.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const auto c = [&](size_t k) {
      // char may be signed: without the step through uint8_t, a sample of 0xFF would widen to
      // 0xFFFFFFFF and spill into the other channels.
      return static_cast<uint32_t>(static_cast<uint8_t>(rgb[3 * i + k]));
    };
    img.Pixels[i] = (c(0) << 16) | (c(1) << 8) | c(2);
  }
  return img;
}

}  // namespace

std::string Identify(const std::string& path, const std::string& format) {
  return RunProgram({"identify", "-format", format, path});
}

TDecodedImage ReadWithImageMagick(const std::string& path) {
  std::istringstream size(Identify(path, "%w %h"));
  int w = 0, h = 0;
  size >> w >> h;
  // Raw rgb output has no header, which is why the size is asked for separately. The depth option
  // fixes one byte per sample.
  return FromRgbBytes(RunProgram({"convert", path, "-depth", "8", "rgb:-"}), w, h);
}

TDecodedImage ReadWithDjpeg(const std::string& path) {
  const std::string ppm = RunProgram({"djpeg", "-pnm", path});
  // "P6\n<w> <h>\n255\n" then the samples.
  std::istringstream header(ppm);
  std::string magic;
  int w = 0, h = 0, maxval = 0;
  header >> magic >> w >> h >> maxval;
  EXPECT_EQ(magic, "P6");
  EXPECT_EQ(maxval, 255);
  // For 101 x 67 the header is 14 bytes long; reading stops at 13, and the samples start at 14.
  // With empty output tellg gives -1, so start becomes 0 and substr stays in range.
  const auto start = static_cast<size_t>(header.tellg()) + 1;  // one blank after maxval
  return FromRgbBytes(ppm.substr(start), w, h);
}

std::vector<uint32_t> PixelsOf(const QImage& image) {
  // Images in other formats are converted first; a null image ends up as an empty list.
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  std::vector<uint32_t> pixels;
  pixels.reserve(static_cast<size_t>(rgb.width()) * rgb.height());
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x) pixels.push_back(row[x] & 0x00FFFFFFu);
  }
  return pixels;
}

QImage MakeTestPicture(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      // The lower bound of 1 avoids a division by zero for one-pixel sizes. At width 101, x = 50
      // gives 127 and x = 100 gives 255.
      uint32_t r = static_cast<uint32_t>(x * 255 / std::max(1, width - 1));
      uint32_t g = static_cast<uint32_t>(y * 255 / std::max(1, height - 1));
      uint32_t b = static_cast<uint32_t>((x + y) * 127 / std::max(1, width + height - 2));
      if (x < width / 4 && y < height / 4) r = 255, g = 0, b = 0;  // a saturated red patch
      // The fourth byte varies on purpose: it is not a colour and must never show up as one.
      row[x] = (static_cast<uint32_t>((x * 7) & 0xFF) << 24) | (r << 16) | (g << 8) | b;
    }
  }
  return image;
}

TDifference Compare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  TDifference d;
  // Empty lists count as a failure too, since the mean would divide by zero. 256 is above any real
  // difference, so a caller's limit on Max fails as well.
  if (a.size() != b.size() || a.empty()) {
    ADD_FAILURE() << "sizes differ: " << a.size() << " vs " << b.size();
    d.Max = 256;
    return d;
  }
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    // Shifts 0, 8 and 16 pick blue, green and red; the fourth byte is left out.
    for (int shift = 0; shift < 24; shift += 8) {
      const int diff = std::abs(static_cast<int>((a[i] >> shift) & 0xFF) -
                                static_cast<int>((b[i] >> shift) & 0xFF));
      d.Max = std::max(d.Max, diff);
      sum += diff;
    }
  }
  // The mean is taken over channels, not pixels: one pixel that differs by 6 in red alone gives
  // Max 6 and Mean 2.
  d.Mean = sum / (3.0 * static_cast<double>(a.size()));
  return d;
}

}  // namespace orvista::test
