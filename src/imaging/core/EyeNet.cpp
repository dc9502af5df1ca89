#include "EyeNet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zrv::imaging {

namespace {

enum Kind : std::int32_t { kConv = 1, kDepthwise, kAdd, kPrelu, kMaxPool, kPadChannels, kConcat };
constexpr int kLanes = 8;  // output channels are stored in rows padded to this

int paddedChannels(int c) { return (c + kLanes - 1) / kLanes * kLanes; }

class Reader {
public:
    explicit Reader(std::string_view s) : s_(s) {}
    std::uint32_t word() {
        need(4);
        std::uint32_t v;
        std::memcpy(&v, s_.data() + at_, 4);
        at_ += 4;
        return v;
    }
    const float* floats(std::uint32_t n) {
        if (n > (s_.size() - at_) / 4)
            throw ImagingError("eye network file ends early");
        const float* p = reinterpret_cast<const float*>(s_.data() + at_);
        at_ += std::size_t(n) * 4;
        return p;
    }
    bool atEnd() const { return at_ == s_.size(); }

private:
    void need(std::size_t n) const {
        if (s_.size() - at_ < n)
            throw ImagingError("eye network file ends early");
    }
    std::string_view s_;
    std::size_t at_ = 0;
};

// out[p][co] = bias[co] + Σk a[p][k] · w[k][co] for `rows` rows of `a` (`k` floats each, rows
// `aStride` apart), then PReLU with `alpha` when given; `w` has rows of `cp` (a multiple of 8)
// floats, out rows hold `c` floats.
void multiply(const float* a, int aStride, int rows, int k, const float* w, const float* bias, const float* alpha,
              int c, int cp, float* out) {
    float tail[2][kLanes];
    for (int p = 0; p < rows; p += 2) {
        const bool pair = p + 1 < rows;
        const float* a0 = a + std::size_t(p) * aStride;
        const float* a1 = pair ? a0 + aStride : a0;
        float* o0 = out + std::size_t(p) * c;
        float* o1 = o0 + c;
        for (int co = 0; co < cp; co += kLanes) {
            const float* wc = w + co;
#if defined(__SSE2__)
            __m128 s00 = _mm_loadu_ps(bias + co), s01 = _mm_loadu_ps(bias + co + 4);
            __m128 s10 = s00, s11 = s01;
            for (int i = 0; i < k; ++i) {
                const __m128 w0 = _mm_loadu_ps(wc + std::size_t(i) * cp);
                const __m128 w1 = _mm_loadu_ps(wc + std::size_t(i) * cp + 4);
                const __m128 x0 = _mm_set1_ps(a0[i]);
                s00 = _mm_add_ps(s00, _mm_mul_ps(x0, w0));
                s01 = _mm_add_ps(s01, _mm_mul_ps(x0, w1));
                const __m128 x1 = _mm_set1_ps(a1[i]);
                s10 = _mm_add_ps(s10, _mm_mul_ps(x1, w0));
                s11 = _mm_add_ps(s11, _mm_mul_ps(x1, w1));
            }
            if (alpha) {
                const __m128 zero = _mm_setzero_ps();
                const __m128 al0 = _mm_loadu_ps(alpha + co), al1 = _mm_loadu_ps(alpha + co + 4);
                // max(x, 0) + alpha · min(x, 0)
                s00 = _mm_add_ps(_mm_max_ps(s00, zero), _mm_mul_ps(al0, _mm_min_ps(s00, zero)));
                s01 = _mm_add_ps(_mm_max_ps(s01, zero), _mm_mul_ps(al1, _mm_min_ps(s01, zero)));
                s10 = _mm_add_ps(_mm_max_ps(s10, zero), _mm_mul_ps(al0, _mm_min_ps(s10, zero)));
                s11 = _mm_add_ps(_mm_max_ps(s11, zero), _mm_mul_ps(al1, _mm_min_ps(s11, zero)));
            }
            if (co + kLanes <= c) {
                _mm_storeu_ps(o0 + co, s00);
                _mm_storeu_ps(o0 + co + 4, s01);
                if (pair) {
                    _mm_storeu_ps(o1 + co, s10);
                    _mm_storeu_ps(o1 + co + 4, s11);
                }
                continue;
            }
            _mm_storeu_ps(tail[0], s00);
            _mm_storeu_ps(tail[0] + 4, s01);
            _mm_storeu_ps(tail[1], s10);
            _mm_storeu_ps(tail[1] + 4, s11);
#else
            for (int j = 0; j < kLanes; ++j)
                tail[0][j] = tail[1][j] = bias[co + j];
            for (int i = 0; i < k; ++i)
                for (int j = 0; j < kLanes; ++j) {
                    tail[0][j] += a0[i] * wc[std::size_t(i) * cp + j];
                    tail[1][j] += a1[i] * wc[std::size_t(i) * cp + j];
                }
            if (alpha)
                for (int r = 0; r < 2; ++r)
                    for (int j = 0; j < kLanes; ++j)
                        if (tail[r][j] < 0)
                            tail[r][j] *= alpha[co + j];
#endif
            const int n = std::min(kLanes, c - co);
            std::memcpy(o0 + co, tail[0], n * sizeof(float));
            if (pair)
                std::memcpy(o1 + co, tail[1], n * sizeof(float));
        }
    }
}

void prelu(float* x, std::size_t n, const float* alpha, int c) {
    for (std::size_t p = 0; p < n; p += c)
        for (int ch = 0; ch < c; ++ch)
            x[p + ch] = x[p + ch] > 0 ? x[p + ch] : alpha[ch] * x[p + ch];
}

}  // namespace

