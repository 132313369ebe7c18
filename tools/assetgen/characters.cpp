// The hero, his cord and stakes, and the three undead. Every figure is a
// small jointed puppet drawn facing right; the left-facing pictures are the
// exact mirror. Each picture is centred on the character's position, with
// the feet 45 pixels below the centre (the collision box's half height), so
// the figure keeps its place and scale when the picture size changes.
#include <cmath>

#include "assetgen/art.h"

namespace assets {

namespace {

// Serves both as a point and as an offset, in pixels with y growing downwards; the two operators
// below let joints be written as a start plus a direction times a length.
struct P {
    double x, y;
};
P operator+(P a, P b) { return {a.x + b.x, a.y + b.y}; }
P operator*(P a, double s) { return {a.x * s, a.y * s}; }
// Unit vector for an angle measured from straight down, positive towards +x.
P Dir(double a) { return {std::sin(a), std::cos(a)}; }

// Segment lengths in pixels, and the head radius. They bound how far a hip may stand above the
// feet: the hero's leg is 21 + 21 = 42 long, the zombie's 23 + 25 = 48, the skeleton's 24 + 25 =
// 49.
struct Body {
    double thigh, shin, upper, fore, torso, headR;
};

// Angles are in radians, and F and B mark the near and far limb. With all angles at zero the
// figure stands upright with arms and legs hanging straight down. Elbow and knee are bends
// relative to the segment above, and Solve gives them opposite signs.
struct Pose {
    double hx = 0, hy = 0;           // hip
    double lean = 0;                 // torso from vertical, + forward
    double nod = 0;                  // head relative to torso
    double aF = 0, eF = 0, aB = 0, eB = 0;  // arms: upper from down, elbow
    double lF = 0, kF = 0, lB = 0, kB = 0;  // legs: thigh from down, knee bend
};

// Positions are in the coordinates the caller draws in, before any turn that Rotated adds, so code
// that draws from joints has to run inside the same Rotated call as the rest of the figure.
struct Joints {
    P hip, neck, head, shF, elF, haF, shB, elB, haB, knF, ftF, knB, ftB;
    double headAngle;
};

// Walks outwards from the hip: torso, neck and head first, then each arm from the shoulder and
// each leg from the hip. Each joint is the previous one plus a direction times a length, so moving
// the hip shifts the whole figure, and changing a thigh angle moves knee and foot with it.
Joints Solve(const Body& b, const Pose& p) {
    Joints j;
    j.hip = {p.hx, p.hy};
    // Points from hip to neck. A lean of 0 gives (0, -1), straight up on the picture, and a
    // positive lean tips the neck towards +x, the way the figure faces.
    P up{std::sin(p.lean), -std::cos(p.lean)};
    j.neck = j.hip + up * b.torso;
    j.headAngle = p.lean + p.nod;
    // The head centre sits slightly more than one radius beyond the neck, so the skull rests on it
    // instead of covering it. Its direction uses lean plus nod, so the head follows the torso.
    j.head = j.neck + P{std::sin(j.headAngle), -std::cos(j.headAngle)} * (b.headR * 1.05);
    // In this side view both arms hang from one point, 3 pixels down the torso from the neck.
    j.shF = j.neck + up * -3;
    j.shB = j.shF;
    j.elF = j.shF + Dir(p.aF) * b.upper;
    // The elbow bend is added, so a positive value swings the forearm forwards: upper arm at 0 and
    // elbow at 1.57 gives a forearm pointing level to the right.
    j.haF = j.elF + Dir(p.aF + p.eF) * b.fore;
    j.elB = j.shB + Dir(p.aB) * b.upper;
    j.haB = j.elB + Dir(p.aB + p.eB) * b.fore;
    j.knF = j.hip + Dir(p.lF) * b.thigh;
    // The knee bend is subtracted, so a positive value folds the shin backwards. The hero's rising
    // pose has thigh 1.0 and knee 1.6, which leaves the shin at -0.6 and the foot behind the knee.
    j.ftF = j.knF + Dir(p.lF - p.kF) * b.shin;
    j.knB = j.hip + Dir(p.lB) * b.thigh;
    j.ftB = j.knB + Dir(p.lB - p.kB) * b.shin;
    return j;
}

// A limb segment with an ink outline.
void Seg(cairo_t* cr, P a, P b, double w, std::uint32_t rgb) {
    // The wider ink stroke has to come first; the coloured one then covers its middle and leaves a
    // rim of 1.5 pixels on each side.
    Limb(cr, a.x, a.y, b.x, b.y, w + 3, pal::kInk);
    Limb(cr, a.x, a.y, b.x, b.y, w, rgb);
}

// The turn applies just to building the path; the matrix is restored before painting, so the
// outline keeps an even 1.8 pixels. Colour and line width stay changed afterwards.
void Blob(cairo_t* cr, P c, double rx, double ry, std::uint32_t rgb, double angle = 0) {
    cairo_save(cr);
    cairo_translate(cr, c.x, c.y);
    cairo_rotate(cr, angle);
    Ellipse(cr, 0, 0, rx, ry);
    cairo_restore(cr);
    SetColor(cr, rgb);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.8);
    SetColor(cr, pal::kInk);
    cairo_stroke(cr);
}

// Joins the points in the order given and closes the shape, after dropping any path left over. The
// outline straddles the edge, so half of its width lies outside the shape.
void Poly(cairo_t* cr, std::initializer_list<P> pts, std::uint32_t rgb, double outline = 1.8) {
    bool first = true;
    cairo_new_path(cr);
    for (P p : pts) {
        if (first) cairo_move_to(cr, p.x, p.y);
        else cairo_line_to(cr, p.x, p.y);
        first = false;
    }
    cairo_close_path(cr);
    SetColor(cr, rgb);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, outline);
    SetColor(cr, pal::kInk);
    cairo_stroke(cr);
}

// Draws `draw` rotated by `angle` around `pivot`.
template <class F>
void Rotated(cairo_t* cr, P pivot, double angle, F&& draw) {
    cairo_save(cr);
    cairo_translate(cr, pivot.x, pivot.y);
    cairo_rotate(cr, angle);
    // Moving the origin back lets `draw` keep using ordinary picture coordinates. A positive angle
    // turns clockwise on screen, and nested calls add up, as when a turned head is drawn inside a
    // turned figure.
    cairo_translate(cr, -pivot.x, -pivot.y);
    draw();
    cairo_restore(cr);
}

// Both facings of a set of right-facing pictures: right first or left first.
void AddFacings(Images& out, Images& right, bool leftFirst) {
    Images left;
    // The mirrors must be made before the loops below, which move the pictures out and leave
    // `right` full of emptied Images. With 13 pictures and right first, right picture n lands at n
    // and its mirror at n + 13.
    for (Image& r : right) left.push_back(r.Mirrored());
    Images& a = leftFirst ? left : right;
    Images& b = leftFirst ? right : left;
    for (Image& i : a) out.push_back(std::move(i));
    for (Image& i : b) out.push_back(std::move(i));
}

