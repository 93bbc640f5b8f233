// Finding the selected target in a frame: a 64 x 64 grey template compared by the sum of
// absolute differences with every 64 x 64 window whose top-left corner lies in a 64 x 64 block
// of positions (displacements -32 .. +31 around the last position).
#pragma once

#include <cstdint>

#include "image/rgb_texture.h"

namespace orvista {

inline constexpr int32_t kTemplateSize = 64;
inline constexpr int32_t kSearchRadius = 32;
// Columns (and rows) of the frame one search reads: 64 positions plus 63 more pixels.
inline constexpr int32_t kSearchSpan = 2 * kSearchRadius + kTemplateSize - 1;

// Copies the 64 x 64 window at (Left, Top) of Source into Template as grey
// ((red + green + blue) div 3 in all three channels; byte 3 of the template is kept). Sizes the
// template to 64 x 64 first when it is not. Returns false, copying nothing, when the window is
// not inside Source.
bool ExtractTemplate(const TRGBTexture& Source, TRGBTexture& Template, int32_t Left, int32_t Top);

// The sum of |red of Template - red of Candidate| over their common pixels (all 4096 for two
// templates): the red byte carries the grey value in both.
int32_t TemplateDifference(const TRGBTexture& Template, const TRGBTexture& Candidate);

// Searches Frame for Template. (X0, Y0) is the last position minus 32 in both directions.
// The start is the last position (X0 + 32, Y0 + 32) with its difference; then rows dy = 0..63
// (outer) and columns dx = 0..63 (inner): a candidate moves the result only with a strictly
// smaller difference, so ties keep the last position and otherwise the first in that order wins.
// Candidates whose window is not inside the frame are skipped.
//
// Reference: extracts every candidate into a temporary grey texture, as defined above.
void SearchTarget_C(const TRGBTexture& Frame, const TRGBTexture& Template, int32_t X0, int32_t Y0,
                    int32_t& NewX, int32_t& NewY);
// The same with the temporary texture kept by the caller (sized on its first search).
void SearchTarget_C(const TRGBTexture& Frame, const TRGBTexture& Template, int32_t X0, int32_t Y0,
                    int32_t& NewX, int32_t& NewY, TRGBTexture& Candidate);
// The same search through the vector body of the best Highway target the CPU mask admits (chosen
// once per search): the grey values of the searched area are computed once, and each
// candidate's difference is the sum of both windows' greys less twice the sum of their minima.
// Same position and tie rules; the reference runs where the area is not wholly inside the frame,
// the template is not 64 x 64, or the target is Highway's scalar one. The second form gives the
// reference its temporary texture, so a search allocates nothing once Candidate has been used.
void SearchTarget(const TRGBTexture& Frame, const TRGBTexture& Template, int32_t X0, int32_t Y0,
                  int32_t& NewX, int32_t& NewY);
void SearchTarget(const TRGBTexture& Frame, const TRGBTexture& Template, int32_t X0, int32_t Y0,
                  int32_t& NewX, int32_t& NewY, TRGBTexture& Candidate);

}  // namespace orvista
