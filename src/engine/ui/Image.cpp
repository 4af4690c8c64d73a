/*
 * Turns a sprite and the fill settings into quads, and maps screen points back to sprite pixels
 * for alpha hit tests. Setters mark the mesh dirty only when a value really changes; the next
 * rebuild enters OnPopulateMesh, which picks one generator by type. The generators share the
 * pixel-adjusted rectangle, and the border scaling is also used by the hit test, so a change to
 * how a type is laid out has to be made in both places. A sprite read from serialized data is held
 * as a name until it is first asked for.
 */
#include "engine/ui/Image.h"

#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/core/Serializer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/detail/Change.h"
#include "engine/ui/detail/FieldChecks.h"

namespace kestrel {

namespace {

using Quad = std::array<Vector2, 4>;

// Corner i of `xy` takes corner i of `uv`. The two triangles share the diagonal from corner 0 to
// corner 2, so a quad whose corners 2 and 3 coincide still draws correctly as one triangle; the
// radial pieces depend on this.
void AddQuad(VertexHelper& vh, const Quad& xy, Color32 color, const Quad& uv) {
    int start = vh.currentVertCount();
    for (int i = 0; i < 4; ++i)
        vh.AddVert({xy[i].x, xy[i].y, 0}, color, uv[i]);
    vh.AddTriangle(start, start + 1, start + 2);
    vh.AddTriangle(start + 2, start + 3, start);
}

// Corners bottom-left, top-left, top-right, bottom-right.
void AddQuad(VertexHelper& vh, Vector2 posMin, Vector2 posMax, Color32 color, Vector2 uvMin, Vector2 uvMax) {
    AddQuad(vh, {posMin, Vector2(posMin.x, posMax.y), posMax, Vector2(posMax.x, posMin.y)}, color,
            {uvMin, Vector2(uvMin.x, uvMax.y), uvMax, Vector2(uvMax.x, uvMin.y)});
}

float Lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

// Adds the part of the box swept by `amount` (0..1) of a quarter turn around the box corner
// `center` (0 bottom-left, 1 top-left, 2 top-right, 3 bottom-right), starting from the edge that a
// sweep in the given screen direction starts from.
void AddRadialPiece(VertexHelper& vh, Vector2 xyMin, Vector2 xyMax, Vector2 uvMin, Vector2 uvMax, int center,
                    float amount, bool clockwise, Color32 color) {
    // Slivers are dropped and nearly full pieces become the plain box, which keeps rounding errors
    // in the sweep from leaving hairline gaps or degenerate triangles.
    if (amount < 0.001f) return;
    if (amount >= 0.999f) {
        AddQuad(vh, xyMin, xyMax, color, uvMin, uvMax);
        return;
    }
    // Work in a frame with the centre at the origin and the box in the first quadrant; mirroring
    // an axis reverses the turning direction.
    bool mirrorX = center == 2 || center == 3;
    bool mirrorY = center == 1 || center == 2;
    // One mirrored axis flips the turning direction, two cancel out: corner 1 mirrors only y and
    // reverses it, corner 2 mirrors both and keeps it.
    bool localClockwise = clockwise != (mirrorX != mirrorY);
    // Angles are measured from the x axis of the local frame. A clockwise sweep starts at 90
    // degrees and eats downwards: amount 0.25 covers 67.5 to 90, while counter-clockwise it covers
    // 0 to 22.5.
    float sweep = amount * 90.0f;
    float a0 = localClockwise ? 90.0f - sweep : 0.0f;
    float a1 = localClockwise ? 90.0f : sweep;
    // Gives the point where a ray from the origin leaves the unit box: through the right side up
    // to 45 degrees, through the top beyond. For 67.5 degrees that is about (0.414, 1). 90 degrees
    // is answered directly because the tangent has no finite value there.
    auto edgePoint = [](float degrees) {
        if (degrees >= 90.0f) return Vector2(0, 1);
        float tan = std::tan(degrees * Mathf::Deg2Rad);
        return degrees <= 45.0f ? Vector2(1, tan) : Vector2(1.0f / tan, 1);
    };
    Vector2 p0 = edgePoint(a0), p1 = edgePoint(a1);
    // A sweep across the diagonal needs the far box corner as an extra point. Clockwise 0.75 runs
    // from 22.5 to 90 degrees and gives (0,0), (1,0.414), (1,1), (0,1). Without a crossing, `mid`
    // repeats p1 and the second triangle has no area.
    Vector2 mid = (a0 < 45.0f && a1 > 45.0f) ? Vector2(1, 1) : p1;
    Quad local = {Vector2(0, 0), p0, mid, p1};
    Quad xy, uv;
    // Undoes the mirroring and scales to the real box. Position and uv use the same fractions, so
    // the sprite is cut off by the sweep and not distorted.
    for (int i = 0; i < 4; ++i) {
        float s = mirrorX ? 1.0f - local[i].x : local[i].x;
        float t = mirrorY ? 1.0f - local[i].y : local[i].y;
        xy[i] = {Lerp(xyMin.x, xyMax.x, s), Lerp(xyMin.y, xyMax.y, t)};
        uv[i] = {Lerp(uvMin.x, uvMax.x, s), Lerp(uvMin.y, uvMax.y, t)};
    }
    AddQuad(vh, xy, color, uv);
}

// One quarter-turn part of a radial fill. The fractions apply equally to the drawing box and to
// the uv box, and `center` uses the corner numbering of AddRadialPiece.
struct Piece {
    float fx0, fx1, fy0, fy1;  // part of the drawing box, normalized
    int center;                // corner of the piece at the circle's centre
};

// `count`: how many origins `method` has.
void CheckFillOrigin(int origin, Image::FillMethod method, int count) {
    if (origin < 0 || origin >= count)
        throw std::invalid_argument("Image.fillOrigin: " + std::to_string(origin) +
                                    " is not an origin of fill method " +
                                    std::to_string(static_cast<int>(method)));
}

}  // namespace

// Resolves a pending name on first use, although the method is const. The flag is cleared before
// the lookup, so a name that finds nothing is not looked up again on each call.
std::shared_ptr<Sprite> Image::sprite() const {
    if (spritePending_) {
        spritePending_ = false;
        sprite_ = Sprite::Resolve(spriteName_);
    }
    return sprite_;
}

void Image::SetSprite(std::shared_ptr<Sprite> sprite) {
    // Drops any name still waiting from Serialize; otherwise the next sprite() call would replace
    // the sprite set here.
    spritePending_ = false;
    // The name has to be taken before `sprite` is moved from on the next line.
    spriteName_ = sprite ? sprite->name() : std::string();
    if (detail::Change(sprite_, std::move(sprite))) SetAllDirty();
}

void Image::SetOverrideSprite(std::shared_ptr<Sprite> sprite) {
    if (detail::Change(overrideSprite_, std::move(sprite))) SetAllDirty();
}

void Image::SetType(Type t) {
    detail::CheckEnum("Image.type", t, Type::Simple, Type::Filled);
    if (detail::Change(type_, t)) SetVerticesDirty();
}

void Image::SetPreserveAspect(bool on) {
    if (detail::Change(preserveAspect_, on)) SetVerticesDirty();
}

void Image::SetFillCenter(bool on) {
    if (detail::Change(fillCenter_, on)) SetVerticesDirty();
}

// Horizontal and Vertical have two ends to start from; the radial methods have four corners or
// sides.
int Image::OriginCount(FillMethod m) const {
    return m == FillMethod::Horizontal || m == FillMethod::Vertical ? 2 : 4;
}

void Image::SetFillMethod(FillMethod m) {
    detail::CheckEnum("Image.fillMethod", m, FillMethod::Horizontal, FillMethod::Radial360);
    if (!detail::Change(fillMethod_, m)) return;
    // Keeps the origin valid for the new method: going from Radial360 with origin 3 to Horizontal
    // resets it to 0, while going to Radial90 keeps 3.
    if (fillOrigin_ >= OriginCount(m)) fillOrigin_ = 0;
    SetVerticesDirty();
}

void Image::SetFillAmount(float amount) {
    // Infinities and NaN become 0, so even positive infinity empties the image instead of filling
    // it.
    amount = std::isfinite(amount) ? Mathf::Clamp01(amount) : 0.0f;
    if (detail::Change(fillAmount_, amount)) SetVerticesDirty();
}

void Image::SetFillClockwise(bool on) {
    if (detail::Change(fillClockwise_, on)) SetVerticesDirty();
}

void Image::SetFillOrigin(int origin) {
    // The range depends on the current method, so when both change, the method has to be set
    // first.
    CheckFillOrigin(origin, fillMethod_, OriginCount(fillMethod_));
    if (detail::Change(fillOrigin_, origin)) SetVerticesDirty();
}

void Image::SetPixelsPerUnitMultiplier(float m) {
    detail::CheckPositive("Image.pixelsPerUnitMultiplier", m);
    if (detail::Change(pixelsPerUnitMultiplier_, m)) SetVerticesDirty();
}

// Sprite pixels per canvas unit: a sprite with 200 pixels per unit under a reference of 100 gives
// 2, so it draws at half its pixel size. Either side falls back to 100 when there is no sprite or
// canvas, and a reference of zero or less gives 1.
float Image::pixelsPerUnit() const {
    float spritePpu = 100.0f;
    if (auto s = activeSprite()) spritePpu = s->pixelsPerUnit();
    float reference = 100.0f;
    if (Canvas* c = canvas()) reference = c->referencePixelsPerUnit();
    return reference > 0 ? spritePpu / reference : 1.0f;
}

bool Image::hasBorder() const {
    auto s = activeSprite();
    return s && s->hasBorder();
}

std::shared_ptr<Texture2D> Image::mainTexture() const {
    auto s = activeSprite();
    return s ? s->texture() : nullptr;
}

// Natural width in canvas units: a sprite 64 pixels wide with a multiplied value of 2 prefers 32.
// Without a sprite the image asks for no space.
float Image::preferredWidth() const {
    auto s = activeSprite();
    float ppu = multipliedPixelsPerUnit();
    return s ? s->rect().width / (ppu > 0 ? ppu : 1.0f) : 0.0f;
}

float Image::preferredHeight() const {
    auto s = activeSprite();
    float ppu = multipliedPixelsPerUnit();
    return s ? s->rect().height / (ppu > 0 ? ppu : 1.0f) : 0.0f;
}

void Image::SetNativeSize() {
    auto s = activeSprite();
    RectTransform* rt = rectTransform();
    if (!s || !rt) return;
    float ppu = multipliedPixelsPerUnit();
    Vector2 size = s->rect().size() / (ppu > 0 ? ppu : 1.0f);
    // With both anchors at the same point the parent's size no longer contributes, so the size
    // delta is the size itself.
    rt->SetAnchorMax(rt->anchorMin());
    rt->SetSizeDelta(size);
    SetAllDirty();
}

// Shrinks one side of the rectangle to the sprite's ratio and shares out the freed space by the
// pivot. A square sprite in a 200 x 100 rectangle gets width 100, and with pivot x 0.5 it moves
// right by 50. Empty sizes are returned unchanged, which also avoids dividing by zero.
Rect Image::PreserveAspect(Rect r, Vector2 spriteSize) const {
    if (spriteSize.x <= 0 || spriteSize.y <= 0 || r.width <= 0 || r.height <= 0) return r;
    Vector2 pivot = rectTransform() ? rectTransform()->pivot() : Vector2(0.5f, 0.5f);
    float spriteRatio = spriteSize.x / spriteSize.y;
    float rectRatio = r.width / r.height;
    if (spriteRatio > rectRatio) {
        float old = r.height;
        r.height = r.width / spriteRatio;
        r.y += (old - r.height) * pivot.y;
    } else {
        float old = r.width;
        r.width = r.height * spriteRatio;
        r.x += (old - r.width) * pivot.x;
    }
    return r;
}

// The result is (xMin, yMin, xMax, yMax), the same layout as the uv vectors, so GenerateFilled can
// cut both with the same code.
Vector4 Image::DrawingDimensions(bool preserveAspect) const {
    Rect r = GetPixelAdjustedRect();
    auto s = activeSprite();
    if (preserveAspect && s) r = PreserveAspect(r, s->rect().size());
    return {r.xMin(), r.yMin(), r.xMax(), r.yMax()};
}

// Borders are ordered left, bottom, right, top, so `axis` and `axis + 2` are the two opposite
// sides of one axis.
Vector4 Image::AdjustedBorders(Vector4 border, Rect adjustedRect) const {
    Rect original = rectTransform() ? rectTransform()->rect() : adjustedRect;
    for (int axis = 0; axis < 2; ++axis) {
        float originalSize = axis == 0 ? original.width : original.height;
        float size = axis == 0 ? adjustedRect.width : adjustedRect.height;
        // Pixel snapping may have changed the size a little: the borders follow.
        if (originalSize != 0) {
            float ratio = size / originalSize;
            border[axis] *= ratio;
            border[axis + 2] *= ratio;
        }
        // A rectangle smaller than both borders together shrinks them alike so they do not overlap.
        float combined = border[axis] + border[axis + 2];
        // For example, borders of 30 and 10 in a width of 20 are halved to 15 and 5, which fill it
        // exactly and leave no middle.
        if (size < combined && combined != 0) {
            float ratio = size / combined;
            border[axis] *= ratio;
            border[axis + 2] *= ratio;
        }
    }
    return border;
}

// Without a sprite the uv covers the whole 0..1 range. GenerateSliced also comes here for sprites
// without a border.
void Image::GenerateSimple(VertexHelper& vh, bool preserveAspect) const {
    Vector4 v = DrawingDimensions(preserveAspect);
    auto s = activeSprite();
    Vector4 uv = s ? s->outerUV() : Vector4(0, 0, 1, 1);
    AddQuad(vh, {v.x, v.y}, {v.z, v.w}, ToColor32(color()), {uv.x, uv.y}, {uv.z, uv.w});
}

void Image::GenerateSliced(VertexHelper& vh) const {
    auto s = activeSprite();
    if (!s || !s->hasBorder()) {
        GenerateSimple(vh, false);
        return;
    }
    Vector4 outer = s->outerUV(), inner = s->innerUV();
    Rect r = GetPixelAdjustedRect();
    Vector4 b = AdjustedBorders(s->border() * (1.0f / multipliedPixelsPerUnit()), r);
    // The cut lines of a 3 x 3 grid: a width of 100 with borders of 10 gives 0, 10, 90, 100 from
    // the left edge. The uv cuts come from the sprite and do not scale, so corners keep their look
    // while the middle stretches.
    float xs[4] = {r.xMin(), r.xMin() + b.x, r.xMax() - b.z, r.xMax()};
    float ys[4] = {r.yMin(), r.yMin() + b.y, r.yMax() - b.w, r.yMax()};
    float us[4] = {outer.x, inner.x, inner.z, outer.z};
    float vs[4] = {outer.y, inner.y, inner.w, outer.w};
    Color32 c = ToColor32(color());
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y) {
            // Only the middle cell is optional; the eight border cells are drawn even when a side
            // has no width.
            if (!fillCenter_ && x == 1 && y == 1) continue;
            AddQuad(vh, {xs[x], ys[y]}, {xs[x + 1], ys[y + 1]}, c, {us[x], vs[y]}, {us[x + 1], vs[y + 1]});
        }
}

