// make_filter_pictures FOLDER: writes the filter dialog's test pictures as
// FOLDER/filter_test_<n>.png (n = 1 .. 4). Run it after changing filter_picture_generator.cpp and
// commit the files it writes into src/controls/filter_pictures/.
#include <QImage>
#include <cstdio>

#include "controls/filter_picture_generator.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_filter_pictures FOLDER\n");
    return 2;
  }
  for (int i = 0; i < orvista::kFilterPictureCount; ++i) {
    const std::vector<uint32_t> pixels = orvista::GenerateFilterPicture(i);
    QImage image(orvista::kFilterPictureSize, orvista::kFilterPictureSize, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
      auto* line = reinterpret_cast<uint32_t*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x)
        line[x] = 0xFF000000u | pixels[static_cast<size_t>(y) * image.width() + x];
    }
    const QString path =
        QStringLiteral("%1/filter_test_%2.png").arg(QString::fromLocal8Bit(argv[1])).arg(i + 1);
    if (!image.convertToFormat(QImage::Format_RGB888).save(path, "PNG")) {
      std::fprintf(stderr, "make_filter_pictures: cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
