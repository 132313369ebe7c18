// The one contact test of the game: boxes of world units, y upwards.
#pragma once

struct CollisionBox {
    double top = 0;     // largest y
    double left = 0;    // smallest x
    double bottom = 0;  // smallest y
    double right = 0;   // largest x
};

inline CollisionBox BoxAround(double x, double y, double halfWidth, double halfHeight) {
    return CollisionBox{y + halfHeight, x - halfWidth, y - halfHeight, x + halfWidth};
}

// True when an x edge and a y edge of one box both lie inside the other
// (bounds inclusive), tested both ways round. Two boxes crossing like a plus
// sign do not touch by this test; the game's reach and landing rules are
// tuned to it.
inline bool BoxesOverlap(const CollisionBox& a, const CollisionBox& b) {
    auto inside = [](double v, double low, double high) { return v >= low && v <= high; };
    const bool bInA = (inside(b.left, a.left, a.right) || inside(b.right, a.left, a.right)) &&
                      (inside(b.top, a.bottom, a.top) || inside(b.bottom, a.bottom, a.top));
    const bool aInB = (inside(a.left, b.left, b.right) || inside(a.right, b.left, b.right)) &&
                      (inside(a.top, b.bottom, b.top) || inside(a.bottom, b.bottom, b.top));
    return bInA || aInB;
}