void Image::GenerateTiled(VertexHelper& vh) const {
    auto s = activeSprite();
    Vector4 outer = s ? s->outerUV() : Vector4(0, 0, 1, 1);
    Vector4 inner = s ? s->innerUV() : Vector4(0, 0, 1, 1);
    Vector4 border = s ? s->border() : Vector4();
    Vector2 spriteSize = s ? s->rect().size() : Vector2(100, 100);
    Rect r = GetPixelAdjustedRect();
    float ppu = multipliedPixelsPerUnit();
    // Only the part between the borders repeats, so the tile size leaves the borders out.
    float tileW = (spriteSize.x - border.x - border.z) / ppu;
    float tileH = (spriteSize.y - border.y - border.w) / ppu;
    Vector4 b = AdjustedBorders(border * (1.0f / ppu), r);
    Vector2 uvMin(inner.x, inner.y), uvMax(inner.z, inner.w);
    // From here on, positions are relative to the rectangle's corner; `o` moves them into local
    // space when quads are added.
    float xMin = b.x, xMax = r.width - b.z, yMin = b.y, yMax = r.height - b.w;
    // A sprite that is all border along an axis has nothing to repeat, so a single tile spans the
    // space between the borders.
    if (tileW <= 0) tileW = xMax - xMin;
    if (tileH <= 0) tileH = yMax - yMin;
    // Keep the mesh bounded: very small tiles grow until the count fits.
    constexpr double kMaxTiles = 16000;
    if (tileW > 0 && tileH > 0) {
        double n = std::ceil((xMax - xMin) / tileW) * std::ceil((yMax - yMin) / tileH);
        if (n > kMaxTiles) {
            // Both sides grow by the square root because the count falls with the tile's area:
            // 64000 tiles give a factor of 4.04. The extra 1 percent offsets part of the rounding
            // up to whole tiles.
            float grow = static_cast<float>(std::sqrt(n / kMaxTiles)) * 1.01f;
            tileW *= grow;
            tileH *= grow;
        }
    }
    Color32 c = ToColor32(color());
    Vector2 o(r.x, r.y);
    // Calls `f` for each tile with its ends and the fraction of the tile that fits: from 0 to 25
    // with tiles of 10 gives fractions 1, 1 and 0.5. The small tolerance prevents a last,
    // invisible sliver when rounding leaves `p` just short of the end.
    auto steps = [](float from, float to, float tile, auto&& f) {
        if (tile <= 0 || to <= from) return;
        for (float p = from; p < to - 1e-4f; p += tile) {
            float p2 = std::min(p + tile, to);
            f(p, p2, (p2 - p) / tile);
        }
    };
    if (fillCenter_)
        steps(yMin, yMax, tileH, [&](float y, float y2, float fy) {
            steps(xMin, xMax, tileW, [&](float x, float x2, float fx) {
                // A tile cut off at the right or top also shows only that fraction of the texture,
                // so it is cropped and not squeezed.
                Vector2 clipped(uvMin.x + (uvMax.x - uvMin.x) * fx, uvMin.y + (uvMax.y - uvMin.y) * fy);
                AddQuad(vh, o + Vector2(x, y), o + Vector2(x2, y2), c, uvMin, clipped);
            });
        });
    if (s && s->hasBorder()) {
        // The left and right edges repeat upwards but stretch across their own width. The loop
        // after this does the same for the bottom and top edges with the axes swapped.
        steps(yMin, yMax, tileH, [&](float y, float y2, float fy) {
            float v2 = uvMin.y + (uvMax.y - uvMin.y) * fy;
            if (xMin > 0)
                AddQuad(vh, o + Vector2(0, y), o + Vector2(xMin, y2), c, {outer.x, uvMin.y}, {uvMin.x, v2});
            if (xMax < r.width)
                AddQuad(vh, o + Vector2(xMax, y), o + Vector2(r.width, y2), c, {uvMax.x, uvMin.y},
                        {outer.z, v2});
        });
        steps(xMin, xMax, tileW, [&](float x, float x2, float fx) {
            float u2 = uvMin.x + (uvMax.x - uvMin.x) * fx;
            if (yMin > 0)
                AddQuad(vh, o + Vector2(x, 0), o + Vector2(x2, yMin), c, {uvMin.x, outer.y}, {u2, uvMin.y});
            if (yMax < r.height)
                AddQuad(vh, o + Vector2(x, yMax), o + Vector2(x2, r.height), c, {uvMin.x, uvMax.y},
                        {u2, outer.w});
        });
        // Each corner is drawn once, and only when both borders that meet there have a size.
        if (xMin > 0 && yMin > 0) AddQuad(vh, o, o + Vector2(xMin, yMin), c, {outer.x, outer.y}, uvMin);
        if (xMax < r.width && yMin > 0)
            AddQuad(vh, o + Vector2(xMax, 0), o + Vector2(r.width, yMin), c, {uvMax.x, outer.y},
                    {outer.z, uvMin.y});
        if (xMin > 0 && yMax < r.height)
            AddQuad(vh, o + Vector2(0, yMax), o + Vector2(xMin, r.height), c, {outer.x, uvMax.y},
                    {uvMin.x, outer.w});
        if (xMax < r.width && yMax < r.height)
            AddQuad(vh, o + Vector2(xMax, yMax), o + Vector2(r.width, r.height), c, uvMax,
                    {outer.z, outer.w});
    }
}

