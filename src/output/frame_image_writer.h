// Writing the displayed frame image to a file in the format of the capture settings.
#pragma once

#include <QImage>
#include <cstdint>
#include <string>

namespace orvista {

// The file extension of a capture format ("bmp", "png", "jpg"), or empty text for any other.
const char* CaptureExtension(int32_t captureFormat);

// Encodes image in captureFormat and writes it as a new file folder/name; an existing file is
// never replaced. Throws TFileError, naming the path and the reason, when the image cannot be
// encoded (an unknown format included) or written; a partly written file is removed.
void WriteFrameImage(const std::string& folder, const std::string& name, const QImage& image,
                     int32_t captureFormat);

}  // namespace orvista
