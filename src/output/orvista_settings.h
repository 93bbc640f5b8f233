// The capture settings: the only user settings that outlive a run. One record, held by the main
// window, read by still capture and sequence recording, edited by the capture dialogs, loaded at
// start-up and written back when the main window closes.
//
// On disk it is "Orvista.xml" in the settings folder; the layout and the tolerant reader are in
// settings_xml.h. Loading and saving run on the main thread; the record has no lock.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace orvista {

class TFolderResolver;

// Image formats of every written frame.
inline constexpr int32_t kCaptureFormatBMP = 0;
inline constexpr int32_t kCaptureFormatPNG = 1;
inline constexpr int32_t kCaptureFormatJPEG = 2;

// What the record (play) button records.
inline constexpr int32_t kRecordingImageSequence = 0;       // numbered image files of the screen
inline constexpr int32_t kRecordingSerCameraFrames = 1;     // SER video of every device frame
inline constexpr int32_t kRecordingSerProcessedFrames = 2;  // SER video of the screen

// Debayering methods as the settings file names them.
inline constexpr int32_t kDebayerBilinear = 0;   // "Bilinear"
inline constexpr int32_t kDebayerEdgeAware = 1;  // "EdgeAware"

// Texts are UTF-8.
struct TOrvistaSettings {
  std::string CapturePath;    // still images go here; sequence folders are created under it
  int32_t CaptureFormat = 0;  // kCaptureFormatBMP, kCaptureFormatPNG or kCaptureFormatJPEG
  std::string StillImagePrefix;
  std::string MotionFolderPrefix;
  float SnapshotInterval = 0.0f;  // seconds between two frames of a sequence
  // The overlay texts stamped onto the displayed frame.
  std::string ObjectName;
  std::string ScopeName;
  std::string KAMName;
  std::string AquisitionMethod;
  std::string Author;
  // SER video recording. The in-class values are the defaults a file without these keys (one
  // written before they existed) loads with.
  int32_t RecordingKind = kRecordingImageSequence;
  int32_t RecordFrameLimit = 0;    // stop after this many frames; 0: no limit
  int32_t RecordSecondsLimit = 0;  // stop after this many seconds; 0: no limit
  // The SER header's texts; empty ones are taken from Author, the device name and ScopeName
  // when a recording starts (SerHeaderTexts).
  std::string SerObserver;
  std::string SerInstrument;
  std::string SerTelescope;
  // How the queue turns formats of more than eight bits a sample and Bayer mosaics into its
  // frame (TRawDecodeOptions): 16-bit samples become min(sample >> RawShift16, 255) (0..8; 8, the
  // top byte, by default); DebayerMethod kDebayerBilinear or kDebayerEdgeAware.
  int32_t RawShift16 = 8;
  int32_t DebayerMethod = 0;
  // The INDI server whose cameras the INDI camera source lists (a file without these keys loads
  // them).
  std::string IndiServerHost = "localhost";
  int32_t IndiServerPort = 7624;
  // The main window's view: the picture's zoom ("Fit", "1:1", "2x", "4x"), night mode (1: the
  // whole theme deep red on black), the histogram's logarithmic scale (1) and the share of a
  // channel's pixels at 0 or 255, in percent, above which it warns of clipping.
  std::string ViewZoom = "Fit";
  int32_t NightMode = 0;
  int32_t HistogramLogScale = 0;
  int32_t HistogramClipWarnPercent = 1;

  bool operator==(const TOrvistaSettings&) const = default;
};

// Raised by LoadSettings and SaveSettings; the message names the file and the reason.
class TSettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The observer, instrument and telescope texts a SER recording writes: the SER fields, or where
// one is empty, Author, the device name and ScopeName (what the user already typed for the
// overlay texts).
struct TSerHeaderTexts {
  std::string Observer, Instrument, Telescope;
};
TSerHeaderTexts SerHeaderTexts(const TOrvistaSettings& settings, const std::string& device);

inline constexpr const char* kSettingsFileName = "Orvista.xml";

// The defaults: capture into the user's documents folder, JPEG, "capture_", "seq_", 5 seconds,
// no overlay texts.
TOrvistaSettings DefaultSettings(const TFolderResolver& folders);

// The folder of the settings file, fixed once at start-up: <application data>/<maker>/<product>
// when that folder exists, otherwise the folder of the program's executable. Never created here.
std::string SettingsFolder(const TFolderResolver& folders);

// The settings file inside a settings folder; empty text when the folder is empty.
std::string SettingsFilePath(const std::string& settingsFolder);

// Reads the settings file into a fresh record. Throws TSettingsError when the file cannot be
// read, is not well-formed XML or holds a SnapshotInterval that is not a decimal integer.
TOrvistaSettings LoadSettings(const std::string& fileName);

// Writes the record to the settings file. The old file is replaced only once the new content is
// completely on disk, so a failed save (disk full, no access) keeps the previous settings, and a
// save killed half-way leaves the old file whole. The temporary files killed saves left behind
// are removed here and at start-up (RemoveAbandonedTemporaries in file_io.h).
// Throws TSettingsError on failure.
void SaveSettings(const std::string& fileName, const TOrvistaSettings& settings);

// What start-up does: fix the settings folder, load the file when it exists, otherwise take the
// defaults.
//
// A file that exists but cannot be loaded (one typo in a hand-edited file, no read access) must
// not be lost to the save at close: it is moved aside at once to the first free name of
// "Orvista.xml.unreadable", "Orvista.xml.unreadable-2", ..., the defaults are used, and Error
// tells the user why and where the file went. The session then saves normally, so changes made
// in it are kept too, and the user can mend the old file and put it back. When even the move
// fails, the file stays where it is and SaveAtClose is false: this session never overwrites it.
struct TStartupSettings {
  TOrvistaSettings Settings;
  std::string FileName;      // where the settings are saved at close
  bool SaveAtClose = false;  // whether the close may write FileName
  std::string MovedTo;       // where an unreadable file was moved, or empty
  std::string Error;         // for the user; empty when loaded or when there was no file
};
inline constexpr const char* kUnreadableSettingsSuffix = ".unreadable";
TStartupSettings LoadStartupSettings(const TFolderResolver& folders);

}  // namespace orvista
