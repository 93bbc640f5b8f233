/*
 * Checks that settings survive the trip to XML text and back, and which faults the reader
 * forgives. Written and Read let tests work on plain strings, and Document wraps child elements
 * into a complete document. Some tests pin the written text, some feed hand-made documents to the
 * reader, and some join both directions. An unreadable recording or raw-format value falls back to
 * its default, whereas an unreadable interval or broken XML throws TSettingsError.
 */
#include "output/settings_xml.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <sstream>

namespace orvista {
namespace {

std::string Written(const TOrvistaSettings& s) {
  std::ostringstream out;
  WriteSettingsXml(out, s);
  return out.str();
}

TOrvistaSettings Read(const std::string& xml) {
  std::istringstream in(xml);
  return ReadSettingsXml(in);
}

// The children are pasted in as raw markup with no escaping, so a case can hold comments, CDATA or
// a broken value, but a literal ampersand has to be written as an entity by the caller.
std::string Document(const std::string& children, const std::string& root = "Orvista") {
  return "<?xml version=\"1.0\"?>\r\n<" + root + ">" + children + "</" + root + ">\r\n";
}

// Sets only the first five elements of the layout. The rest, such as RawShift16 8 and port 7624,
// come from the struct's own initial values, so changing one of those changes the expected text
// too.
TOrvistaSettings Defaults() {
  TOrvistaSettings s;
  s.CapturePath = "/home/ann/Documents";
  s.CaptureFormat = kCaptureFormatJPEG;
  s.StillImagePrefix = "capture_";
  s.MotionFolderPrefix = "seq_";
  s.SnapshotInterval = 5.0f;
  return s;
}

// Compares the whole text, so element order, two-space indent, CRLF line ends and the open and
// close pair for an empty value are all fixed. The interval is stored in hundredths: 5.0 is
// written as 500.
TEST(WriteSettingsXml, DefaultsGiveTheExactLayout) {
  EXPECT_EQ(Written(Defaults()),
            "<?xml version=\"1.0\"?>\r\n"
            "<Orvista>\r\n"
            "  <CapturePath>/home/ann/Documents</CapturePath>\r\n"
            "  <CaptureFormat>JPG</CaptureFormat>\r\n"
            "  <StillImagePrefix>capture_</StillImagePrefix>\r\n"
            "  <MotionFolderPrefix>seq_</MotionFolderPrefix>\r\n"
            "  <SnapshotInterval>500</SnapshotInterval>\r\n"
            "  <cptxt_ObjectName></cptxt_ObjectName>\r\n"
            "  <cptxt_ScopeName></cptxt_ScopeName>\r\n"
            "  <cptxt_KAMName></cptxt_KAMName>\r\n"
            "  <cptxt_AquisitionMethod></cptxt_AquisitionMethod>\r\n"
            "  <cptxt_Author></cptxt_Author>\r\n"
            "  <RecordingKind>ImageSequence</RecordingKind>\r\n"
            "  <RecordFrameLimit>0</RecordFrameLimit>\r\n"
            "  <RecordSecondsLimit>0</RecordSecondsLimit>\r\n"
            "  <SerObserver></SerObserver>\r\n"
            "  <SerInstrument></SerInstrument>\r\n"
            "  <SerTelescope></SerTelescope>\r\n"
            "  <RawShift16>8</RawShift16>\r\n"
            "  <DebayerMethod>Bilinear</DebayerMethod>\r\n"
            "  <IndiServerHost>localhost</IndiServerHost>\r\n"
            "  <IndiServerPort>7624</IndiServerPort>\r\n"
            "  <ViewZoom>Fit</ViewZoom>\r\n"
            "  <NightMode>0</NightMode>\r\n"
            "  <HistogramLogScale>0</HistogramLogScale>\r\n"
            "  <HistogramClipWarnPercent>1</HistogramClipWarnPercent>\r\n"
            "</Orvista>\r\n");
}

TEST(WriteSettingsXml, FormatAndIntervalValues) {
  struct Case {
    int32_t format;
    float interval;
    const char* formatText;
    const char* intervalText;
  };
  // The interval is multiplied by 100 and rounded to a whole number, with halves going to the even
  // neighbour. The inputs 0.125 and 0.375 are exact in binary, so 12.5 and 37.5 are true ties.
  // Formats 7 and -1 have no name and give an empty element.
  const Case cases[] = {
      {kCaptureFormatBMP, 0.01f, "<CaptureFormat>BMP</CaptureFormat>",
       "<SnapshotInterval>1</SnapshotInterval>"},
      {kCaptureFormatPNG, 0.125f, "<CaptureFormat>PNG</CaptureFormat>",  // 12.5 -> 12 (even)
       "<SnapshotInterval>12</SnapshotInterval>"},
      {7, 0.375f, "<CaptureFormat></CaptureFormat>",  // 37.5 -> 38 (even)
       "<SnapshotInterval>38</SnapshotInterval>"},
      {-1, 86400.0f, "<CaptureFormat></CaptureFormat>",
       "<SnapshotInterval>8640000</SnapshotInterval>"},
      {kCaptureFormatJPEG, 1e30f, "<CaptureFormat>JPG</CaptureFormat>",  // clamped, still readable
       "<SnapshotInterval>2147483647</SnapshotInterval>"},
  };
  for (const Case& c : cases) {
    TOrvistaSettings s = Defaults();
    s.CaptureFormat = c.format;
    s.SnapshotInterval = c.interval;
    const std::string xml = Written(s);
    EXPECT_NE(xml.find(c.formatText), std::string::npos) << c.format;
    EXPECT_NE(xml.find(c.intervalText), std::string::npos) << c.interval;
    // Guards the clamp: the reader throws on an interval too large for 32 bits, so an unclamped
    // 1e30 would make a settings file that could not be loaded again.
    EXPECT_NO_THROW(Read(xml)) << c.interval;
  }
}

TEST(SettingsXml, EveryFieldSurvivesARoundTripIncludingMarkupCharacters) {
  TOrvistaSettings s;
  s.CapturePath = "/data/M&M <moons> & \"rings\"";
  s.CaptureFormat = kCaptureFormatPNG;
  s.StillImagePrefix = "a<b_";
  s.MotionFolderPrefix = "x>y_";
  s.SnapshotInterval = 2.5f;
  s.ObjectName = "M 42 & M 43";
  s.ScopeName = "8\" f/5 <Newton>";
  s.KAMName = "Kam ' é ✓";
  // Blanks at both ends must come back untouched; trimming is for the capture format, not for free
  // text.
  s.AquisitionMethod = "  blanks kept  ";
  s.Author = "A&B";
  s.RecordingKind = kRecordingSerProcessedFrames;
  s.RecordFrameLimit = 2147483647;
  s.RecordSecondsLimit = 10;
  s.SerObserver = "Ann & Bo";
  s.SerInstrument = "<cam>";
  s.SerTelescope = "C8 \"Edge\"";
  s.RawShift16 = 4;
  s.DebayerMethod = kDebayerEdgeAware;
  const std::string xml = Written(s);
  // These look at the raw text as well, because a writer and a reader that made the same mistake
  // would still agree in the round trip.
  EXPECT_NE(xml.find("<RecordingKind>SerProcessedFrames</RecordingKind>"), std::string::npos);
  EXPECT_NE(xml.find("<RawShift16>4</RawShift16>"), std::string::npos);
  EXPECT_NE(xml.find("<DebayerMethod>EdgeAware</DebayerMethod>"), std::string::npos);
  EXPECT_NE(xml.find("<SerInstrument>&lt;cam&gt;</SerInstrument>"), std::string::npos);
  EXPECT_NE(xml.find("<cptxt_ObjectName>M 42 &amp; M 43</cptxt_ObjectName>"), std::string::npos);
  EXPECT_NE(xml.find("<StillImagePrefix>a&lt;b_</StillImagePrefix>"), std::string::npos);
  EXPECT_NE(xml.find("<MotionFolderPrefix>x&gt;y_</MotionFolderPrefix>"), std::string::npos);
  EXPECT_EQ(Read(xml), s);
}

// The root may have another name, element names match in any letter case, and the format value is
// trimmed and matched without regard to case, so png between blanks and a tab reads as PNG.
// Unknown elements and comments are skipped.
TEST(ReadSettingsXml, ToleratesRootNameCaseOrderAndUnknownNodes) {
  const TOrvistaSettings s = Read(
      "<?xml version=\"1.0\"?>\n<!-- hand edited -->\n"
      "<Settings>\n"
      "  <capturepath>/first</capturepath>\n"
      "  <Unknown>ignored</Unknown>\n"
      "  <!-- a comment between elements -->\n"
      "  <CAPTUREFORMAT>  png\t</CAPTUREFORMAT>\n"
      "  <Cptxt_Author>Ann</Cptxt_Author>\n"
      "  <SnapshotInterval>250</SnapshotInterval>\n"
      "  <CapturePath>/second</CapturePath>\n"  // the later one wins
      "</Settings>\n");
  EXPECT_EQ(s.CapturePath, "/second");
  EXPECT_EQ(s.CaptureFormat, kCaptureFormatPNG);
  EXPECT_EQ(s.Author, "Ann");
  EXPECT_EQ(s.SnapshotInterval, 2.5f);
  // Missing elements stay empty instead of taking the defaults.
  EXPECT_EQ(s.StillImagePrefix, "");
  EXPECT_EQ(s.MotionFolderPrefix, "");
  EXPECT_EQ(s.ObjectName, "");
}

TEST(ReadSettingsXml, MissingFormatAndIntervalGiveBmpAndZero) {
  const TOrvistaSettings s = Read(Document("<CapturePath>/x</CapturePath>"));
  // BMP is format 0 and the missing interval is 0, so an absent interval is accepted although an
  // empty interval element throws.
  EXPECT_EQ(s.CaptureFormat, kCaptureFormatBMP);
  EXPECT_EQ(s.SnapshotInterval, 0.0f);
  EXPECT_EQ(Read("<Orvista/>"), TOrvistaSettings());
}

// A file written before the recording keys existed loads with their defaults; a hand-edited
// recording key that cannot be read falls back to its default instead of failing the file.
TEST(ReadSettingsXml, RecordingKeysMissingOrUnreadableTakeTheirDefaults) {
  const TOrvistaSettings old =
      Read(Document("<CapturePath>/x</CapturePath><CaptureFormat>PNG</CaptureFormat>"
                    "<SnapshotInterval>500</SnapshotInterval><cptxt_Author>Ann</cptxt_Author>"));
  EXPECT_EQ(old.RecordingKind, kRecordingImageSequence);
  EXPECT_EQ(old.RecordFrameLimit, 0);
  EXPECT_EQ(old.RecordSecondsLimit, 0);
  EXPECT_EQ(old.SerObserver + old.SerInstrument + old.SerTelescope, "");
  EXPECT_EQ(old.Author, "Ann");

  struct Case {
    const char* children;
    int32_t kind, frames, seconds;
  };
  // Kind names match in any letter case, and an unknown or empty name gives 0. Limits take a whole
  // number with an optional plus sign; a negative, a fraction, a number beyond 32 bits or an empty
  // element gives 0, with no clamping to the largest value.
  const Case cases[] = {
      {"<RecordingKind>SerCameraFrames</RecordingKind>", 1, 0, 0},
      {"<recordingkind>SERPROCESSEDFRAMES</recordingkind>", 2, 0, 0},
      {"<RecordingKind>Video</RecordingKind>", 0, 0, 0},
      {"<RecordingKind></RecordingKind>", 0, 0, 0},
      {"<RecordFrameLimit>5000</RecordFrameLimit><RecordSecondsLimit>+30</RecordSecondsLimit>", 0,
       5000, 30},
      {"<RecordFrameLimit>-5</RecordFrameLimit><RecordSecondsLimit>1.5</RecordSecondsLimit>", 0, 0,
       0},
      {"<RecordFrameLimit>99999999999</RecordFrameLimit><RecordSecondsLimit/>", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.children);
    TOrvistaSettings s;
    // The result is declared outside the macro so the checks below can use it, and ASSERT leaves
    // the test if the read throws.
    ASSERT_NO_THROW(s = Read(Document(c.children)));
    EXPECT_EQ(s.RecordingKind, c.kind);
    EXPECT_EQ(s.RecordFrameLimit, c.frames);
    EXPECT_EQ(s.RecordSecondsLimit, c.seconds);
  }
  // A kind or a limit out of range is written as what it reads back as.
  TOrvistaSettings odd;
  odd.RecordingKind = 7;
  odd.RecordFrameLimit = -3;
  const TOrvistaSettings back = Read(Written(odd));
  EXPECT_EQ(back.RecordingKind, kRecordingImageSequence);
  EXPECT_EQ(back.RecordFrameLimit, 0);
}

// The raw-format choices: a file without them loads the top byte and bilinear debayering; a
// hand-edited value that cannot be read falls back the same way instead of failing the file.
TEST(ReadSettingsXml, RawFormatKeysMissingOrUnreadableTakeTheirDefaults) {
  struct Case {
    const char* children;
    int32_t shift, method;
  };
  // Shifts 0 and 4 are kept, while 9 and -1 both give 8. The -1 row shows that a bad shift is
  // replaced by the default and not moved to the nearest limit, which would have been 0.
  const Case cases[] = {
      {"<CapturePath>/x</CapturePath>", 8, kDebayerBilinear},
      {"<RawShift16>4</RawShift16><DebayerMethod>EdgeAware</DebayerMethod>", 4, kDebayerEdgeAware},
      {"<rawshift16>0</rawshift16><debayermethod>edgeaware</debayermethod>", 0, kDebayerEdgeAware},
      {"<RawShift16>9</RawShift16><DebayerMethod>Smart</DebayerMethod>", 8, kDebayerBilinear},
      {"<RawShift16>-1</RawShift16><DebayerMethod></DebayerMethod>", 8, kDebayerBilinear},
      {"<RawShift16>four</RawShift16>", 8, kDebayerBilinear},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.children);
    TOrvistaSettings s;
    ASSERT_NO_THROW(s = Read(Document(c.children)));
    EXPECT_EQ(s.RawShift16, c.shift);
    EXPECT_EQ(s.DebayerMethod, c.method);
  }
  TOrvistaSettings odd;
  odd.RawShift16 = 12;
  odd.DebayerMethod = 5;
  const TOrvistaSettings back = Read(Written(odd));
  EXPECT_EQ(back.RawShift16, 8);
  EXPECT_EQ(back.DebayerMethod, kDebayerBilinear);
}

// The INDI camera source's server: kept across runs; an older file loads localhost:7624.
TEST(ReadSettingsXml, IndiServerRoundTripsAndDefaultsToTheLocalServer) {
  const TOrvistaSettings old = Read(Document("<CapturePath>/x</CapturePath>"));
  EXPECT_EQ(old.IndiServerHost, "localhost");
  EXPECT_EQ(old.IndiServerPort, 7624);
  TOrvistaSettings s;
  s.IndiServerHost = "observatory.local";
  s.IndiServerPort = 7625;
  const TOrvistaSettings back = Read(Written(s));
  EXPECT_EQ(back.IndiServerHost, "observatory.local");
  EXPECT_EQ(back.IndiServerPort, 7625);
}

TEST(SerHeaderTexts, EmptyFieldsFallBackToTheOverlayTextsAndTheDevice) {
  TOrvistaSettings s;
  s.Author = "Ann";
  s.ScopeName = "C8";
  EXPECT_EQ(SerHeaderTexts(s, "Sky Simulator").Observer, "Ann");
  EXPECT_EQ(SerHeaderTexts(s, "Sky Simulator").Instrument, "Sky Simulator");
  EXPECT_EQ(SerHeaderTexts(s, "Sky Simulator").Telescope, "C8");
  // Author and ScopeName stay set from above, so these checks show that a SER text of its own wins
  // over the fallback. While empty, Observer took Author, Telescope took ScopeName and Instrument
  // took the device name passed in.
  s.SerObserver = "Bo";
  s.SerInstrument = "Mono cam";
  s.SerTelescope = "Newton";
  EXPECT_EQ(SerHeaderTexts(s, "Sky Simulator").Observer, "Bo");
  EXPECT_EQ(SerHeaderTexts(s, "Sky Simulator").Instrument, "Mono cam");
  EXPECT_EQ(SerHeaderTexts(s, "Sky Simulator").Telescope, "Newton");
}

// A value counts only when the element has exactly one child and that child is plain text. A
// comment, processing instruction, nested element or CDATA section beside or in place of the text
// gives an empty string, not an error. In the split Saturn rows the parts are not joined.
TEST(ReadSettingsXml, ValueIsTheOnlyTextChildOrEmpty) {
  struct Case {
    const char* element;
    const char* value;
  };
  const Case cases[] = {
      {"<cptxt_ObjectName>Saturn</cptxt_ObjectName>", "Saturn"},
      {"<cptxt_ObjectName> </cptxt_ObjectName>", " "},  // blank text is still text
      {"<cptxt_ObjectName>a &amp; b</cptxt_ObjectName>", "a & b"},
      {"<cptxt_ObjectName/>", ""},
      {"<cptxt_ObjectName><!-- note --></cptxt_ObjectName>", ""},
      {"<cptxt_ObjectName>Sat<!-- note -->urn</cptxt_ObjectName>", ""},  // several text nodes
      {"<cptxt_ObjectName><b>Saturn</b></cptxt_ObjectName>", ""},
      {"<cptxt_ObjectName><![CDATA[Saturn]]></cptxt_ObjectName>", ""},
      {"<cptxt_ObjectName>Sat<?pi x?>urn</cptxt_ObjectName>", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(Document(c.element)).ObjectName, c.value) << c.element;
}

TEST(ReadSettingsXml, FailsOnMalformedDocumentsAndIntervals) {
  // The first nine entries break the document as a whole, for example with no root, two roots or
  // text outside the root. The others hold a bad interval, which must be a whole signed number in
  // 32 bits with nothing around it. The last fails because the comment beside 250 makes the value
  // empty.
  const std::string bad[] = {
      "",
      "not xml at all",
      "<Orvista><CapturePath>/x</Orvista>",
      "<Orvista>",
      "<Orvista/><Second/>",
      "<Orvista/>trailing text",
      "text<Orvista/>",
      "<Orvista/><?xml version=\"1.0\"?>",
      "<![CDATA[x]]><Orvista/>",
      Document("<SnapshotInterval>2.5</SnapshotInterval>"),
      Document("<SnapshotInterval>25s</SnapshotInterval>"),
      Document("<SnapshotInterval></SnapshotInterval>"),
      Document("<SnapshotInterval/>"),
      Document("<SnapshotInterval> 250</SnapshotInterval>"),
      Document("<SnapshotInterval>+-5</SnapshotInterval>"),
      Document("<SnapshotInterval>99999999999</SnapshotInterval>"),
      Document("<SnapshotInterval><!--x-->250</SnapshotInterval>"),
  };
  for (const std::string& xml : bad) EXPECT_THROW(Read(xml), TSettingsError) << xml;
  // One leading sign is allowed, and a negative interval is passed on as it is: -100 becomes -1.0.
  EXPECT_EQ(Read(Document("<SnapshotInterval>+250</SnapshotInterval>")).SnapshotInterval, 2.5f);
  EXPECT_EQ(Read(Document("<SnapshotInterval>-100</SnapshotInterval>")).SnapshotInterval, -1.0f);
}

// Control characters are trimmed like blanks, but only at the ends, so "P NG" keeps its inner
// blank and falls back to 0. The match is on the whole name: JPG is 2, while JPEG is unknown and
// gives 0.
TEST(ParseCaptureFormat, UpperCasesTrimsAndFallsBackToBmp) {
  struct Case {
    const char* text;
    int32_t format;
  };
  const Case cases[] = {{"BMP", 0},  {"PNG", 1}, {"JPG", 2},  {"png", 1},         {" \tjpg\r\n", 2},
                        {"JPEG", 0}, {"", 0},    {"P NG", 0}, {"\x01PNG\x20", 1}, {"gif", 0}};
  for (const Case& c : cases) EXPECT_EQ(ParseCaptureFormat(c.text), c.format) << c.text;
}

}  // namespace
}  // namespace orvista