void Image::GenerateFilled(VertexHelper& vh, bool preserveAspect) const {
    if (fillAmount_ < 0.001f) return;
    Vector4 v = DrawingDimensions(preserveAspect);
    auto s = activeSprite();
    Vector4 uv = s ? s->outerUV() : Vector4(0, 0, 1, 1);
    Color32 c = ToColor32(color());
    float amount = fillAmount_;

    if (fillMethod_ == FillMethod::Horizontal || fillMethod_ == FillMethod::Vertical) {
        // One axis shrinks to the filled part: x (components 0 and 2) or y (1 and 3).
        bool horizontal = fillMethod_ == FillMethod::Horizontal;
        int lo = horizontal ? 0 : 1, hi = lo + 2;
        bool fromEnd = fillOrigin_ == (horizontal ? static_cast<int>(OriginHorizontal::Right)
                                                  : static_cast<int>(OriginVertical::Top));
        // Cutting position and uv alike crops the sprite. Filling 0.25 from the right of a box
        // from 0 to 200 moves its left edge to 150 and the left uv from 0 to 0.75.
        for (Vector4* range : {&v, &uv}) {
            Vector4& r = *range;
            float filled = (r[hi] - r[lo]) * amount;
            if (fromEnd)
                r[lo] = r[hi] - filled;
            else
                r[hi] = r[lo] + filled;
        }
        AddQuad(vh, {v.x, v.y}, {v.z, v.w}, c, {uv.x, uv.y}, {uv.z, uv.w});
        return;
    }

    // Radial fills are made of quarter-turn pieces, listed in clockwise order from the origin.
    std::vector<Piece> pieces;
    if (fillMethod_ == FillMethod::Radial90) {
        // The origin is itself the corner number that AddRadialPiece turns around.
        pieces = {{0, 1, 0, 1, fillOrigin_}};
    } else if (fillMethod_ == FillMethod::Radial180) {
        static const Piece kHalves[4][2] = {
            {{0, 0.5f, 0, 1, 3}, {0.5f, 1, 0, 1, 0}},  // bottom: left half, then right half
            {{0, 1, 0.5f, 1, 0}, {0, 1, 0, 0.5f, 1}},  // left: top half, then bottom half
            {{0.5f, 1, 0, 1, 1}, {0, 0.5f, 0, 1, 2}},  // top: right half, then left half
            {{0, 1, 0, 0.5f, 2}, {0, 1, 0.5f, 1, 3}},  // right: bottom half, then top half
        };
        // Indexing is in range because SetFillOrigin, SetFillMethod and Serialize keep the origin
        // below the method's count; the quarter table below relies on the same rule.
        pieces = {kHalves[fillOrigin_][0], kHalves[fillOrigin_][1]};
    } else {
        // Quarters bottom-left, top-left, top-right, bottom-right, each turning about the middle.
        static const Piece kQuarters[4] = {
            {0, 0.5f, 0, 0.5f, 2}, {0, 0.5f, 0.5f, 1, 3}, {0.5f, 1, 0.5f, 1, 0}, {0.5f, 1, 0, 0.5f, 1}};
        // Clockwise from the bottom the sweep meets them in this order; other origins start later.
        static const int kStart[4] = {0, 3, 2, 1};  // bottom, right, top, left
        for (int k = 0; k < 4; ++k)
            pieces.push_back(kQuarters[(kStart[fillOrigin_] + k) % 4]);
    }
    int n = static_cast<int>(pieces.size());
    for (int k = 0; k < n; ++k) {
        // A counter-clockwise sweep meets the pieces in the reverse order.
        int position = fillClockwise_ ? k : n - 1 - k;
        // Spreads the amount over the pieces in sweep order. With four pieces and amount 0.6 the
        // product is 2.4: the first two are full, the third gets 0.4 and the last gets nothing.
        float part = Mathf::Clamp01(amount * n - position);
        const Piece& p = pieces[k];
        Vector2 xyMin(Lerp(v.x, v.z, p.fx0), Lerp(v.y, v.w, p.fy0));
        Vector2 xyMax(Lerp(v.x, v.z, p.fx1), Lerp(v.y, v.w, p.fy1));
        Vector2 uvMin(Lerp(uv.x, uv.z, p.fx0), Lerp(uv.y, uv.w, p.fy0));
        Vector2 uvMax(Lerp(uv.x, uv.z, p.fx1), Lerp(uv.y, uv.w, p.fy1));
        // The turning direction is passed on as well, so a partly filled piece grows from the edge
        // where the previous one ended.
        AddRadialPiece(vh, xyMin, xyMax, uvMin, uvMax, p.center, part, fillClockwise_, c);
    }
}

