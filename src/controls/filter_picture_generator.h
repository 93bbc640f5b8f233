// The test pictures of the convolution filter dialog, drawn by our own code so that they can be
// made again exactly: every picture is a pure function of its index (own random numbers, fixed
// seeds, 4 x 4 samples per pixel). The make_filter_pictures tool writes them as the PNG files the
// dialog carries as resources; a test checks that the files are still what this code draws.
//
//   0  a banded planet with an oval storm, a moon and its shadow   (sharpening, blurring)
//   1  a star field with a close double star and faint stars       (blurring, high pass)
//   2  a resolution chart: converging spokes and lines, bar groups, a grey wedge, text-like
//      lines                                                       (edges, fine detail)
//   3  craters along a lunar terminator (the picture the dialog starts with)   (emboss)
//
// Plain C++; callable from any thread.
#pragma once

#include <cstdint>
#include <vector>

namespace orvista {

inline constexpr int kFilterPictureSize = 128;
inline constexpr int kFilterPictureCount = 4;

// The picture with the given index (0 .. kFilterPictureCount - 1): kFilterPictureSize squared
// pixels 0x00RRGGBB, top row first. Any other index gives an empty vector.
std::vector<uint32_t> GenerateFilterPicture(int index);

}  // namespace orvista
