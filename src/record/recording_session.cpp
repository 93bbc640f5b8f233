/*
 * Start settles the SER format, builds a converter if the camera sends YUV, and then starts the
 * recording. After that, frames reach recording_ by one of two ways: TakeFrame for camera frames,
 * PushScreen for screen pictures. Both count a frame through Offered before checking it, then hand
 * it to TryPush or TryPushWith. A frame that no longer matches the starting format is passed on
 * without data, which makes the recording end itself. Message then uses changed_to_ to describe
 * the change in the camera's own terms.
 */
#include "record/recording_session.h"

#include <new>

#include "image/fourcc.h"
#include "record/record_conversions.h"

namespace orvista::record {
namespace {

constexpr uint32_t kGrey = MakeFourCC('G', 'R', 'E', 'Y');
constexpr uint32_t kY800 = MakeFourCC('Y', '8', '0', '0');
constexpr uint32_t kY16 = MakeFourCC('Y', '1', '6', ' ');

struct TBayerCode {
  uint32_t FourCC;
  TSerColorId Id;
  int32_t Bits;
};
// The raw Bayer codes cameras deliver (8-bit and 16-bit little-endian containers).
constexpr TBayerCode kBayerCodes[] = {
    {MakeFourCC('R', 'G', 'G', 'B'), TSerColorId::BayerRGGB, 8},
    {MakeFourCC('G', 'R', 'B', 'G'), TSerColorId::BayerGRBG, 8},
    {MakeFourCC('G', 'B', 'R', 'G'), TSerColorId::BayerGBRG, 8},
    {MakeFourCC('B', 'A', '8', '1'), TSerColorId::BayerBGGR, 8},
    {MakeFourCC('R', 'G', '1', '6'), TSerColorId::BayerRGGB, 16},
    {MakeFourCC('G', 'R', '1', '6'), TSerColorId::BayerGRBG, 16},
    {MakeFourCC('G', 'B', '1', '6'), TSerColorId::BayerGBRG, 16},
    {kFourCC_BGGR16, TSerColorId::BayerBGGR, 16},  // "BG16", V4L2's BYR2 as the sources pass it
    {MakeFourCC('B', 'Y', 'R', '2'), TSerColorId::BayerBGGR, 16},
};

bool IsYuv(uint32_t code) {
  return code == kFourCC_YUY2 || code == kFourCC_I420 || code == kFourCC_IYUV ||
         code == kFourCC_NV12 || code == kFourCC_NV21;
}

// Expects a code that IsYuv accepts, so the default case stands for I420 and IYUV, two codes for
// one layout.
TYuvToBGR24::TLayout YuvLayout(uint32_t code) {
  switch (code) {
    case kFourCC_YUY2:
      return TYuvToBGR24::TLayout::YUY2;
    case kFourCC_NV12:
      return TYuvToBGR24::TLayout::NV12;
    case kFourCC_NV21:
      return TYuvToBGR24::TLayout::NV21;
    default:
      return TYuvToBGR24::TLayout::I420;
  }
}

}  // namespace

std::optional<TFrameFormat> SerFormatOfSource(const TSourceFormat& source) {
  if (source.Width <= 0 || source.Height <= 0) return std::nullopt;
  // BGR at 8 bits serves code 0 and the YUV codes alike, since YUV is decoded before it is stored.
  TFrameFormat f{source.Width, source.Height, TSerColorId::BGR, 8};
  const uint32_t code = source.FourCC;
  if (code == kFourCC_RGB) return f;
  if (IsYuv(code)) {
    // Two neighbouring YUY2 pixels share their chroma samples, so an odd width is turned down. The
    // planar 4:2:0 codes halve the chroma in both directions and need an even height too.
    if (code == kFourCC_YUY2 && source.Width % 2 != 0) return std::nullopt;
    const bool planar420 = code == kFourCC_I420 || code == kFourCC_IYUV;
    if (planar420 && (source.Width % 2 != 0 || source.Height % 2 != 0)) return std::nullopt;
    return f;
  }
  if (code == kGrey || code == kY800) return TFrameFormat{f.Width, f.Height, TSerColorId::Mono, 8};
  if (code == kY16) return TFrameFormat{f.Width, f.Height, TSerColorId::Mono, 16};
  for (const TBayerCode& b : kBayerCodes)
    if (b.FourCC == code) return TFrameFormat{f.Width, f.Height, b.Id, b.Bits};
  return std::nullopt;
}

std::string SourceFormatText(const TSourceFormat& source) {
  const std::string size = std::to_string(source.Width) + " x " + std::to_string(source.Height);
  return size + " " +
         (source.FourCC == kFourCC_RGB ? std::string("BGR") : FourCCChars(source.FourCC));
}

TRecordingSession::TStartResult TRecordingSession::Start(TKind kind, const TSourceFormat& source,
                                                         TRecordingOptions options) {
  TStartResult result;
  std::optional<TFrameFormat> format;
  if (kind == TKind::ProcessedFrames) {
    if (source.Width > 0 && source.Height > 0)
      format = TFrameFormat{source.Width, source.Height, TSerColorId::BGR, 8};
  } else {
    format = SerFormatOfSource(source);
  }
  if (!format) {
    result.Error = "Cannot record " + SourceFormatText(source) + " frames as SER video";
    return result;
  }
  // Made before TSerRecording::Start, so running out of memory here returns before any recording
  // has begun.
  std::unique_ptr<TYuvToBGR24> yuv;
  if (kind == TKind::CameraFrames && IsYuv(source.FourCC)) {
    try {
      yuv = std::make_unique<TYuvToBGR24>(YuvLayout(source.FourCC), source.Width, source.Height);
    } catch (const std::bad_alloc&) {
      result.Error = "Cannot record: not enough memory for the frame conversion";
      return result;
    }
  }
  options.Format = *format;
  TSerRecording::TStartResult started = TSerRecording::Start(options);
  if (!started.Recording) {
    result.Error = std::move(started.Error);
    return result;
  }
  // The constructor is private, so std::make_unique cannot call it.
  result.Session.reset(new TRecordingSession(kind, source, *format, std::move(started.Recording)));
  // Attached before the caller gets the session, so no tap frame can arrive while the converter is
  // still absent.
  result.Session->yuv_ = std::move(yuv);
  return result;
}

TRecordingSession::TRecordingSession(TKind kind, const TSourceFormat& source,
                                     const TFrameFormat& format,
                                     std::unique_ptr<TSerRecording> recording)
    : kind_(kind), source_(source), format_(format), recording_(std::move(recording)) {}

TRecordingSession::~TRecordingSession() { recording_->Stop(); }

void TRecordingSession::Offered(int64_t utcTicks) {
  int64_t none = 0;
  // Succeeds only while first_ticks_ is 0, so later frames leave the first time alone. The
  // releasing increment below comes last: a reader that loads the new count first then also sees
  // the times stored before it.
  first_ticks_.compare_exchange_strong(none, utcTicks, std::memory_order_relaxed);
  last_ticks_.store(utcTicks, std::memory_order_relaxed);
  offered_.fetch_add(1, std::memory_order_release);
}

void TRecordingSession::RefuseFrame(const TFrameFormat& arrived, size_t size, int64_t utcTicks) {
  // No data: the recording refuses the view whatever its format says, and ends.
  TFrameView view;
  view.Format = arrived;
  view.Size = size;
  recording_->TryPush(view, utcTicks);
}

void TRecordingSession::TakeFrame(const TzelTapFrame& frame) noexcept {
  if (kind_ != TKind::CameraFrames) return;
  Offered(frame.UtcTicks);
  const TSourceFormat arrived{frame.Width, frame.Height, frame.FourCC};
  // Compares the camera's code as well as the size, because YUY2 and I420 both become BGR 8 and
  // the SER format alone would hide the change.
  if (!(arrived == source_)) {
    int expected = 0;
    // The one thread that moves changed_ from 0 to 1 may write changed_to_; storing 2 publishes it
    // to Message. Later mismatches fail the exchange, so the first change is the one reported.
    if (changed_.compare_exchange_strong(expected, 1)) {
      changed_to_ = arrived;
      changed_.store(2, std::memory_order_release);
    }
    // Comes after changed_to_ is filled, so the details are ready when the recording ends. A code
    // with no SER format is passed on with just its size set.
    RefuseFrame(SerFormatOfSource(arrived).value_or(TFrameFormat{frame.Width, frame.Height}),
                frame.Size, frame.UtcTicks);
    return;
  }
  if (yuv_) {
    // Checked before a slot is asked for, because the lambda below ignores Decode's result. A 640
    // x 480 YUY2 frame, at two bytes a pixel, needs 614400 bytes.
    if (frame.Data == nullptr || frame.Size < yuv_->SourceBytes()) {
      RefuseFrame(format_, frame.Size, frame.UtcTicks);
      return;
    }
    // The converter's frame is one per session: a second thread at the same time drops its frame
    // rather than wait.
    if (yuv_busy_.test_and_set(std::memory_order_acquire)) {
      busy_.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    recording_->TryPushWith(format_, frame.UtcTicks,
                            [&](uint8_t* slot) { yuv_->Decode(frame.Data, frame.Size, slot); });
    yuv_busy_.clear(std::memory_order_release);
    return;
  }
  TFrameView view;
  view.Data = frame.Data;
  view.Size = frame.Size;
  view.Format = format_;
  // Code 0 is the one format that arrives bottom row first.
  view.BottomUp = frame.FourCC == kFourCC_RGB;
  recording_->TryPush(view, frame.UtcTicks);
}

TPushResult TRecordingSession::PushScreen(const uint32_t* pixels, int32_t width, int32_t height,
                                          int64_t utcTicks) {
  // Returns before Offered, so a camera session's frame count and arrival times stay those of its
  // tap frames.
  if (kind_ != TKind::ProcessedFrames) return TPushResult::Refused;
  Offered(utcTicks);
  const TFrameFormat arrived{width, height, TSerColorId::BGR, 8};
  // A null picture takes the same way out as one of another size: a view without data.
  if (pixels == nullptr || !(arrived == format_)) {
    TFrameView view;
    view.Format = arrived;
    return recording_->TryPush(view, utcTicks);
  }
  // The size equals format_ here, so the conversion writes width * height * 3 bytes, one BGR 8
  // frame.
  return recording_->TryPushWith(
      format_, utcTicks, [&](uint8_t* slot) { ConvertBGRAToBGR24(pixels, width, height, slot); });
}

std::string TRecordingSession::Message() const {
  std::string message = recording_->Message();
  // The camera's wording is used only if a format change is what stopped the recording. A mismatch
  // noted after it ended for another cause, such as a failed write, must not hide that cause.
  if (message.empty() || changed_.load(std::memory_order_acquire) != 2 ||
      recording_->StopCause() != TStopCause::FormatChanged)
    return message;
  // The recording's own text names SER formats; the camera's codes say more (YUY2 to I420 is
  // the same SER format).
  const size_t counts = message.rfind(" (");
  // Keeps the tail of the recording's text from its last " (", for example " (12 frames written)",
  // and adds nothing when there is none.
  return "Recording stopped: the camera's frames changed from " + SourceFormatText(source_) +
         " to " + SourceFormatText(changed_to_) +
         (counts == std::string::npos ? std::string() : message.substr(counts));
}

}  // namespace orvista::record
