/*
 * Converts settings between their fields in TOrvistaSettings and the text stored in the file,
 * driven by one constant table. Each row joins an element name and a default to a type and a
 * pointer to member; SettingText and SetSettingFromText switch on the type and reach the field
 * through the pointer that belongs to it. The two switches mirror each other, so a new type needs
 * a case in both. A malformed interval raises an error, while other unusable values fall back to a
 * fixed choice.
 */
#include "output/settings_keys.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "image/ascii_text.h"

namespace orvista {
namespace {

using S = TOrvistaSettings;

// Fixes the type as Text and leaves the other two member pointers null, so a text row cannot be
// paired with the wrong kind of field.
constexpr TSettingKey TextKey(const char* element, std::string S::*field, const char* def = "",
                              bool documents = false) {
  return {element, TSettingType::Text, field, nullptr, nullptr, def, documents};
}

// Each row must set the pointer its type uses, since the conversions dereference it without a
// check. The size is repeated in the return type of SettingKeys; raising it without adding a row
// would leave a zeroed row whose Element is null.
constexpr std::array<TSettingKey, 24> kKeys = {{
    TextKey("CapturePath", &S::CapturePath, "", true),
    {"CaptureFormat", TSettingType::CaptureFormat, nullptr, &S::CaptureFormat, nullptr, "JPG",
     false},
    TextKey("StillImagePrefix", &S::StillImagePrefix, "capture_"),
    TextKey("MotionFolderPrefix", &S::MotionFolderPrefix, "seq_"),
    {"SnapshotInterval", TSettingType::Interval, nullptr, nullptr, &S::SnapshotInterval, "500",
     false},
    TextKey("cptxt_ObjectName", &S::ObjectName),
    TextKey("cptxt_ScopeName", &S::ScopeName),
    TextKey("cptxt_KAMName", &S::KAMName),
    TextKey("cptxt_AquisitionMethod", &S::AquisitionMethod),
    TextKey("cptxt_Author", &S::Author),
    {"RecordingKind", TSettingType::RecordingKind, nullptr, &S::RecordingKind, nullptr,
     "ImageSequence", false},
    {"RecordFrameLimit", TSettingType::Count, nullptr, &S::RecordFrameLimit, nullptr, "0", false},
    {"RecordSecondsLimit", TSettingType::Count, nullptr, &S::RecordSecondsLimit, nullptr, "0",
     false},
    TextKey("SerObserver", &S::SerObserver),
    TextKey("SerInstrument", &S::SerInstrument),
    TextKey("SerTelescope", &S::SerTelescope),
    {"RawShift16", TSettingType::Shift16, nullptr, &S::RawShift16, nullptr, "8", false},
    {"DebayerMethod", TSettingType::Debayer, nullptr, &S::DebayerMethod, nullptr, "Bilinear",
     false},
    TextKey("IndiServerHost", &S::IndiServerHost, "localhost"),
    {"IndiServerPort", TSettingType::Count, nullptr, &S::IndiServerPort, nullptr, "7624", false},
    TextKey("ViewZoom", &S::ViewZoom, "Fit"),
    {"NightMode", TSettingType::Count, nullptr, &S::NightMode, nullptr, "0", false},
    {"HistogramLogScale", TSettingType::Count, nullptr, &S::HistogramLogScale, nullptr, "0", false},
    {"HistogramClipWarnPercent", TSettingType::Count, nullptr, &S::HistogramClipWarnPercent,
     nullptr, "1", false},
}};

// Indexed by the kRecording... values, so the order must follow those constants. The bound 3 in
// both conversions is the length of this array.
constexpr const char* kRecordingKindTexts[] = {"ImageSequence", "SerCameraFrames",
                                               "SerProcessedFrames"};
// Entry 1 must stay the edge-aware method: both conversions pick it by that index.
constexpr const char* kDebayerTexts[] = {"Bilinear", "EdgeAware"};

// The empty text given for an unknown number reads back as BMP through ParseCaptureFormat.
const char* CaptureFormatText(int32_t format) {
  switch (format) {
    case kCaptureFormatBMP:
      return "BMP";
    case kCaptureFormatPNG:
      return "PNG";
    case kCaptureFormatJPEG:
      return "JPG";
    default:
      return "";
  }
}

// The interval in hundredths of a second, rounded half to even. Values that do not fit the
// integer the reader accepts are clamped, so the file written can always be read back.
int32_t IntervalHundredths(float seconds) {
  // Half to even is the default rounding mode that nearbyint follows: 0.125 seconds gives 12.5 and
  // is stored as 12.
  const double hundredths = std::nearbyint(static_cast<double>(seconds) * 100.0);
  // NaN compares false with both limits below and would reach the cast, whose result is then
  // undefined.
  if (std::isnan(hundredths)) return 0;
  if (hundredths >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (hundredths <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(hundredths);
}

// A decimal integer with an optional sign, nothing else, within 32 bits.
bool ParseDecimalInteger(std::string_view text, int32_t& value) {
  // from_chars accepts a minus but no plus, so the plus is removed by hand. Requiring a digit
  // after it keeps "+-5" from being read as -5.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  }
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
  // Both tests are needed: 2147483648 fails with a range error, while "12a" parses as 12 but stops
  // before the end. In the second case value has already changed, so callers must rely on the
  // result.
  return ec == std::errc() && ptr == end;
}

}  // namespace

const std::array<TSettingKey, 24>& SettingKeys() { return kKeys; }

std::string SettingText(const TSettingKey& key, const TOrvistaSettings& settings) {
  switch (key.Type) {
    case TSettingType::Text:
      return settings.*key.Text;
    case TSettingType::CaptureFormat:
      return CaptureFormatText(settings.*key.Integer);
    case TSettingType::Interval:
      return std::to_string(IntervalHundredths(settings.*key.Seconds));
    case TSettingType::RecordingKind: {
      const int32_t kind = settings.*key.Integer;
      // The range test guards the array index; a kind outside 0..2 is written as "ImageSequence".
      return kind >= 0 && kind < 3 ? kRecordingKindTexts[kind] : kRecordingKindTexts[0];
    }
    case TSettingType::Count:
      // A negative count is written as 0, the same value the reader would make of it.
      return std::to_string(std::max(0, settings.*key.Integer));
    case TSettingType::Shift16: {
      const int32_t shift = settings.*key.Integer;
      return std::to_string(shift >= 0 && shift <= 8 ? shift : 8);
    }
    case TSettingType::Debayer:
      return kDebayerTexts[settings.*key.Integer == kDebayerEdgeAware ? 1 : 0];
  }
  return {};
}

void SetSettingFromText(const TSettingKey& key, TOrvistaSettings& settings,
                        const std::string& text) {
  switch (key.Type) {
    case TSettingType::Text:
      settings.*key.Text = text;
      break;
    case TSettingType::CaptureFormat:
      settings.*key.Integer = ParseCaptureFormat(text);
      break;
    case TSettingType::Interval: {
      int32_t hundredths = 0;
      // Thrown before the assignment, so the field keeps its earlier value.
      if (!ParseDecimalInteger(text, hundredths))
        throw TSettingsError(std::string(key.Element) + " \"" + text +
                             "\" is not a decimal integer");
      // Divides in double and narrows once at the end: "250" becomes 2.5 seconds.
      settings.*key.Seconds = static_cast<float>(static_cast<double>(hundredths) / 100.0);
      break;
    }
    case TSettingType::RecordingKind: {
      const std::string upper = AsciiUpper(text);
      // Stored first so that a text matching no name leaves the image sequence. Both sides are
      // upper-cased, so "sercameraframes" selects kind 1.
      settings.*key.Integer = kRecordingImageSequence;
      for (int32_t kind = 0; kind < 3; ++kind)
        if (upper == AsciiUpper(kRecordingKindTexts[kind])) settings.*key.Integer = kind;
      break;
    }
    case TSettingType::Count: {
      int32_t count = 0;
      // The count is used only when the whole text parsed: "", "abc" and "-3" all store 0.
      settings.*key.Integer = ParseDecimalInteger(text, count) && count > 0 ? count : 0;
      break;
    }
    case TSettingType::Shift16: {
      int32_t shift = 8;
      // The starting value does not survive a parsed number, hence the range test: "0" stays 0,
      // "9" becomes 8.
      settings.*key.Integer =
          ParseDecimalInteger(text, shift) && shift >= 0 && shift <= 8 ? shift : 8;
      break;
    }
    case TSettingType::Debayer:
      settings.*key.Integer =
          AsciiUpper(text) == AsciiUpper(kDebayerTexts[1]) ? kDebayerEdgeAware : kDebayerBilinear;
      break;
  }
}

int32_t ParseCaptureFormat(std::string_view text) {
  std::string s = AsciiUpper(text);
  // The cast matters where char is signed: bytes above 127, as in UTF-8 text, would be negative
  // and pass for blanks.
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!s.empty() && blank(s.back())) s.pop_back();
  size_t first = 0;
  while (first < s.size() && blank(s[first])) ++first;
  // Trimming both ends turns " jpg " into "JPG"; a text of blanks only becomes empty and falls
  // through to BMP.
  s.erase(0, first);
  if (s == "BMP") return kCaptureFormatBMP;
  if (s == "PNG") return kCaptureFormatPNG;
  if (s == "JPG") return kCaptureFormatJPEG;
  return kCaptureFormatBMP;
}

}  // namespace orvista
