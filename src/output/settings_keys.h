// The keys of the settings file in one table: element name, type, the field it fills and its
// default. The XML reader, the XML writer and DefaultSettings all work from this table, so a key
// is added, renamed or given another default in one place.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "output/orvista_settings.h"

namespace orvista {

enum class TSettingType {
  Text,           // the text as it is
  CaptureFormat,  // "BMP", "PNG", "JPG" <-> kCaptureFormatBMP, ..PNG, ..JPEG
  Interval,       // decimal hundredths of a second <-> seconds as a 32-bit float
  RecordingKind,  // "ImageSequence", "SerCameraFrames", "SerProcessedFrames" <-> kRecording...
  Count,          // a decimal count 0..2147483647; anything else reads as 0 (no limit)
  Shift16,        // a decimal shift 0..8; anything else reads as 8 (the top byte)
  Debayer,        // "Bilinear", "EdgeAware" <-> kDebayerBilinear, kDebayerEdgeAware
};

struct TSettingKey {
  const char* Element;  // as written; the reader compares it without regard to ASCII case
  TSettingType Type;
  // The field, the one that matches Type.
  std::string TOrvistaSettings::*Text;
  int32_t TOrvistaSettings::*Integer;
  float TOrvistaSettings::*Seconds;
  // The default as the file would hold it; CapturePath's default is the documents folder.
  const char* Default;
  bool DefaultIsDocumentsFolder;
};

// In the order the writer puts them in the file.
const std::array<TSettingKey, 24>& SettingKeys();

// The value of the key's field as the file holds it: CaptureFormat "BMP", "PNG", "JPG" (empty
// for any other number); SnapshotInterval in hundredths of a second, rounded half to even and
// kept within what the reader accepts.
std::string SettingText(const TSettingKey& key, const TOrvistaSettings& settings);

// Sets the key's field from the file's text. Throws TSettingsError when a SnapshotInterval is
// not a decimal integer (an empty one included). The recording keys never throw: an unknown
// kind reads as the image sequence and a bad count as 0, so a hand-edited recording key never
// costs the user the whole file; likewise a bad shift reads as 8 and an unknown debayering method
// as Bilinear.
void SetSettingFromText(const TSettingKey& key, TOrvistaSettings& settings,
                        const std::string& text);

// "BMP" 0, "PNG" 1, "JPG" 2 after ASCII upper-casing and trimming characters up to code 32;
// anything else 0.
int32_t ParseCaptureFormat(std::string_view text);

}  // namespace orvista