void Image::OnPopulateMesh(VertexHelper& vh) {
    vh.Clear();
    auto s = activeSprite();
    // Without a sprite the plain quad of the base class is enough, except for Filled, which must
    // still cut the white box to the fill amount.
    if (!s && type_ != Type::Filled) {
        Graphic::OnPopulateMesh(vh);
        return;
    }
    switch (type_) {
        case Type::Simple:
            GenerateSimple(vh, preserveAspect_);
            break;
        case Type::Sliced:
            GenerateSliced(vh);
            break;
        case Type::Tiled:
            GenerateTiled(vh);
            break;
        case Type::Filled:
            GenerateFilled(vh, preserveAspect_);
            break;
    }
}

bool Image::IsRaycastLocationValid(Vector2 screenPoint) const {
    // At zero or below every point passes without a texture read. Above 1 nothing can pass, since
    // alpha never exceeds 1.
    if (alphaHitTestMinimumThreshold_ <= 0) return true;
    if (alphaHitTestMinimumThreshold_ > 1) return false;
    auto s = activeSprite();
    RectTransform* rt = rectTransform();
    // With no pixels to judge by, the rectangle test alone decides.
    if (!s || !rt || !s->texture()) return true;
    Vector2 local;
    if (!rt->ScreenPointToLocalPoint(screenPoint, local)) return false;
    Rect r = GetPixelAdjustedRect();
    // The same aspect correction as in drawing, limited to the two types that apply it, so the
    // empty margins do not count as hits.
    if (preserveAspect_ && (type_ == Type::Simple || type_ == Type::Filled))
        r = PreserveAspect(r, s->rect().size());
    if (r.width <= 0 || r.height <= 0) return false;
    // Position inside the drawn rectangle, then in sprite pixels.
    Vector2 p(local.x - r.x, local.y - r.y);
    Vector2 size = r.size(), spriteSize = s->rect().size();
    if (p.x < 0 || p.y < 0 || p.x > size.x || p.y > size.y) return false;  // outside what is drawn
    Vector2 px;
    if (type_ == Type::Simple || type_ == Type::Filled) {
        // Filled is judged by the whole sprite; the fill amount plays no part here.
        px = {p.x * spriteSize.x / size.x, p.y * spriteSize.y / size.y};
    } else {
        Vector4 border = s->border();
        float ppu = multipliedPixelsPerUnit();
        Vector4 b = AdjustedBorders(border * (1.0f / ppu), r);
        // Inverts the border layout for each axis. With a 30 pixel sprite, borders of 10, a scale
        // of 1 and a width of 100, position 5 maps to pixel 5 and 95 to 25. Position 57 lies in
        // the middle: Sliced stretches it to 15.875, Tiled wraps it to 17.
        for (int i = 0; i < 2; ++i) {
            float len = size[i], lo = b[i], hi = b[i + 2];
            float slo = border[i], shi = border[i + 2];
            float q = p[i];
            if (q <= lo) {
                px[i] = lo > 0 ? q * slo / lo : 0;
            } else if (len - q <= hi) {
                px[i] = spriteSize[i] - (hi > 0 ? (len - q) * shi / hi : 0);
            } else if (type_ == Type::Sliced) {
                float t = Mathf::InverseLerp(lo, len - hi, q);
                px[i] = Lerp(slo, spriteSize[i] - shi, t);
            } else {
                float tile = (spriteSize[i] - slo - shi) / ppu;
                px[i] = tile > 0 ? slo + Mathf::Repeat(q - lo, tile) * ppu : slo;
            }
        }
    }
    Rect sr = s->rect();
    // The clamp keeps a point on the far edge inside the sprite: with x 64 and width 30 it reads
    // column 93, not 94, which may belong to another sprite on the same texture.
    int x = static_cast<int>(std::floor(sr.x + Mathf::Clamp(px.x, 0, sr.width - 1e-3f)));
    int y = static_cast<int>(std::floor(sr.y + Mathf::Clamp(px.y, 0, sr.height - 1e-3f)));
    float alpha = s->texture()->GetPixel32(x, y).a / 255.0f;
    return alpha >= alphaHitTestMinimumThreshold_;
}