// ---- The hero ---------------------------------------------------------------

const Body kHeroBody{21, 21, 18, 17, 28, 8.5};
constexpr std::uint32_t kCoat = 0x7a4630, kCoatDark = 0x4e2c20, kTrousers = 0x35314a,
                        kBoot = 0x1f1612, kSkin = 0xe9c8a4, kHat = 0x2a1f1c;

// All measures are multiples of the head radius from the head centre, so the hat can be placed
// anywhere, also away from a head. The brim is drawn first and the crown over it, and the band
// last.
void HeroHat(cairo_t* cr, P head, double angle, double r) {
    Rotated(cr, head, angle, [&] {
        Blob(cr, {head.x, head.y - r * 0.55}, r * 2.0, r * 0.38, kHat);
        Poly(cr, {{head.x - r * 0.95, head.y - r * 0.6}, {head.x - r * 0.8, head.y - r * 1.9},
                  {head.x + r * 0.85, head.y - r * 1.9}, {head.x + r * 0.95, head.y - r * 0.6}},
             kHat);
        cairo_rectangle(cr, head.x - r * 0.92, head.y - r * 1.0, r * 1.84, r * 0.32);
        SetColor(cr, pal::kBlood);
        cairo_fill(cr);
    });
}

void HeroFace(cairo_t* cr, P head, double angle, double r, bool pained) {
    // The skull turns by its own angle argument and so stays outside the Rotated block; inside it,
    // the angle would be applied twice. The features below sit at positive x offsets, which makes
    // the face look right.
    Blob(cr, head, r, r * 1.1, kSkin, angle);
    Rotated(cr, head, angle, [&] {
        if (pained) {
            Limb(cr, head.x + r * 0.2, head.y - r * 0.25, head.x + r * 0.6, head.y - r * 0.05, 1.6,
                 pal::kInk);
        } else {
            Ellipse(cr, head.x + r * 0.45, head.y - r * 0.1, 1.6, 2.0);
            SetColor(cr, pal::kInk);
            cairo_fill(cr);
        }
        // Nose, jaw stubble.
        Limb(cr, head.x + r * 0.9, head.y, head.x + r * 1.15, head.y + r * 0.25, 2.2, kSkin);
        Limb(cr, head.x + r * 0.3, head.y + r * 0.6, head.x + r * 0.7, head.y + r * 0.55, 1.4,
             0x7a4a3a);
    });
}

// These flags change what is painted over the pose and never move a joint, so any of them can be
// combined with any Pose.
struct HeroLook {
    bool whip = false;    // the cord handle in the front hand
    bool pained = false;
    bool hatOff = false;
    bool flash = false;   // red hit flash
};

// Paints from back to front: far leg and arm, coat, belt, near leg, scarf, head, hat, near arm,
// handle. The order is the only depth there is, so moving a block changes what covers what.
void DrawHero(cairo_t* cr, const Pose& p, const HeroLook& look) {
    Joints j = Solve(kHeroBody, p);
    // Back leg and arm, darker.
    Seg(cr, j.hip, j.knB, 10, Darken(kTrousers, 0.3));
    Seg(cr, j.knB, j.ftB, 9, Darken(kTrousers, 0.3));
    // The boot is centred 3 pixels ahead of the ankle and doesn't turn with the shin, so the toe
    // points right and the sole stays level in any stride.
    Blob(cr, j.ftB + P{3, 0}, 7, 4, kBoot);
    Seg(cr, j.shB, j.elB, 8, kCoatDark);
    Seg(cr, j.elB, j.haB, 7, kCoatDark);
    Blob(cr, j.haB, 3.5, 3.5, Darken(kSkin, 0.2));
    // Coat: body with tails flaring behind.
    P up{std::sin(p.lean), -std::cos(p.lean)};
    // Perpendicular to the torso and pointing forwards: (1, 0) when upright. Negative multiples
    // reach the back edge of the coat, positive ones the front.
    P side{std::cos(p.lean), std::sin(p.lean)};
    // Mostly a fixed offset from the hip, not one along the torso, so the tails hang down and
    // behind even when he leans. Upright, the tip is 18 pixels back and 20 down.
    P tail = j.hip + P{-16, 20} + side * -2;
    Poly(cr, {j.neck + side * 8, j.neck + side * -8, j.hip + side * -10, tail,
              j.hip + P{-2, 22}, j.hip + side * 10 + P{0, 16}, j.hip + side * 10},
         kCoat);
    Limb(cr, (j.neck + side * 6).x, (j.neck + side * 6).y, (j.hip + side * 8).x,
         (j.hip + side * 8).y, 2, Lighten(kCoat, 0.35));
    // Belt.
    Seg(cr, j.hip + side * -9 + up * 3, j.hip + side * 9 + up * 3, 3, 0x2a1a12);
    // Front leg.
    Seg(cr, j.hip, j.knF, 10, kTrousers);
    Seg(cr, j.knF, j.ftF, 9, kTrousers);
    Blob(cr, j.ftF + P{3, 0}, 7.5, 4.5, kBoot);
    // Scarf and head.
    Blob(cr, j.neck + up * 1, 8, 4.5, pal::kBlood, p.lean);
    Seg(cr, j.neck + side * -4, j.neck + side * -14 + P{0, 8}, 3.5, pal::kBlood);
    HeroFace(cr, j.head, j.headAngle, kHeroBody.headR, look.pained);
    if (!look.hatOff) HeroHat(cr, j.head, j.headAngle, kHeroBody.headR);
    // Front arm.
    Seg(cr, j.shF, j.elF, 8.5, kCoat);
    Seg(cr, j.elF, j.haF, 7.5, kCoat);
    Blob(cr, j.haF, 4, 4, kSkin);
    if (look.whip) {
        // The handle is turned 1.3 radians from the forearm. In the wind-up that gives -2.0 - 0.9
        // + 1.3 = -1.6, level and pointing backwards; in the lash it is 1.55 + 0.05 + 1.3 = 2.9,
        // almost straight up.
        P d = Dir(p.aF + p.eF + 1.3);
        Seg(cr, j.haF + d * -3, j.haF + d * 12, 4, pal::kWood);
    }
    if (look.flash) {
        cairo_save(cr);
        // ATOP tints just the pixels already painted and keeps their alpha, so the transparent
        // background stays clear. That is why the flash has to follow all other drawing.
        cairo_set_operator(cr, CAIRO_OPERATOR_ATOP);
        SetColor(cr, 0xff2030, 0.25);
        cairo_paint(cr);
        cairo_restore(cr);
    }
}