EyeNet::EyeNet(std::string_view file) {
    if (reinterpret_cast<std::uintptr_t>(file.data()) % alignof(float) != 0) {
        copy_ = std::make_shared<const std::string>(file);
        file = *copy_;
    }
    if (file.substr(0, 8) != std::string_view("ZRVNET1\n", 8))
        throw ImagingError("not an eye network file");
    Reader r(file.substr(8));
    inH_ = int(r.word()), inW_ = int(r.word()), inC_ = int(r.word());
    const std::uint32_t layers = r.word(), outputs = r.word();
    if (inH_ <= 0 || inW_ <= 0 || inC_ <= 0 || inH_ > 1024 || inW_ > 1024 || inC_ > 1024 || layers > 10000 || outputs > 16)
        throw ImagingError("eye network file: bad header");
    for (std::uint32_t i = 0; i < outputs; ++i) {
        const std::uint32_t t = r.word();
        if (t > layers)
            throw ImagingError("eye network file: bad output");
        outputs_.push_back(int(t));
    }
    for (std::uint32_t i = 0; i < layers; ++i) {
        Layer l;
        l.kind = std::int32_t(r.word());
        l.in0 = std::int32_t(r.word());
        l.in1 = std::int32_t(r.word());
        l.h = int(r.word()), l.w = int(r.word()), l.c = int(r.word());
        for (int& p : l.params)
            p = int(r.word());
        l.floatCount = r.word();
        l.floats = r.floats(std::uint32_t(l.floatCount));
        const bool twoInputs = l.kind == kAdd || l.kind == kConcat;
        if (l.kind < kConv || l.kind > kConcat || l.in0 < 0 || l.in0 > int(i) || (twoInputs && (l.in1 < 0 || l.in1 > int(i))) ||
            l.h <= 0 || l.w <= 0 || l.c <= 0 || l.h > 1024 || l.w > 1024 || l.c > 4096)
            throw ImagingError("eye network file: bad layer");
        layers_.push_back(std::move(l));
        // Each layer's sizes must agree with its inputs and its weights, so run() needs no checks.
        const Layer& d = layers_.back();
        const Shape in = shapeOf(d.in0);
        const std::size_t floats = d.floatCount;
        bool fits = false;
        switch (d.kind) {
        case kConv: {
            const int kh = d.params[0], kw = d.params[1], s = d.params[2], pt = d.params[3], pl = d.params[4];
            const std::size_t k = std::size_t(kh) * kw * in.c, cp = paddedChannels(d.c);
            fits = kh > 0 && kw > 0 && s > 0 && pt >= 0 && pl >= 0 && pt < kh && pl < kw &&
                   (d.h - 1) * s + kh <= in.h + 2 * kh && (d.w - 1) * s + kw <= in.w + 2 * kw &&
                   floats == k * cp + cp * (d.params[5] ? 2 : 1);
            break;
        }
        case kDepthwise: fits = in.h == d.h && in.w == d.w && in.c == d.c && floats == std::size_t(9) * d.c; break;
        case kAdd: {
            const Shape b = shapeOf(d.in1);
            fits = in.h == d.h && in.w == d.w && in.c == d.c && b.h == d.h && b.w == d.w && b.c == d.c && floats == 0;
            break;
        }
        case kPrelu: fits = in.h == d.h && in.w == d.w && in.c == d.c && floats == std::size_t(d.c); break;
        case kMaxPool: fits = d.h == in.h / 2 && d.w == in.w / 2 && d.c == in.c && floats == 0; break;
        case kPadChannels:
            fits = in.h == d.h && in.w == d.w && d.params[0] >= 0 && d.params[1] >= 0 &&
                   d.c == in.c + d.params[0] + d.params[1] && floats == 0;
            break;
        case kConcat: {
            const Shape b = shapeOf(d.in1);
            fits = in.h == d.h && in.w == d.w && b.h == d.h && b.w == d.w && d.c == in.c + b.c && floats == 0;
            break;
        }
        default: break;
        }
        if (!fits)
            throw ImagingError("eye network file: layer " + std::to_string(i) + " does not fit its inputs");
    }
    if (!r.atEnd() || layers_.empty())
        throw ImagingError("eye network file: bad length");
}

