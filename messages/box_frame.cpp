/*
 * Rewrites the heavy box characters of a text into light ones when the output code set can show
 * every light one but not every heavy one. kFramePieces pairs each heavy character with its light
 * counterpart.
 */
#include "messages/box_frame.h"

#include <cstring>

#include "platform/platform.h"

namespace {

struct FramePiece {
  const char* heavy;
  const char* light;
};

constexpr FramePiece kFramePieces[] = {
    {"┏", "┌"}, {"━", "─"}, {"┓", "┐"}, {"┃", "│"}, {"┗", "└"}, {"┛", "┘"},
};

bool holdsHeavyFrame(const std::string& text) {
  for (const FramePiece& piece : kFramePieces) {
    if (text.find(piece.heavy) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

std::string withPrintableFrame(const char* text) {
  std::string framed = text;
  if (!holdsHeavyFrame(framed) || platform::outputHolds("┏━┓┃┗┛") ||
      !platform::outputHolds("┌─┐│└┘")) {
    return framed;
  }
  for (const FramePiece& piece : kFramePieces) {
    const std::size_t heavyLength = std::strlen(piece.heavy);
    for (std::size_t at = framed.find(piece.heavy); at != std::string::npos;
         at = framed.find(piece.heavy, at)) {
      framed.replace(at, heavyLength, piece.light);
      // The search resumes after the inserted piece, so text that was just replaced is never
      // scanned again.
      at += std::strlen(piece.light);
    }
  }
  return framed;
}