// Makes a fresh transparent picture for each pose. `rot` turns the finished figure as a whole
// about `pivot`, which the fallen poses use; the turn is undone before returning, so the caller
// can draw on in plain coordinates.
Image HeroPicture(int w, int h, const Pose& pose, const HeroLook& look, double rot = 0,
                  P pivot = {0, 0}) {
    Image img(w, h);
    Rotated(img.cr(), pivot, rot, [&] { DrawHero(img.cr(), pose, look); });
    return img;
}

// Legs long enough to reach the feet line from the hip.
Pose HeroStand(double cx, double feet) {
    Pose p;
    p.hx = cx;
    // The hip stands 41 pixels above the feet line while the leg measures 42, which leaves room
    // for the slight bends below. The front ankle comes to about 20.9 + 21.0 = 41.9 below the hip,
    // within a pixel of the line.
    p.hy = feet - 41;
    p.lF = 0.08;
    p.kF = 0.1;
    p.lB = -0.08;
    p.kB = 0.05;
    p.aF = 0.15;
    p.eF = -0.3;
    p.aB = -0.1;
    p.eB = 0.2;
    return p;
}

// Builds 13 pictures whose order is part of the result: HeroPack numbers its entries from it, so
// inserting or removing a pose shifts all later ones.
Images HeroRight() {
    Images out;
    // 48.5 and 61.5 are half of the 97 by 123 picture. Where another size is used below, the
    // centre changes with it, such as 57 for a height of 114, so size and centre must be edited
    // together.
    const double cx97 = 48.5, feet123 = 61.5 + 45;
    // 0 stand.
    out.push_back(HeroPicture(97, 123, HeroStand(cx97, feet123), {.whip = true}));
    // 1-4 walk: the legs swing through a full stride, the arms against them.
    const double strideF[] = {0.45, 0.1, -0.4, 0.1};
    const double kneeF[] = {0.1, 0.6, 0.2, 0.1};
    // The back leg repeats the front leg's values two frames later: the front has 0.45 in frame 0,
    // the back in frame 2. Keep the arrays in step or the walk will limp.
    const double strideB[] = {-0.4, 0.1, 0.45, 0.1};
    const double kneeB[] = {0.2, 0.1, 0.1, 0.6};
    for (int i = 0; i < 4; ++i) {
        Pose p = HeroStand(cx97, feet123);
        p.lF = strideF[i];
        p.kF = kneeF[i];
        p.lB = strideB[i];
        p.kB = kneeB[i];
        // The hip rises 2 pixels in the odd frames, when the thighs pass close to vertical, and
        // drops back at full stride.
        p.hy += (i % 2) ? -2 : 0;
        p.lean = 0.08;
        // Each arm swings against the leg on its own side at 0.8 of the angle: a front thigh at
        // 0.45 puts the front arm at -0.36.
        p.aF = -strideF[i] * 0.8;
        p.eF = -0.4;
        p.aB = -strideB[i] * 0.8;
        p.eB = -0.3;
        out.push_back(HeroPicture(97, 123, p, {.whip = true}));
    }
    // 5-6 attack: wind-up with the arm back, then the lash forward.
    {
        Pose p = HeroStand(67.5, 57 + 45);
        p.lean = -0.12;
        p.nod = 0.1;
        // Angles beyond 1.57 either way lift the arm above the shoulder; -2.0 raises it behind his
        // back.
        p.aF = -2.0;
        p.eF = -0.9;
        p.aB = 0.5;
        p.eB = -0.4;
        p.lF = 0.35;
        p.kF = 0.05;
        p.lB = -0.3;
        p.kB = 0.1;
        out.push_back(HeroPicture(135, 114, p, {.whip = true}));
        // The same pose object is changed for the lash, so the hip keeps its place and the body
        // doesn't jump between the two frames.
        p.lean = 0.25;
        p.nod = -0.1;
        p.aF = 1.55;
        p.eF = 0.05;
        p.aB = -0.6;
        p.eB = 0.3;
        p.lF = 0.5;
        p.kF = 0.3;
        p.lB = -0.45;
        p.kB = 0.0;
        out.push_back(HeroPicture(135, 114, p, {.whip = true}));
    }
    // 7 rising: knees tucked, arm up. 8 falling: legs reaching down, arms out.
    {
        Pose p = HeroStand(cx97, feet123);
        p.hy -= 5;
        p.lF = 1.0;
        p.kF = 1.6;
        p.lB = 0.5;
        p.kB = 1.4;
        p.aF = 2.3;
        p.eF = 0.5;
        p.aB = -0.6;
        p.eB = 0.4;
        p.lean = 0.1;
        out.push_back(HeroPicture(97, 123, p, {.whip = true}));
        // Starts again from the standing pose; otherwise the lean of the rising picture would
        // carry over into the falling one.
        p = HeroStand(cx97, feet123);
        p.hy -= 2;
        p.lF = 0.3;
        p.kF = 0.5;
        p.lB = -0.25;
        p.kB = 0.3;
        p.aF = 1.9;
        p.eF = -0.5;
        p.aB = -1.9;
        p.eB = 0.5;
        out.push_back(HeroPicture(97, 123, p, {.whip = true}));
    }
    // 9 hurt: thrown back, red flash.
    {
        Pose p = HeroStand(52, 58 + 45);
        p.lean = -0.35;
        p.nod = -0.35;
        p.aF = -1.2;
        p.eF = -0.6;
        p.aB = -2.0;
        p.eB = 0.3;
        p.lF = 0.4;
        p.kF = 0.4;
        p.lB = -0.15;
        p.kB = 0.05;
        out.push_back(HeroPicture(104, 116, p, {.pained = true, .flash = true}));
    }
    // 10-12 dying: to the knees, toppling back, lying on the ground.
    {
        const double cx = 72, feet = 59 + 45;
        Pose p = HeroStand(cx, feet);
        p.hy = feet - 30;
        p.lF = 1.3;
        p.kF = 2.6;
        p.lB = 0.9;
        p.kB = 2.4;
        p.lean = 0.45;
        p.nod = 0.4;
        p.aF = 0.2;
        p.eF = 0.2;
        p.aB = 0.1;
        p.eB = 0.1;
        out.push_back(HeroPicture(144, 118, p, {.pained = true}));
        Pose q = HeroStand(cx, feet);
        q.lean = -0.2;
        q.aF = -2.2;
        q.aB = -1.6;
        q.lF = 0.5;
        q.kF = 0.6;
        q.nod = -0.4;
        q.hx = 100;
        // The hip's x equals the pivot's, so he turns about the ground below him; the negative
        // angle tips him backwards, to the left.
        out.push_back(HeroPicture(144, 118, q, {.pained = true}, -0.8, {100, feet}));
        Pose r = HeroStand(cx, feet);
        r.aF = -2.8;
        r.eF = 0.3;
        r.aB = -0.4;
        r.lF = 0.1;
        r.lB = -0.1;
        r.nod = 0.2;
        r.hx = 116;
        // Almost a quarter turn backwards lays him down. The hip starts 36 pixels above the pivot
        // and ends about 36 to its left and 2 above it, so the body lies near the feet line.
        // hatOff leaves the hat to be drawn separately.
        Image img = HeroPicture(144, 118, r, {.pained = true, .hatOff = true}, -M_PI / 2 + 0.05,
                                {116, feet - 5});
        // The hat lies beside him.
        cairo_t* cr = img.cr();
        HeroHat(cr, {64, feet - 16}, 0.5, kHeroBody.headR);
        out.push_back(std::move(img));
    }
    return out;
}

