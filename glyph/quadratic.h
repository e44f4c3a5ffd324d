// Splitting a quadratic curve into straight pieces: halved at its middle, depth first,
// until a piece is straight enough or has been halved kQuadraticMaxSplits times. Shared
// by the outline scan converter (outline.cpp) and the stroke interpreter
// (stroke_program.cpp), which differ only in when a piece is straight enough.
#pragma once

namespace qm::glyph {

inline constexpr int kQuadraticMaxSplits = 16;

// Hands the pieces of the curve p0, c, p1 to straight(from, to) in order along the curve;
// flat(p0, c, p1) says whether a piece is straight enough. Point has int32_t x and y.
template <typename Point, typename Flat, typename Straight>
void split_quadratic(Point p0, Point c, Point p1, Flat flat, Straight straight) {
  struct Piece {
    Point p0, c, p1;
    int depth;
  };
  Piece stack[kQuadraticMaxSplits + 2];
  int top = 0;
  stack[top++] = {p0, c, p1, 0};
  auto avg = [](Point u, Point v) { return Point{(u.x + v.x) >> 1, (u.y + v.y) >> 1}; };
  while (top > 0) {
    const Piece q = stack[--top];
    if (q.depth >= kQuadraticMaxSplits || flat(q.p0, q.c, q.p1)) {
      straight(q.p0, q.p1);
      continue;
    }
    const Point m01 = avg(q.p0, q.c), m12 = avg(q.c, q.p1), mid = avg(m01, m12);
    // The second half below the first, so the first half is drawn first.
    stack[top++] = {mid, m12, q.p1, q.depth + 1};
    stack[top++] = {q.p0, m01, mid, q.depth + 1};
  }
}

}  // namespace qm::glyph