void Image::OnEnable() {
    sprite();  // a sprite named by a template is looked up now, so a missing one is reported early
    Graphic::OnEnable();
}

void Image::Serialize(Serializer& s) {
    Graphic::Serialize(s);
    // A name that is still pending is written back as it was read, so saving does not force a
    // lookup or lose the name.
    if (!s.reading() && !spritePending_) spriteName_ = sprite_ ? sprite_->name() : std::string();
    s.Field("sprite", spriteName_);
    s.Field("type", type_);
    s.Field("preserveAspect", preserveAspect_);
    s.Field("fillCenter", fillCenter_);
    s.Field("fillMethod", fillMethod_);
    s.Field("fillAmount", fillAmount_);
    s.Field("fillClockwise", fillClockwise_);
    s.Field("fillOrigin", fillOrigin_);
    s.Field("alphaHitTestMinimumThreshold", alphaHitTestMinimumThreshold_);
    s.Field("pixelsPerUnitMultiplier", pixelsPerUnitMultiplier_);
    // The checks run after all fields are read because the valid origins depend on the fill
    // method.
    if (ReadingValues(s)) {
        detail::CheckEnum("Image.type", type_, Type::Simple, Type::Filled);
        detail::CheckEnum("Image.fillMethod", fillMethod_, FillMethod::Horizontal, FillMethod::Radial360);
        CheckFillOrigin(fillOrigin_, fillMethod_, OriginCount(fillMethod_));
        detail::CheckFinite("Image.fillAmount", fillAmount_);
        fillAmount_ = Mathf::Clamp01(fillAmount_);
        detail::CheckFinite("Image.alphaHitTestMinimumThreshold", alphaHitTestMinimumThreshold_);
        detail::CheckPositive("Image.pixelsPerUnitMultiplier", pixelsPerUnitMultiplier_);
        // Drops the old sprite and leaves the lookup to the first sprite() call. An empty name
        // means no sprite, so nothing is left pending.
        sprite_ = nullptr;
        spritePending_ = !spriteName_.empty();
        SetAllDirty();
    }
}

}  // namespace kestrel