// Cord pictures: the lash leaves the hand at the left edge and cracks to the right.
Image Cord(int frame, bool strong) {
    // Frame 1 is the half-thrown lash, 70 pixels long and strongly waved; otherwise the cord is
    // 118 long and nearly straight. Starting at x = 2, it ends at 72 or 120, inside the width of
    // 124.
    Image img(124, 50);
    cairo_t* cr = img.cr();
    const double len = frame == 1 ? 70 : 118;
    const double amp = frame == 1 ? 11 : 4;
    auto path = [&] {
        cairo_new_path(cr);
        for (int i = 0; i <= 60; ++i) {
            double t = i / 60.0;
            double x = 2 + t * len;
            // The wave is multiplied by t, so the cord stays fixed at (2, 28) in the hand and
            // swings more towards the tip. In frame 1 the end also rises 10 pixels.
            double y = 28 - std::sin(t * M_PI * (frame == 1 ? 2.0 : 1.2)) * amp * t - (frame == 1 ? t * 10 : 0);
            if (i == 0) cairo_move_to(cr, x, y);
            else cairo_line_to(cr, x, y);
        }
    };
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    if (strong) {
        // Each stroke clears the path, so it is rebuilt before each pass. The passes run from
        // widest to narrowest, 12, 5.5 and 3, so the halo and the ink show around the cord.
        path();
        cairo_set_line_width(cr, 12);
        SetColor(cr, pal::kViolet, 0.45);
        cairo_stroke(cr);
    }
    path();
    cairo_set_line_width(cr, 5.5);
    SetColor(cr, pal::kInk);
    cairo_stroke(cr);
    path();
    cairo_set_line_width(cr, 3);
    SetColor(cr, strong ? 0xe6d2ff : 0xb07a48);
    cairo_stroke(cr);
    // This is the formula of `path` at t = 1, giving y = 18 in frame 1 and about 30.4 in frame 2.
    // Change both together or the glow leaves the tip.
    double tipX = 2 + len, tipY = frame == 1 ? 28 - 10 : 28 - std::sin(1.2 * M_PI) * amp;
    if (frame == 2 || strong) {
        std::uint32_t c = strong ? 0xfff6a0 : pal::kBone;
        Glow(cr, tipX, tipY, strong ? 18 : 9, strong ? pal::kViolet : pal::kMoon, 0.8);
        for (int k = 0; k < 6; ++k) {
            double a = k * M_PI / 3 + (frame == 2 ? 0.3 : 0);
            Limb(cr, tipX + std::cos(a) * 3, tipY + std::sin(a) * 3, tipX + std::cos(a) * 7,
                 tipY + std::sin(a) * 7, 1.5, c);
        }
    }
    if (strong) {  // crackling sparks along the cord
        // The seed depends just on the frame, 17 or 34, so each run draws the same sparks while
        // the two frames differ. x stays between 15 and len - 5.
        Rng rng(frame * 17);
        for (int k = 0; k < 5; ++k) {
            double x = 15 + rng.Unit() * (len - 20), y = 20 + rng.Unit() * 14;
            Limb(cr, x, y, x + 4, y - 5, 1.5, 0xfff6a0);
            Limb(cr, x + 4, y - 5, x + 7, y + 1, 1.5, 0xfff6a0);
        }
    }
    return img;
}

Image Missile() {
    Image img(53, 17);
    Stake(img.cr(), 26.5, 8.5, 50, 9);
    return img;
}

// ---- Zombie -----------------------------------------------------------------

const Body kZombieBody{23, 25, 20, 20, 33, 10};
constexpr std::uint32_t kRot = 0x86a36e, kRotDark = 0x5e7a4e, kRag = 0x4f5f86, kRagDark = 0x38436a,
                        kPants = 0x4a3d34;

// Layers from back to front like the hero, but with the near arm and claws after the head, so a
// raised or reaching arm passes in front of the face. The pose alone sets the stance; `mouthOpen`
// picks the jaw.
void DrawZombie(cairo_t* cr, const Pose& p, bool mouthOpen) {
    Joints j = Solve(kZombieBody, p);
    P side{std::cos(p.lean), std::sin(p.lean)};
    Seg(cr, j.hip, j.knB, 10, Darken(kPants, 0.3));
    Seg(cr, j.knB, j.ftB, 8, kRotDark);
    Blob(cr, j.ftB + P{3, 0}, 6.5, 3.5, 0x2e2a28);
    Seg(cr, j.shB, j.elB, 7, kRotDark);
    Seg(cr, j.elB, j.haB, 6, kRotDark);
    Blob(cr, j.haB, 4, 3.5, kRotDark);
    // Torn shirt.
    Poly(cr, {j.neck + side * 9, j.neck + side * -9, j.hip + side * -11 + P{0, 6},
              j.hip + side * -5 + P{0, 2}, j.hip + side * -1 + P{0, 9}, j.hip + side * 4 + P{0, 3},
              j.hip + side * 11 + P{0, 7}},
         kRag);
    Limb(cr, (j.neck + side * 2).x, (j.neck + side * 2).y + 6, (j.hip + side * 3).x,
         (j.hip + side * 3).y - 8, 2, kRagDark);
    Seg(cr, j.hip, j.knF, 10, kPants);
    Seg(cr, j.knF, j.ftF, 8, kRot);
    Blob(cr, j.ftF + P{3, 0}, 7, 3.8, 0x2e2a28);
    // Head: sunken eyes, ragged hair, open jaw.
    Blob(cr, j.head, kZombieBody.headR, kZombieBody.headR * 1.12, kRot, j.headAngle);
    Rotated(cr, j.head, j.headAngle, [&] {
        P h = j.head;
        Ellipse(cr, h.x + 4.5, h.y - 2, 2.8, 2.8);
        SetColor(cr, 0x1a1a10);
        cairo_fill(cr);
        Ellipse(cr, h.x + 4.8, h.y - 2, 1.1, 1.1);
        SetColor(cr, 0xe8ff60);
        cairo_fill(cr);
        if (mouthOpen) {
            Ellipse(cr, h.x + 5, h.y + 6, 3.5, 3);
            SetColor(cr, 0x3a0a0a);
            cairo_fill(cr);
        } else {
            Limb(cr, h.x + 2, h.y + 6, h.x + 8, h.y + 5, 1.5, pal::kInk);
        }
        for (int k = -3; k <= 2; ++k)
            Limb(cr, h.x + k * 3, h.y - 10, h.x + k * 3 - 2, h.y - 14, 2, 0x2a2a20);
    });
    Seg(cr, j.shF, j.elF, 7.5, kRot);
    Seg(cr, j.elF, j.haF, 6.5, kRot);
    Blob(cr, j.haF, 4.5, 4, kRot);
    // The claws follow the forearm, from 3 to 8 pixels past the hand, and spread along y from 2.5
    // to 3 pixels apart. In the base pose the forearm is at 1.35 + 0.15 = 1.5, almost level, so
    // they fan out one above another.
    P d = Dir(p.aF + p.eF);
    for (int k = -1; k <= 1; ++k)  // claws
        Limb(cr, j.haF.x + d.x * 3, j.haF.y + d.y * 3 + k * 2.5, j.haF.x + d.x * 8,
             j.haF.y + d.y * 8 + k * 3, 1.5, 0xd8e0a0);
}