EyeNet::Shape EyeNet::shapeOf(int tensor) const {
    if (tensor == 0)
        return {inH_, inW_, inC_};
    const Layer& l = layers_[tensor - 1];
    return {l.h, l.w, l.c};
}

int EyeNet::outputSize(int which) const {
    const Shape s = shapeOf(outputs_.at(which));
    return s.h * s.w * s.c;
}

void EyeNet::run(const float* input, int which, std::vector<float>& out) const {
    const int target = outputs_.at(which);
    // The layers the output needs, and for each tensor the last layer that reads it, so that
    // its memory goes as soon as it has been read.
    std::vector<char> needed(layers_.size() + 1, 0);
    needed[target] = 1;
    for (int t = target; t > 0; --t)
        if (needed[t]) {
            const Layer& l = layers_[t - 1];
            needed[l.in0] = 1;
            if (l.in1 >= 0)
                needed[l.in1] = 1;
        }
    std::vector<int> lastRead(layers_.size() + 1, -1);
    for (int t = 1; t <= target; ++t)
        if (needed[t]) {
            lastRead[layers_[t - 1].in0] = t;
            if (layers_[t - 1].in1 >= 0)
                lastRead[layers_[t - 1].in1] = t;
        }

    std::vector<std::vector<float>> tensors(layers_.size() + 1);
    tensors[0].assign(input, input + std::size_t(inH_) * inW_ * inC_);
    std::vector<float> patch;
    std::vector<std::vector<float>> spare;
    for (int t = 1; t <= target; ++t) {
        if (!needed[t])
            continue;
        const Layer& l = layers_[t - 1];
        const Shape in = shapeOf(l.in0);
        const std::vector<float>& x = tensors[l.in0];
        std::vector<float>& y = tensors[t];
        // Memory of tensors already read to the end is used again: fresh memory costs a page
        // fault per page.
        if (!spare.empty()) {
            y = std::move(spare.back());
            spare.pop_back();
        }
        y.assign(std::size_t(l.h) * l.w * l.c, 0.0f);
        switch (l.kind) {
        case kConv: {
            const int kh = l.params[0], kw = l.params[1], s = l.params[2], pt = l.params[3], pl = l.params[4];
            const int cp = paddedChannels(l.c), k = kh * kw * in.c;
            const float* w = l.floats;
            const float* bias = w + std::size_t(k) * cp;
            const float* alpha = l.params[5] ? bias + cp : nullptr;
            if (kh == 1 && kw == 1 && s == 1) {
                multiply(x.data(), in.c, l.h * l.w, k, w, bias, alpha, l.c, cp, y.data());
                break;
            }
            // One output row at a time: its input windows gathered into rows of k floats
            // (zeros outside the input), then multiplied as a 1 × 1 convolution would be.
            patch.assign(std::size_t(l.w) * k, 0.0f);
            for (int oy = 0; oy < l.h; ++oy) {
                for (int ox = 0; ox < l.w; ++ox) {
                    float* dst = patch.data() + std::size_t(ox) * k;
                    for (int dy = 0; dy < kh; ++dy) {
                        const int iy = oy * s - pt + dy;
                        for (int dx = 0; dx < kw; ++dx, dst += in.c) {
                            const int ix = ox * s - pl + dx;
                            if (iy < 0 || iy >= in.h || ix < 0 || ix >= in.w)
                                std::fill(dst, dst + in.c, 0.0f);
                            else
                                std::memcpy(dst, x.data() + (std::size_t(iy) * in.w + ix) * in.c, in.c * sizeof(float));
                        }
                    }
                }
                multiply(patch.data(), k, l.w, k, w, bias, alpha, l.c, cp, y.data() + std::size_t(oy) * l.w * l.c);
            }
            break;
        }
        case kDepthwise: {
            const int c = l.c;
            const float* w = l.floats;  // [dy][dx][c]
            for (int oy = 0; oy < l.h; ++oy)
                for (int dy = 0; dy < 3; ++dy) {
                    const int iy = oy + dy - 1;
                    if (iy < 0 || iy >= in.h)
                        continue;
                    for (int ox = 0; ox < l.w; ++ox) {
                        float* o = y.data() + (std::size_t(oy) * l.w + ox) * c;
                        for (int dx = 0; dx < 3; ++dx) {
                            const int ix = ox + dx - 1;
                            if (ix < 0 || ix >= in.w)
                                continue;
                            const float* xi = x.data() + (std::size_t(iy) * in.w + ix) * c;
                            const float* wi = w + (dy * 3 + dx) * c;
                            int ch = 0;
#if defined(__SSE2__)
                            for (; ch + 4 <= c; ch += 4)
                                _mm_storeu_ps(o + ch, _mm_add_ps(_mm_loadu_ps(o + ch),
                                                                 _mm_mul_ps(_mm_loadu_ps(xi + ch), _mm_loadu_ps(wi + ch))));
#endif
                            for (; ch < c; ++ch)
                                o[ch] += xi[ch] * wi[ch];
                        }
                    }
                }
            break;
        }
        case kAdd: {
            const std::vector<float>& b = tensors[l.in1];
            for (std::size_t i = 0; i < y.size(); ++i)
                y[i] = x[i] + b[i];
            break;
        }
        case kPrelu:
            y = x;
            prelu(y.data(), y.size(), l.floats, l.c);
            break;
        case kMaxPool:
            for (int oy = 0; oy < l.h; ++oy)
                for (int ox = 0; ox < l.w; ++ox) {
                    float* o = y.data() + (std::size_t(oy) * l.w + ox) * l.c;
                    const float* a = x.data() + (std::size_t(2 * oy) * in.w + 2 * ox) * in.c;
                    const float* b = a + in.c;
                    const float* c = a + std::size_t(in.w) * in.c;
                    const float* d = c + in.c;
                    for (int ch = 0; ch < l.c; ++ch)
                        o[ch] = std::max(std::max(a[ch], b[ch]), std::max(c[ch], d[ch]));
                }
            break;
        case kPadChannels:
            for (int p = 0; p < l.h * l.w; ++p)
                std::memcpy(y.data() + std::size_t(p) * l.c + l.params[0], x.data() + std::size_t(p) * in.c,
                            in.c * sizeof(float));
            break;
        case kConcat: {
            const Shape bs = shapeOf(l.in1);
            const std::vector<float>& b = tensors[l.in1];
            for (int p = 0; p < l.h * l.w; ++p) {
                std::memcpy(y.data() + std::size_t(p) * l.c, x.data() + std::size_t(p) * in.c, in.c * sizeof(float));
                std::memcpy(y.data() + std::size_t(p) * l.c + in.c, b.data() + std::size_t(p) * bs.c,
                            bs.c * sizeof(float));
            }
            break;
        }
        default: break;
        }
        for (int u : {l.in0, l.in1})
            if (u > 0 && lastRead[u] == t)
                spare.push_back(std::move(tensors[u]));
    }
    out = std::move(tensors[target]);
}