// Yields nine pictures: four of walking, two of attack, three of death. Each starts from the
// hunched `base` pose, with the hip 47 pixels above the feet for a leg of 48, and overrides the
// angles it needs.
Images ZombieRight() {
    Images out;
    auto base = [](double cx, double feet) {
        Pose p;
        p.hx = cx;
        p.hy = feet - 47;
        p.lean = 0.3;
        p.nod = 0.25;
        p.aF = 1.35;
        p.eF = 0.15;
        p.aB = 1.1;
        p.eB = 0.3;
        return p;
    };
    // Move 1-4: a dragging shamble.
    const double lF[] = {0.35, 0.1, -0.3, 0.05}, kF[] = {0.05, 0.5, 0.2, 0.1};
    const double lB[] = {-0.3, 0.05, 0.35, 0.1}, kB[] = {0.2, 0.1, 0.05, 0.5};
    for (int i = 0; i < 4; ++i) {
        Image img(92, 126);
        Pose p = base(46, 63 + 45);
        p.lF = lF[i];
        p.kF = kF[i];
        p.lB = lB[i];
        p.kB = kB[i];
        // Hip, arms and head shift slightly from frame to frame for a lurching gait: in odd frames
        // the near arm lifts while the far one drops, and in the third the head sinks further.
        p.hy += (i % 2) ? -1.5 : 0;
        p.aF += (i % 2 ? 0.12 : -0.08);
        p.aB += (i % 2 ? -0.1 : 0.1);
        p.nod += (i == 2 ? 0.15 : 0);
        DrawZombie(img.cr(), p, i == 1);
        out.push_back(std::move(img));
    }
    // Attack: arms raised high, then the swipe down and forward.
    {
        Image a(140, 132);
        Pose p = base(70, 66 + 45);
        p.lean = -0.05;
        // 2.35 is above shoulder height, and the elbow brings the forearm to 2.8, close to
        // straight up at 3.14.
        p.aF = 2.35;
        p.eF = 0.45;
        p.aB = 2.2;
        p.eB = 0.4;
        p.lF = 0.3;
        p.lB = -0.25;
        DrawZombie(a.cr(), p, true);
        out.push_back(std::move(a));
        Image b(140, 132);
        // The swipe reuses the raised pose, so whatever isn't set again, such as the hip position,
        // carries over.
        p.lean = 0.5;
        p.nod = 0.1;
        p.aF = 1.2;
        p.eF = -0.2;
        p.aB = 1.0;
        p.eB = -0.1;
        p.lF = 0.55;
        p.kF = 0.35;
        p.lB = -0.4;
        DrawZombie(b.cr(), p, true);
        out.push_back(std::move(b));
    }
    // Death: reeling, collapsing, lying.
    {
        const double cx = 61, feet = 65 + 45;
        Image a(122, 130);
        Pose p = base(cx, feet);
        p.lean = -0.4;
        p.nod = -0.4;
        p.aF = -0.6;
        p.aB = -1.2;
        p.lF = 0.3;
        p.lB = -0.1;
        DrawZombie(a.cr(), p, true);
        out.push_back(std::move(a));
        Image b(122, 130);
        Pose q = base(cx, feet);
        q.hy = feet - 28;
        q.lF = 1.4;
        q.kF = 2.6;
        q.lB = 1.0;
        q.kB = 2.5;
        q.lean = 0.8;
        q.aF = 0.3;
        q.aB = 0.2;
        DrawZombie(b.cr(), q, true);
        out.push_back(std::move(b));
        Image c(122, 130);
        Pose r = base(cx, feet);
        r.lean = 0;
        r.nod = 0.3;
        r.aF = 0.3;
        r.aB = -0.3;
        r.lF = 0.1;
        r.lB = -0.1;
        r.hx = 14;
        // A positive quarter turn drops him forwards, to the right, unlike the hero, who falls
        // backwards. The hip, 43 pixels above the pivot, lands about 43 to its right at x = 57,
        // which is why he starts at x = 14: the body then fits the width of 122.
        Rotated(c.cr(), {14, feet - 4}, M_PI / 2 - 0.03, [&] { DrawZombie(c.cr(), r, false); });
        out.push_back(std::move(c));
    }
    return out;
}

// ---- Skeleton ---------------------------------------------------------------

const Body kSkelBody{24, 25, 20, 19, 32, 10};

// The knobs are drawn over the shaft ends with radius 0.75 w, so a 4 pixel bone has ends 6 across.
// Bones that meet at a joint each draw a knob there.
void Bone(cairo_t* cr, P a, P b, double w) {
    Seg(cr, a, b, w, pal::kBone);
    Blob(cr, a, w * 0.75, w * 0.75, pal::kBone);
    Blob(cr, b, w * 0.75, w * 0.75, pal::kBone);
}

// `angle` is absolute, measured like Dir from straight down, and not relative to the arm; a new
// arm pose therefore needs a matching sword angle. The blade reaches 36 pixels from the hand and
// the grip 5 behind it.
void Sword(cairo_t* cr, P hand, double angle) {
    P d = Dir(angle);
    P tip = hand + d * 36;
    Seg(cr, hand + d * 4, tip, 4, 0x9aa2b4);
    // A quarter turn of the blade direction, so the guard always crosses the blade at a right
    // angle.
    P guard{d.y, -d.x};
    Seg(cr, hand + d * 4 + guard * 7, hand + d * 4 + guard * -7, 3, 0x6b4a20);
    Seg(cr, hand + d * -5, hand + d * 3, 3.5, 0x4a3018);
}

void DrawSkeleton(cairo_t* cr, const Pose& p, double swordAngle, bool withSword) {
    Joints j = Solve(kSkelBody, p);
    P up{std::sin(p.lean), -std::cos(p.lean)};
    P side{std::cos(p.lean), std::sin(p.lean)};
    Bone(cr, j.hip, j.knB, 4);
    Bone(cr, j.knB, j.ftB, 3.5);
    Blob(cr, j.ftB + P{4, 0}, 6, 2.5, Darken(pal::kBone, 0.2));
    Bone(cr, j.shB, j.elB, 3.5);
    Bone(cr, j.elB, j.haB, 3);
    // Spine, ribs and pelvis.
    Seg(cr, j.hip, j.neck, 3.5, pal::kBone);
    for (int k = 0; k < 4; ++k) {
        // Four ribs, starting 7 pixels below the neck and 5.5 apart, narrowing from a half width
        // of 11 to 6.5.
        P c = j.neck + up * (-7 - k * 5.5);
        double w = 11 - k * 1.5;
        cairo_save(cr);
        cairo_translate(cr, c.x, c.y);
        cairo_rotate(cr, p.lean);
        // Flattens the arc while the path is built; the restore comes before the strokes, so the
        // line thickness isn't squashed with it.
        cairo_scale(cr, 1, 0.45);
        cairo_new_path(cr);
        cairo_arc(cr, 0, 0, w, 0.15 * M_PI, 0.85 * M_PI + 2 * M_PI * 0);
        cairo_restore(cr);
        cairo_set_line_width(cr, 4.5);
        SetColor(cr, pal::kInk);
        cairo_stroke_preserve(cr);
        cairo_set_line_width(cr, 2.2);
        SetColor(cr, pal::kBone);
        cairo_stroke(cr);
        (void)side;
    }
    Blob(cr, j.hip, 9, 5, pal::kBone, p.lean);
    Bone(cr, j.hip, j.knF, 4.5);
    Bone(cr, j.knF, j.ftF, 4);
    Blob(cr, j.ftF + P{4, 0}, 6.5, 2.8, pal::kBone);
    // Skull.
    Blob(cr, j.head, kSkelBody.headR, kSkelBody.headR, pal::kBone, j.headAngle);
    Rotated(cr, j.head, j.headAngle, [&] {
        P h = j.head;
        Blob(cr, {h.x + 3, h.y + 8}, 6, 4, pal::kBone);
        // Both sockets go into one path and one fill. Ellipse opens a new sub-path, so no line
        // joins them.
        Ellipse(cr, h.x + 4, h.y - 1, 3.2, 3.6);
        Ellipse(cr, h.x - 3, h.y - 1, 2.6, 3.4);
        SetColor(cr, 0x120808);
        cairo_fill(cr);
        Ellipse(cr, h.x + 4, h.y - 1, 1.1, 1.1);
        SetColor(cr, 0xff5040);
        cairo_fill(cr);
        for (int k = 0; k < 4; ++k) Limb(cr, h.x + k * 2.5, h.y + 6, h.x + k * 2.5, h.y + 10, 1, pal::kInk);
    });
    Bone(cr, j.shF, j.elF, 4);
    Bone(cr, j.elF, j.haF, 3.5);
    if (withSword) Sword(cr, j.haF, swordAngle);
}

// Yields ten pictures: four of walking, two of attack, four of death. As with the zombie, the walk
// arrays give the far leg the near leg's values two frames later.
Images SkeletonRight() {
    Images out;
    auto base = [](double cx, double feet) {
        Pose p;
        p.hx = cx;
        p.hy = feet - 48;
        p.lean = 0.08;
        p.nod = 0.1;
        p.aF = 0.6;
        p.eF = -0.9;
        p.aB = -0.2;
        p.eB = 0.3;
        return p;
    };
    const double lF[] = {0.4, 0.1, -0.35, 0.1}, kF[] = {0.05, 0.5, 0.15, 0.1};
    const double lB[] = {-0.35, 0.1, 0.4, 0.1}, kB[] = {0.15, 0.1, 0.05, 0.5};
    for (int i = 0; i < 4; ++i) {
        Image img(84, 146);
        Pose p = base(38, 73 + 45);
        p.lF = lF[i];
        p.kF = kF[i];
        p.lB = lB[i];
        p.kB = kB[i];
        p.hy += (i % 2) ? -2 : 0;
        p.aB = -lB[i] * 0.7;
        // At 2.4 the blade points up and forwards; the extra 0.1 in odd frames makes it sway with
        // the step.
        DrawSkeleton(img.cr(), p, 2.4 + 0.1 * (i % 2), true);
        out.push_back(std::move(img));
    }
    {   // Attack: sword raised overhead, then the cut forward.
        Image a(160, 130);
        Pose p = base(64, 65 + 45);
        p.lean = -0.1;
        p.aF = 2.5;
        p.eF = 0.5;
        p.lF = 0.35;
        p.lB = -0.3;
        // Past 3.14, so the raised blade tilts back over the head. The cut below uses 1.62, which
        // is just about level.
        DrawSkeleton(a.cr(), p, 3.6, true);
        out.push_back(std::move(a));
        Image b(160, 130);
        p.lean = 0.35;
        p.aF = 1.5;
        p.eF = 0.1;
        p.lF = 0.55;
        p.kF = 0.3;
        p.lB = -0.45;
        DrawSkeleton(b.cr(), p, 1.62, true);
        out.push_back(std::move(b));
    }
    {   // Death: the bones give way and fall into a heap.
        const double cx = 67, feet = 65 + 45;
        Image a(134, 130);
        Pose p = base(cx, feet);
        p.lean = -0.3;
        p.nod = -0.5;
        p.aF = -0.8;
        p.aB = -1.6;
        DrawSkeleton(a.cr(), p, -0.6, true);
        out.push_back(std::move(a));
        Image b(134, 130);
        Pose q = base(cx, feet);
        q.hy = feet - 32;
        q.lF = 1.4;
        q.kF = 2.7;
        q.lB = 1.1;
        q.kB = 2.6;
        q.lean = 0.6;
        q.aF = 0.2;
        q.aB = 0.1;
        DrawSkeleton(b.cr(), q, 0.4, false);
        // The figure was drawn without its sword so that it can lie here, level and 2 pixels above
        // the feet line, reaching from x = 87 to 123.
        Sword(b.cr(), {cx + 20, feet - 2}, 1.57);
        out.push_back(std::move(b));
        // Scattering bones, then the heap with the skull on top.
        for (int stage = 0; stage < 2; ++stage) {
            Image c(134, 130);
            cairo_t* cr = c.cr();
            // Fixed seeds make both heaps the same on each run. Each bone takes four numbers in
            // the order x, y, angle, length, so adding or reordering a draw rearranges all bones
            // that follow.
            Rng rng(stage ? 91 : 55);
            Sword(cr, {cx - 40, feet - 3}, 1.57);
            int n = stage ? 9 : 7;
            for (int k = 0; k < n; ++k) {
                double x = cx + rng.Range(-36, 36), y = feet - rng.Unit() * (stage ? 10 : 30);
                double a = rng.Range(-1.2, 1.2), l = 10 + rng.Unit() * 12;
                // `l` is half the length, because the bone extends both ways from (x, y); bones
                // measure 20 to 44 pixels. In the second stage they stay within 10 pixels of the
                // feet line instead of 30.
                Bone(cr, {x - std::cos(a) * l, y - std::sin(a) * l}, {x + std::cos(a) * l, y + std::sin(a) * l}, 3.5);
            }
            P skull{cx + (stage ? 6 : 18), feet - (stage ? 16 : 40)};
            Blob(cr, skull, kSkelBody.headR, kSkelBody.headR, pal::kBone);
            Ellipse(cr, skull.x + 3, skull.y, 3, 3.4);
            Ellipse(cr, skull.x - 4, skull.y, 2.6, 3.2);
            SetColor(cr, 0x120808);
            cairo_fill(cr);
            out.push_back(std::move(c));
        }
    }
    return out;
}