namespace eye_net {

PointF EyeCrop::toPicture(double x, double y) const {
    double rx = (x / kCropSize - 0.5) * side;
    const double ry = (y / kCropSize - 0.5) * side;
    if (mirrored)
        rx = -rx;
    const double c = std::cos(angle), s = std::sin(angle);
    return {centre.x + c * rx - s * ry, centre.y + s * rx + c * ry};
}

std::vector<float> cropInput(const Picture& picture, const EyeCrop& crop) {
    if (picture.empty())
        throw ImagingError("eye crop of an empty picture");
    // Each crop pixel is the mean of n × n points spread over it, each read bilinearly (edge
    // pixels continued): enough not to alias where the crop shrinks the picture, without
    // averaging the whole square a large face's eye covers on a still of many megapixels.
    const double k = crop.side / kCropSize;
    const int n = std::clamp(static_cast<int>(std::ceil(k)), 1, kMaxSamples);
    const double c = std::cos(crop.angle) * k, s = std::sin(crop.angle) * k;
    const int ch = picture.channels(), w = picture.width(), h = picture.height();
    std::vector<float> input(std::size_t(kCropSize) * kCropSize * 3);
    for (int v = 0; v < kCropSize; ++v)
        for (int u = 0; u < kCropSize; ++u) {
            double sum[3] = {0, 0, 0};
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    // Crop coordinates from 0 to kCropSize across, kCropSize / 2 at the centre.
                    const double cx = u + (i + 0.5) / n - kCropSize / 2.0;
                    const double cy = v + (j + 0.5) / n - kCropSize / 2.0;
                    const double x = std::clamp(crop.centre.x + c * cx - s * cy, 0.0, w - 1.0);
                    const double y = std::clamp(crop.centre.y + s * cx + c * cy, 0.0, h - 1.0);
                    const int x0 = std::min(static_cast<int>(x), w - 2 < 0 ? 0 : w - 2);
                    const int y0 = std::min(static_cast<int>(y), h - 2 < 0 ? 0 : h - 2);
                    const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
                    const double fx = x - x0, fy = y - y0;
                    const std::uint8_t* r0 = picture.row(y0);
                    const std::uint8_t* r1 = picture.row(y1);
                    for (int q = 0; q < ch; ++q) {
                        const double top = r0[x0 * ch + q] + fx * (r0[x1 * ch + q] - r0[x0 * ch + q]);
                        const double bottom = r1[x0 * ch + q] + fx * (r1[x1 * ch + q] - r1[x0 * ch + q]);
                        sum[q] += top + fy * (bottom - top);
                    }
                }
            // Mirrored: the crop's column u shows what column kCropSize − 1 − u would.
            float* o = input.data() + (std::size_t(v) * kCropSize + (crop.mirrored ? kCropSize - 1 - u : u)) * 3;
            // The model was trained on colours from 0 to 1 (not centred on 0).
            const double scale = 1.0 / (255.0 * n * n);
            if (ch == 1) {
                o[0] = o[1] = o[2] = static_cast<float>(sum[0] * scale);
            } else {  // BGR to red, green, blue
                o[0] = static_cast<float>(sum[2] * scale);
                o[1] = static_cast<float>(sum[1] * scale);
                o[2] = static_cast<float>(sum[0] * scale);
            }
        }
    return input;
}

}  // namespace eye_net

}  // namespace zrv::imaging