// ---- Witch ------------------------------------------------------------------

const Body kWitchBody{18, 18, 18, 17, 30, 9};
constexpr std::uint32_t kRobe = 0x5a2f86, kRobeDark = 0x3b1d5c, kWitchSkin = 0xa9d18a;

void Broom(cairo_t* cr, P seat, double angle, double len) {
    Rotated(cr, seat, angle, [&] {
        // The seat splits the stick 55 to 45: at length 120 it runs 66 pixels back and 54 ahead.
        // The bristles add a fixed 30 pixels behind, whatever the length.
        Seg(cr, {seat.x - len * 0.55, seat.y}, {seat.x + len * 0.45, seat.y}, 4.5, pal::kWoodLight);
        // Bristles at the back.
        double bx = seat.x - len * 0.55;
        Poly(cr, {{bx + 4, seat.y - 4}, {bx - 26, seat.y - 13}, {bx - 30, seat.y},
                  {bx - 26, seat.y + 13}, {bx + 4, seat.y + 4}},
             0xc9a04a);
        for (int k = -2; k <= 2; ++k)
            Limb(cr, bx, seat.y + k * 2, bx - 26, seat.y + k * 5, 1, 0x7a5a20);
        Seg(cr, {bx + 2, seat.y - 5}, {bx + 2, seat.y + 5}, 2.5, pal::kBlood);
    });
}

void WitchHat(cairo_t* cr, P head, double angle, double r) {
    Rotated(cr, head, angle, [&] {
        Blob(cr, {head.x, head.y - r * 0.7}, r * 1.9, r * 0.35, kRobeDark);
        // The peak lies 1.6 radii behind the head centre and 3.8 above it, so the cone bends
        // backwards. A radius of 9 makes it 34 pixels high, which the picture has to leave room
        // for.
        Poly(cr, {{head.x - r * 0.9, head.y - r * 0.75}, {head.x - r * 1.6, head.y - r * 3.8},
                  {head.x + r * 0.9, head.y - r * 0.75}},
             kRobeDark);
        cairo_rectangle(cr, head.x - r * 0.9, head.y - r * 1.15, r * 1.8, r * 0.35);
        SetColor(cr, pal::kGhost);
        cairo_fill(cr);
    });
}

struct WitchLook {
    bool cackle = false;
    bool dead = false;
};

// Draws rider and broom as one unit turned by `tilt` about the seat. From `arms` just the lean,
// nod and arm angles count, since hip and legs are overwritten with a riding pose; `broom` is the
// stick length.
void DrawWitch(cairo_t* cr, P seat, double tilt, const Pose& arms, const WitchLook& look,
               double broom = 120) {
    Rotated(cr, seat, tilt, [&] {
        Pose p = arms;
        p.hx = seat.x;
        p.hy = seat.y - 4;
        // Thigh nearly level and shin at 1.45 - 1.6 = -0.15, so the lower leg hangs almost
        // straight down.
        p.lF = 1.45;
        p.kF = 1.6;
        p.lB = 1.25;
        p.kB = 1.5;
        Joints j = Solve(kWitchBody, p);
        P side{std::cos(p.lean), std::sin(p.lean)};
        // Cape streaming behind.
        Poly(cr, {j.neck + side * -3, j.neck + P{-40, 10}, j.hip + P{-52, 4}, j.hip + P{-30, 14},
                  j.hip + side * -6},
             kRobeDark);
        Seg(cr, j.shB, j.elB, 6, kRobeDark);
        Seg(cr, j.elB, j.haB, 5, kRobeDark);
        // The angle is 0 because the surrounding turn already tilts the broom. It is drawn after
        // the cape and the far arm but before the legs and robe, so she appears to sit across it.
        Broom(cr, seat, 0, broom);
        Seg(cr, j.hip, j.knB, 8, kRobeDark);
        Seg(cr, j.knB, j.ftB, 5, 0x222222);
        // Robe body.
        Poly(cr, {j.neck + side * 8, j.neck + side * -8, j.hip + side * -12 + P{0, 8},
                  j.hip + side * 14 + P{0, 8}},
             kRobe);
        Seg(cr, j.hip, j.knF, 9, kRobe);
        Seg(cr, j.knF, j.ftF, 5.5, 0x222222);
        Poly(cr, {j.ftF + P{-3, -3}, j.ftF + P{10, -2}, j.ftF + P{13, -6}, j.ftF + P{8, 3},
                  j.ftF + P{-3, 3}},
             0x1a1a1a, 1.2);
        // Head: green face, long nose, wild hair.
        P h = j.head;
        // The hair comes before the face, which then covers the roots.
        for (int k = 0; k < 5; ++k)
            Limb(cr, h.x - 4, h.y - 2 + k * 2, h.x - 16 - k * 2, h.y + 6 + k * 4, 2.5, 0x2a2a2a);
        Blob(cr, h, kWitchBody.headR, kWitchBody.headR * 1.1, kWitchSkin, j.headAngle);
        Rotated(cr, h, j.headAngle, [&] {
            Poly(cr, {{h.x + 7, h.y - 2}, {h.x + 16, h.y + 4}, {h.x + 7, h.y + 3}}, kWitchSkin, 1.2);
            if (look.dead) {
                Limb(cr, h.x + 2, h.y - 5, h.x + 6, h.y - 1, 1.5, pal::kInk);
                Limb(cr, h.x + 6, h.y - 5, h.x + 2, h.y - 1, 1.5, pal::kInk);
            } else {
                Ellipse(cr, h.x + 4, h.y - 3, 1.8, 1.8);
                SetColor(cr, 0xffe040);
                cairo_fill(cr);
            }
            if (look.cackle) {
                Ellipse(cr, h.x + 5, h.y + 6, 3, 2.5);
                SetColor(cr, 0x300818);
                cairo_fill(cr);
            }
        });
        WitchHat(cr, h, j.headAngle - 0.1, kWitchBody.headR);
        Seg(cr, j.shF, j.elF, 6.5, kRobe);
        Seg(cr, j.elF, j.haF, 5.5, kRobe);
        Blob(cr, j.haF, 3.5, 3.5, kWitchSkin);
    });
}

// Yields six pictures: one of flight, two of attack, three of death. `arms` is the relaxed pose;
// each later scene copies it before changing angles, so the original stays as it is.
Images WitchRight() {
    Images out;
    Pose arms;
    arms.lean = 0.2;
    arms.nod = 0.05;
    arms.aF = 0.9;
    arms.eF = 0.6;
    arms.aB = 0.6;
    arms.eB = 0.7;
    {   // Flying.
        Image img(170, 140);
        DrawWitch(img.cr(), {92, 90}, -0.05, arms, {});
        out.push_back(std::move(img));
    }
    {   // Attack: a spell gathers in her hand, then flies at the hero.
        Image a(254, 150);
        Pose p = arms;
        p.aF = 2.6;
        p.eF = 0.3;
        p.lean = -0.05;
        p.nod = -0.1;
        DrawWitch(a.cr(), {127, 96}, -0.1, p, {.cackle = true});
        // The spell is placed by hand and doesn't follow the pose. With these angles and the tilt,
        // her near hand ends close to (133, 32), so the glow floats 10 pixels above it; move both
        // together.
        Glow(a.cr(), 132, 22, 22, pal::kViolet, 0.9);
        Glow(a.cr(), 132, 22, 8, 0xf0e0ff, 1.0);
        out.push_back(std::move(a));
        Image b(254, 150);
        p.aF = 1.6;
        p.eF = 0.0;
        p.lean = 0.35;
        p.nod = 0.1;
        DrawWitch(b.cr(), {112, 96}, 0.05, p, {.cackle = true});
        cairo_t* cr = b.cr();
        Glow(cr, 222, 66, 30, pal::kViolet, 0.95);
        Glow(cr, 222, 66, 11, 0xf8f0ff, 1.0);
        for (int k = 0; k < 4; ++k) {
            double y = 58 + k * 5;
            // The streaks start 5 pixels apart and close up to 1.5 near the ball: the first runs
            // from y = 58 to 66 - 8 * 0.3 = 63.6.
            Limb(cr, 160, y, 205, 66 + (y - 66) * 0.3, 2, pal::kViolet, 0.7);
        }
        out.push_back(std::move(b));
    }
    {   // Death: struck, tumbling, fallen in a heap with the broken broom.
        Image a(142, 140);
        Pose p = arms;
        p.aF = 2.8;
        p.aB = -2.4;
        p.nod = -0.4;
        p.lean = -0.2;
        DrawWitch(a.cr(), {80, 80}, -0.35, p, {.dead = true}, 80);
        out.push_back(std::move(a));
        Image b(142, 140);
        // The struck pose is used again, now turned 2.4 radians, so she falls almost upside down.
        DrawWitch(b.cr(), {72, 70}, 2.4, p, {.dead = true}, 80);
        out.push_back(std::move(b));
        Image c(142, 140);
        cairo_t* cr = c.cr();
        // The last picture doesn't use DrawWitch: two short brooms stand for the broken one, and
        // robe, head and hat are laid over them as separate pieces at fixed positions.
        Broom(cr, {56, 118}, 0.25, 50);
        Broom(cr, {104, 122}, -0.2, 40);
        Poly(cr, {{28, 132}, {50, 104}, {92, 100}, {118, 132}}, kRobe);
        Blob(cr, {98, 116}, kWitchBody.headR, kWitchBody.headR, kWitchSkin);
        Limb(cr, 95, 113, 99, 117, 1.5, pal::kInk);
        Limb(cr, 99, 113, 95, 117, 1.5, pal::kInk);
        WitchHat(cr, {52, 118}, -1.2, kWitchBody.headR);
        Glow(cr, 70, 100, 26, pal::kViolet, 0.35);
        out.push_back(std::move(c));
    }
    return out;
}

}  // namespace

// Fixes the order of the hero's pictures, with the right-facing ones first. In the cord entries
// the left version follows 3 places after the right one, but 2 places after for the strong cord,
// so code that picks by index must treat the two groups differently.
Images HeroPack() {
    Images right = HeroRight();  // 13 pictures: entries 0-12, mirrored to 13-25
    Images out;
    AddFacings(out, right, false);
    Image cord1 = Cord(1, false), cord2 = Cord(2, false), missile = Missile();
    Image strong1 = Cord(1, true), strong2 = Cord(2, true);
    // The mirrors have to be taken before the originals are moved into `out`, since a moved Image
    // has no surface left to copy.
    Image cord1l = cord1.Mirrored(), cord2l = cord2.Mirrored(), missilel = missile.Mirrored();
    Image strong1l = strong1.Mirrored(), strong2l = strong2.Mirrored();
    out.push_back(std::move(cord1));     // 26
    out.push_back(std::move(cord2));     // 27
    out.push_back(std::move(missile));   // 28
    out.push_back(std::move(cord1l));    // 29
    out.push_back(std::move(cord2l));    // 30
    out.push_back(std::move(missilel));  // 31
    out.push_back(std::move(strong1));   // 32
    out.push_back(std::move(strong2));   // 33
    out.push_back(std::move(strong1l));  // 34
    out.push_back(std::move(strong2l));  // 35
    return out;
}

// Unlike the hero's pack, this one puts the left-facing pictures first: 0-8 face left and 9-17
// face right, each in the order walk, attack, death.
Images ZombiePack() {
    Images right = ZombieRight();
    Images out;
    AddFacings(out, right, true);
    return out;
}

// Left first as well: six pictures per side, so 0-5 face left and 6-11 face right.
Images WitchPack() {
    Images right = WitchRight();
    Images out;
    AddFacings(out, right, true);
    return out;
}

// Ten pictures per side: 0-9 face left and 10-19 face right. The two heap pictures close each
// half.
Images SkeletPack() {
    Images right = SkeletonRight();
    Images out;
    AddFacings(out, right, true);
    return out;
}

}  // namespace assets
