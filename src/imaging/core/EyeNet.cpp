#include "EyeNet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace zrv::imaging {

namespace {

enum Kind : std::int32_t { kConv = 1, kDepthwise, kAdd, kPrelu, kMaxPool, kPadChannels, kConcat, kSigmoid };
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

// PReLU as the model's graph states it: x where x > 0, else alpha · x.
#if defined(__SSE2__)
inline __m128 preluSse(__m128 x, __m128 alpha) {
    const __m128 positive = _mm_cmpgt_ps(x, _mm_setzero_ps());
    return _mm_or_ps(_mm_and_ps(positive, x), _mm_andnot_ps(positive, _mm_mul_ps(alpha, x)));
}
#endif

// What follows a convolution's sums: an optional tensor of the same shape added (a residual
// sum the graph makes next) and an optional PReLU, in that order.
struct Epilogue {
    const float* alpha = nullptr;  // cp floats (the convolution's own) or c (a PReLU after the sum)
    const float* skip = nullptr;   // rows of c floats, as the output
};

constexpr int kRowBlock = 6;  // output rows summed together: six sums and two operands fill i686's eight xmm registers

// out[p][co] = bias[co] + Σk a[p][k] · w[k][co] for `rows` rows of `a` (`k` floats each, rows
// `aStride` apart), each sum from bias through k in order; then the epilogue. `w` has rows of
// `cp` (a multiple of 8) floats, out rows hold `c` floats. `panel` is scratch.
void multiply(const float* a, int aStride, int rows, int k, const float* w, const float* bias, const Epilogue& e,
              int c, int cp, float* out, std::vector<float>& panel) {
#if defined(__SSE2__)
    // Six rows' inputs side by side, each value four times over, so that the inner loop loads
    // its operands whole instead of spreading single floats; one panel serves every output
    // channel of the six rows.
    panel.resize(std::size_t(k) * kRowBlock * 4 + 4);
    float* pan = panel.data() + (4 - (reinterpret_cast<std::uintptr_t>(panel.data()) / sizeof(float)) % 4) % 4;
    for (int p = 0; p < rows; p += kRowBlock) {
        const int n = std::min(kRowBlock, rows - p);
        for (int r = 0; r < kRowBlock; ++r) {
            const float* ar = a + std::size_t(p + std::min(r, n - 1)) * aStride;
            float* d = pan + r * 4;
            for (int i = 0; i < k; ++i, d += kRowBlock * 4)
                _mm_store_ps(d, _mm_set1_ps(ar[i]));
        }
        for (int co = 0; co < c; co += 4) {  // the last block may reach into the padding, not past it
            const float* wc = w + co;
            __m128 s0 = _mm_loadu_ps(bias + co);
            __m128 s1 = s0, s2 = s0, s3 = s0, s4 = s0, s5 = s0;
            const float* x = pan;
            for (int i = 0; i < k; ++i, wc += cp, x += kRowBlock * 4) {
                const __m128 wi = _mm_loadu_ps(wc);
                s0 = _mm_add_ps(s0, _mm_mul_ps(_mm_load_ps(x), wi));
                s1 = _mm_add_ps(s1, _mm_mul_ps(_mm_load_ps(x + 4), wi));
                s2 = _mm_add_ps(s2, _mm_mul_ps(_mm_load_ps(x + 8), wi));
                s3 = _mm_add_ps(s3, _mm_mul_ps(_mm_load_ps(x + 12), wi));
                s4 = _mm_add_ps(s4, _mm_mul_ps(_mm_load_ps(x + 16), wi));
                s5 = _mm_add_ps(s5, _mm_mul_ps(_mm_load_ps(x + 20), wi));
            }
            __m128 s[kRowBlock] = {s0, s1, s2, s3, s4, s5};
            const bool whole = co + 4 <= c;
            for (int r = 0; r < n; ++r) {
                float* o = out + std::size_t(p + r) * c + co;
                __m128 v = s[r];
                if (whole) {
                    if (e.skip)
                        v = _mm_add_ps(v, _mm_loadu_ps(e.skip + std::size_t(p + r) * c + co));
                    if (e.alpha)
                        v = preluSse(v, _mm_loadu_ps(e.alpha + co));
                    _mm_storeu_ps(o, v);
                } else {
                    // The last channels of a row that ends inside the block: the convolution's own
                    // PReLU only (its weights are padded; a sum or a separate PReLU needs whole blocks).
                    if (e.alpha)
                        v = preluSse(v, _mm_loadu_ps(e.alpha + co));
                    float t[4];
                    _mm_storeu_ps(t, v);
                    std::memcpy(o, t, (c - co) * sizeof(float));
                }
            }
        }
    }
#else
    (void)panel;
    for (int p = 0; p < rows; ++p) {
        const float* ap = a + std::size_t(p) * aStride;
        for (int co = 0; co < c; ++co) {
            float v = bias[co];
            for (int i = 0; i < k; ++i)
                v += ap[i] * w[std::size_t(i) * cp + co];
            if (e.skip)
                v += e.skip[std::size_t(p) * c + co];
            if (e.alpha && !(v > 0))
                v *= e.alpha[co];
            out[std::size_t(p) * c + co] = v;
        }
    }
#endif
}

#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#define ZRV_EYE_NET_AVX 1
// multiply() eight channels wide where the processor has AVX: the same sums (a product, then
// its addition, each rounded, k in order: no fused multiply-add), so the same floats. Blocks
// of channels that reach past `c` take the convolution's own PReLU only, as in multiply(), and
// a sum or a separate PReLU needs `c` to be a multiple of 8.
__attribute__((target("avx"))) void multiplyWide(const float* a, int aStride, int rows, int k, const float* w,
                                                 const float* bias, const Epilogue& e, int c, int cp, float* out,
                                                 std::vector<float>& panel) {
    // Six rows' inputs side by side (the inner loop then needs two pointers, which i686's few
    // registers hold); each is spread over the lanes as it is loaded.
    panel.resize(std::size_t(k) * kRowBlock);
    float* pan = panel.data();
    const __m256 zero = _mm256_setzero_ps();
    for (int p = 0; p < rows; p += kRowBlock) {
        const int n = std::min(kRowBlock, rows - p);
        for (int r = 0; r < kRowBlock; ++r) {
            const float* ar = a + std::size_t(p + std::min(r, n - 1)) * aStride;
            for (int i = 0; i < k; ++i)
                pan[i * kRowBlock + r] = ar[i];
        }
        for (int co = 0; co < cp; co += 8) {
            const float* wc = w + co;
            __m256 s0 = _mm256_loadu_ps(bias + co);
            __m256 s1 = s0, s2 = s0, s3 = s0, s4 = s0, s5 = s0;
            const float* x = pan;
            for (int i = 0; i < k; ++i, wc += cp, x += kRowBlock) {
                const __m256 wi = _mm256_loadu_ps(wc);
                s0 = _mm256_add_ps(s0, _mm256_mul_ps(_mm256_broadcast_ss(x), wi));
                s1 = _mm256_add_ps(s1, _mm256_mul_ps(_mm256_broadcast_ss(x + 1), wi));
                s2 = _mm256_add_ps(s2, _mm256_mul_ps(_mm256_broadcast_ss(x + 2), wi));
                s3 = _mm256_add_ps(s3, _mm256_mul_ps(_mm256_broadcast_ss(x + 3), wi));
                s4 = _mm256_add_ps(s4, _mm256_mul_ps(_mm256_broadcast_ss(x + 4), wi));
                s5 = _mm256_add_ps(s5, _mm256_mul_ps(_mm256_broadcast_ss(x + 5), wi));
            }
            __m256 s[kRowBlock] = {s0, s1, s2, s3, s4, s5};
            const bool whole = co + 8 <= c;
            for (int r = 0; r < n; ++r) {
                float* o = out + std::size_t(p + r) * c + co;
                __m256 v = s[r];
                if (whole && e.skip)
                    v = _mm256_add_ps(v, _mm256_loadu_ps(e.skip + std::size_t(p + r) * c + co));
                if (e.alpha) {
                    const __m256 positive = _mm256_cmp_ps(v, zero, _CMP_GT_OS);
                    v = _mm256_or_ps(_mm256_and_ps(positive, v),
                                     _mm256_andnot_ps(positive, _mm256_mul_ps(_mm256_loadu_ps(e.alpha + co), v)));
                }
                if (whole) {
                    _mm256_storeu_ps(o, v);
                } else {
                    float t[8];
                    _mm256_storeu_ps(t, v);
                    std::memcpy(o, t, (c - co) * sizeof(float));
                }
            }
        }
    }
}

bool processorHasAvx() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
}
#endif

void prelu(float* x, std::size_t n, const float* alpha, int c) {
    for (std::size_t p = 0; p < n; p += c) {
        int ch = 0;
#if defined(__SSE2__)
        for (; ch + 4 <= c; ch += 4)
            _mm_storeu_ps(x + p + ch, preluSse(_mm_loadu_ps(x + p + ch), _mm_loadu_ps(alpha + ch)));
#endif
        for (; ch < c; ++ch)
            x[p + ch] = x[p + ch] > 0 ? x[p + ch] : alpha[ch] * x[p + ch];
    }
}

// y = Σ over the 3 × 3 taps inside the input of x · w, per channel, taps row by row from 0;
// output (oy, ox) reads the input from (oy · stride − padTop, ox · stride − padLeft).
void depthwise(const float* x, int inH, int inW, int c, const float* wt, int stride, int padTop, int padLeft, int h,
               int w, float* y) {
    for (int oy = 0; oy < h; ++oy) {
        const int iy0 = oy * stride - padTop;
        const int dy0 = std::max(0, -iy0), dy1 = std::min(3, inH - iy0);
        for (int ox = 0; ox < w; ++ox) {
            const int ix0 = ox * stride - padLeft;
            const int dx0 = std::max(0, -ix0), dx1 = std::min(3, inW - ix0);
            float* o = y + (std::size_t(oy) * w + ox) * c;
            auto tap = [&](int dy, int dx) { return x + (std::ptrdiff_t(iy0 + dy) * inW + (ix0 + dx)) * c; };
            int ch = 0;
#if defined(__SSE2__)
            for (; ch + 8 <= c; ch += 8) {
                __m128 s0 = _mm_setzero_ps(), s1 = _mm_setzero_ps();
                for (int dy = dy0; dy < dy1; ++dy)
                    for (int dx = dx0; dx < dx1; ++dx) {
                        const float* xi = tap(dy, dx) + ch;
                        const float* wi = wt + (dy * 3 + dx) * c + ch;
                        s0 = _mm_add_ps(s0, _mm_mul_ps(_mm_loadu_ps(xi), _mm_loadu_ps(wi)));
                        s1 = _mm_add_ps(s1, _mm_mul_ps(_mm_loadu_ps(xi + 4), _mm_loadu_ps(wi + 4)));
                    }
                _mm_storeu_ps(o + ch, s0);
                _mm_storeu_ps(o + ch + 4, s1);
            }
#endif
            for (; ch < c; ++ch) {
                float s = 0;
                for (int dy = dy0; dy < dy1; ++dy)
                    for (int dx = dx0; dx < dx1; ++dx)
                        s += tap(dy, dx)[ch] * wt[(dy * 3 + dx) * c + ch];
                o[ch] = s;
            }
        }
    }
}

// The smallest of `from` that holds n floats, else the largest (to be grown); −1 when empty.
int bestFit(const std::vector<std::vector<float>>& from, std::size_t n) {
    int best = -1;
    for (int i = 0; i < int(from.size()); ++i) {
        const std::size_t have = from[i].capacity();
        const std::size_t bestHas = best < 0 ? 0 : from[best].capacity();
        if (best < 0 || (have >= n ? bestHas < n || have < bestHas : bestHas < n && have > bestHas))
            best = i;
    }
    return best;
}

void takeOut(std::vector<std::vector<float>>& from, int i, std::vector<float>& into) {
    into = std::move(from[i]);
    from[i] = std::move(from.back());
    from.pop_back();
}

#if defined(ZRV_EYE_NET_AVX)
// depthwise() eight channels wide where the processor has AVX, for c a multiple of 16 (as in
// both networks): per channel the same sum, from zero through the taps inside the input row by
// row, so the same floats. Two neighbouring outputs with the same taps (all but the edges) are
// summed together: each output's sums are a chain of dependent additions, and two chains at a
// time keep the processor busy.
__attribute__((target("avx"))) void depthwiseWide(const float* x, int inH, int inW, int c, const float* wt, int stride,
                                                  int padTop, int padLeft, int h, int w, float* y) {
    for (int oy = 0; oy < h; ++oy) {
        const int iy0 = oy * stride - padTop;
        const int dy0 = std::max(0, -iy0), dy1 = std::min(3, inH - iy0);
        for (int ox = 0; ox < w;) {
            const int ix0 = ox * stride - padLeft;
            const int dx0 = std::max(0, -ix0), dx1 = std::min(3, inW - ix0);
            const int ix1 = ix0 + stride;
            const bool two = ox + 1 < w && std::max(0, -ix1) == dx0 && std::min(3, inW - ix1) == dx1;
            float* o = y + (std::size_t(oy) * w + ox) * c;
            // The taps inside the input, in order, and their weights; the second output's taps
            // lie `next` floats on from the first's.
            const float* taps[9];
            const float* weights[9];
            int n = 0;
            for (int dy = dy0; dy < dy1; ++dy)
                for (int dx = dx0; dx < dx1; ++dx, ++n) {
                    taps[n] = x + (std::ptrdiff_t(iy0 + dy) * inW + (ix0 + dx)) * c;
                    weights[n] = wt + (dy * 3 + dx) * c;
                }
            const std::ptrdiff_t next = two ? std::ptrdiff_t(stride) * c : 0;
            for (int ch = 0; ch < c; ch += 16) {
                __m256 a0 = _mm256_setzero_ps(), a1 = a0, b0 = a0, b1 = a0;
                for (int t = 0; t < n; ++t) {
                    const float* xi = taps[t] + ch;
                    const __m256 w0 = _mm256_loadu_ps(weights[t] + ch), w1 = _mm256_loadu_ps(weights[t] + ch + 8);
                    a0 = _mm256_add_ps(a0, _mm256_mul_ps(_mm256_loadu_ps(xi), w0));
                    a1 = _mm256_add_ps(a1, _mm256_mul_ps(_mm256_loadu_ps(xi + 8), w1));
                    if (two) {
                        b0 = _mm256_add_ps(b0, _mm256_mul_ps(_mm256_loadu_ps(xi + next), w0));
                        b1 = _mm256_add_ps(b1, _mm256_mul_ps(_mm256_loadu_ps(xi + next + 8), w1));
                    }
                }
                _mm256_storeu_ps(o + ch, a0);
                _mm256_storeu_ps(o + ch + 8, a1);
                if (two) {
                    _mm256_storeu_ps(o + c + ch, b0);
                    _mm256_storeu_ps(o + c + ch + 8, b1);
                }
            }
            ox += two ? 2 : 1;
        }
    }
}
#endif

}  // namespace

EyeNet::EyeNet(std::string_view file) {
#if defined(ZRV_EYE_NET_AVX)
    static const bool avx = processorHasAvx();
    wide_ = avx;
#endif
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
        if (l.kind < kConv || l.kind > kSigmoid || l.in0 < 0 || l.in0 > int(i) || (twoInputs && (l.in1 < 0 || l.in1 > int(i))) ||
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
        case kDepthwise: {
            // 3 × 3 taps, stride 1 or 2, the input padded as TensorFlow's SAME pads it.
            const int s = d.params[2], pt = d.params[3], pl = d.params[4];
            fits = d.params[0] == 3 && d.params[1] == 3 && (s == 1 || s == 2) && d.h == (in.h + s - 1) / s &&
                   d.w == (in.w + s - 1) / s && pt == std::max((d.h - 1) * s + 3 - in.h, 0) / 2 &&
                   pl == std::max((d.w - 1) * s + 3 - in.w, 0) / 2 && in.c == d.c && floats == std::size_t(9) * d.c;
            break;
        }
        case kSigmoid: fits = in.h == d.h && in.w == d.w && in.c == d.c && floats == 0; break;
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

std::size_t EyeNet::keptFloats() const {
    const std::lock_guard<std::mutex> hold(memory_->lock);
    std::size_t n = memory_->patch.capacity() + memory_->panel.capacity();
    for (const std::vector<float>& v : memory_->spare)
        n += v.capacity();
    return n;
}

void EyeNet::setWideSums(bool wide) {
#if defined(ZRV_EYE_NET_AVX)
    static const bool avx = processorHasAvx();
    wide_ = wide && avx;
#else
    (void)wide;
#endif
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
    const int count = static_cast<int>(layers_.size());
    // The layers the output needs, and for each tensor how many of them read it (the output
    // once more, as it is kept), so that its memory goes as soon as it has been read.
    std::vector<char> needed(count + 1, 0);
    needed[target] = 1;
    for (int t = target; t > 0; --t)
        if (needed[t]) {
            const Layer& l = layers_[t - 1];
            needed[l.in0] = 1;
            if (l.in1 >= 0)
                needed[l.in1] = 1;
        }
    std::vector<int> readers(count + 1, 0), reader(count + 1, -1);
    for (int t = 1; t <= target; ++t)
        if (needed[t])
            for (int u : {layers_[t - 1].in0, layers_[t - 1].in1})
                if (u >= 0)
                    ++readers[u], reader[u] = t;
    ++readers[target];

    // A convolution whose only reader is a sum with a tensor made before it, and that sum's
    // only reader a PReLU (the graph's residual blocks), is run as one step: the sum and the
    // PReLU applied to each output block while it is in registers, neither tensor between them
    // ever written. Same operations in the same order, so the same floats.
    struct Fold {
        int into = 0;  // the tensor the step leaves
        int skip = -1;
        const float* alpha = nullptr;
    };
    std::vector<Fold> fold(count + 1);
    std::vector<char> folded(count + 1, 0);
    for (int t = 1; t <= target; ++t) {
        fold[t].into = t;
        const Layer& l = layers_[t - 1];
        // (The asked output itself is read by no layer: reader[] has none for it.)
        if (!needed[t] || l.kind != kConv || l.params[5] || l.c % 4 != 0 || readers[t] != 1 || reader[t] < 0)
            continue;
        const int u = reader[t];
        const Layer& sum = layers_[u - 1];
        const int other = sum.in0 == t ? sum.in1 : sum.in0;
        if (sum.kind != kAdd || sum.in0 == sum.in1 || other >= t)
            continue;
        fold[t].skip = other;
        fold[t].into = u;
        folded[u] = 1;
        if (readers[u] == 1 && reader[u] > 0 && layers_[reader[u] - 1].kind == kPrelu) {
            fold[t].alpha = layers_[reader[u] - 1].floats;
            fold[t].into = reader[u];
            folded[reader[u]] = 1;
        }
    }

    // Memory of tensors already read to the end is used again, in this run and the next ones:
    // fresh memory costs a page fault per page (under Wine each tensor of the face mesh's first
    // layers cost more to fault in than to compute). A run uses first what it has read to the
    // end itself, then what earlier runs left, and gives everything back at its end; runs side
    // by side each take what they need, so the kept memory is at most what the runs at one time
    // have needed (taking all that was left, a run beside another made the other allocate afresh,
    // and both gave everything back: the memory kept grew by a run's worth each time).
    std::vector<std::vector<float>> spare;
    std::vector<float> patch, panel;
    {
        const std::lock_guard<std::mutex> hold(memory_->lock);
        patch.swap(memory_->patch);
        panel.swap(memory_->panel);
    }
    auto take = [&](std::vector<float>& v, std::size_t n) {
        int mine = bestFit(spare, n);
        if (mine < 0 || spare[mine].capacity() < n) {
            const std::lock_guard<std::mutex> hold(memory_->lock);
            const int kept = bestFit(memory_->spare, n);
            if (kept >= 0 && (mine < 0 || memory_->spare[kept].capacity() >= n)) {
                takeOut(memory_->spare, kept, v);
                return;
            }
        }
        if (mine >= 0)
            takeOut(spare, mine, v);
    };
    std::vector<std::vector<float>> tensors(layers_.size() + 1);
    take(tensors[0], std::size_t(inH_) * inW_ * inC_);
    tensors[0].assign(input, input + std::size_t(inH_) * inW_ * inC_);
    auto sums = [&](const float* a, int aStride, int rows, int k, const float* w, const float* bias, const Epilogue& e,
                    int c, int cp, float* o) {
#if defined(ZRV_EYE_NET_AVX)
        if (wide_ && (!e.skip || c % 8 == 0))
            return multiplyWide(a, aStride, rows, k, w, bias, e, c, cp, o, panel);
#endif
        multiply(a, aStride, rows, k, w, bias, e, c, cp, o, panel);
    };
    auto release = [&](int u) {
        if (u > 0 && --readers[u] == 0)
            spare.push_back(std::move(tensors[u]));
    };
    for (int t = 1; t <= target; ++t) {
        if (!needed[t] || folded[t])
            continue;
        const Layer& l = layers_[t - 1];
        const Shape in = shapeOf(l.in0);
        const std::vector<float>& x = tensors[l.in0];
        std::vector<float>& y = tensors[fold[t].into];
        // Every kind but the channel pad writes each float of its output.
        take(y, std::size_t(l.h) * l.w * l.c);
        if (l.kind == kPadChannels)
            y.assign(std::size_t(l.h) * l.w * l.c, 0.0f);
        else
            y.resize(std::size_t(l.h) * l.w * l.c);
        switch (l.kind) {
        case kConv: {
            const int kh = l.params[0], kw = l.params[1], s = l.params[2], pt = l.params[3], pl = l.params[4];
            const int cp = paddedChannels(l.c), k = kh * kw * in.c;
            const float* w = l.floats;
            const float* bias = w + std::size_t(k) * cp;
            Epilogue e;
            e.alpha = l.params[5] ? bias + cp : fold[t].alpha;
            e.skip = fold[t].skip >= 0 ? tensors[fold[t].skip].data() : nullptr;
            if (kh == 1 && kw == 1 && s == 1) {
                sums(x.data(), in.c, l.h * l.w, k, w, bias, e, l.c, cp, y.data());
                break;
            }
            // Each output's input window gathered into a row of k floats (zeros outside the
            // input), then multiplied as a 1 × 1 convolution would be; a few blocks of rows at a
            // time, so that the rows are still in the cache when they are multiplied. A window
            // row's taps inside the input lie side by side there: one run of floats each.
            constexpr int kChunk = kRowBlock * 16;
            patch.resize(std::size_t(kChunk) * k);
            const int row = kw * in.c, pixels = l.h * l.w;
            for (int p0 = 0; p0 < pixels; p0 += kChunk) {
                const int p1 = std::min(pixels, p0 + kChunk);
                float* dst = patch.data();
                for (int p = p0; p < p1; ++p) {
                    const int oy = p / l.w, ox = p % l.w;
                    const int ix0 = ox * s - pl;
                    const int dx0 = std::max(0, -ix0), dx1 = std::min(kw, in.w - ix0);
                    for (int dy = 0; dy < kh; ++dy, dst += row) {
                        const int iy = oy * s - pt + dy;
                        if (iy < 0 || iy >= in.h || dx0 >= dx1) {
                            std::fill(dst, dst + row, 0.0f);
                            continue;
                        }
                        std::fill(dst, dst + dx0 * in.c, 0.0f);
                        const float* src = x.data() + (std::size_t(iy) * in.w + ix0 + dx0) * in.c;
                        const int n = (dx1 - dx0) * in.c;
                        for (int q = 0; q < n; ++q)
                            dst[dx0 * in.c + q] = src[q];
                        std::fill(dst + dx1 * in.c, dst + row, 0.0f);
                    }
                }
                Epilogue part = e;
                if (part.skip)
                    part.skip += std::size_t(p0) * l.c;
                sums(patch.data(), k, p1 - p0, k, w, bias, part, l.c, cp, y.data() + std::size_t(p0) * l.c);
            }
            break;
        }
        case kDepthwise:
#if defined(ZRV_EYE_NET_AVX)
            if (wide_ && l.c % 16 == 0) {
                depthwiseWide(x.data(), in.h, in.w, l.c, l.floats, l.params[2], l.params[3], l.params[4], l.h, l.w,
                              y.data());
                break;
            }
#endif
            depthwise(x.data(), in.h, in.w, l.c, l.floats, l.params[2], l.params[3], l.params[4], l.h, l.w, y.data());
            break;
        case kSigmoid:
            for (std::size_t i = 0; i < y.size(); ++i)
                y[i] = static_cast<float>(1.0 / (1.0 + std::exp(-double(x[i]))));
            break;
        case kAdd: {
            const std::vector<float>& b = tensors[l.in1];
            for (std::size_t i = 0; i < y.size(); ++i)
                y[i] = x[i] + b[i];
            break;
        }
        case kPrelu:
            std::copy(x.begin(), x.end(), y.begin());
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
        release(l.in0);
        release(l.in1);
        release(fold[t].skip);
    }
    out = std::move(tensors[target]);
    for (std::vector<float>& v : tensors)
        if (v.capacity() > 0)
            spare.push_back(std::move(v));
    const std::lock_guard<std::mutex> hold(memory_->lock);
    for (std::vector<float>& v : spare)
        memory_->spare.push_back(std::move(v));
    if (patch.capacity() > memory_->patch.capacity())
        memory_->patch.swap(patch);
    if (panel.capacity() > memory_->panel.capacity())
        memory_->panel.swap(panel);
}

namespace eye_net {

PointF EyeCrop::toPicture(double x, double y) const {
    double rx = (x / size - 0.5) * side;
    const double ry = (y / size - 0.5) * side;
    if (mirrored)
        rx = -rx;
    const double c = std::cos(angle), s = std::sin(angle);
    return {centre.x + c * rx - s * ry, centre.y + s * rx + c * ry};
}

void cropRows(const Picture& picture, const EyeCrop& crop, int rowBegin, int rowEnd, float* input) {
    if (picture.empty())
        throw ImagingError("eye crop of an empty picture");
    // Each crop pixel is the mean of n × n points spread over it, each read bilinearly (edge
    // pixels continued): enough not to alias where the crop shrinks the picture, without
    // averaging the whole square a large face's eye covers on a still of many megapixels.
    // Two by two at most: four by four placed faces-dev's eyes no better, on pictures enlarged
    // to 2400 px either, at four times the reads (5.5 ms for the face mesh's crop of a 5184-px
    // still under Wine).
    const int size = crop.size;
    if (size <= 0 || size > 1024)
        throw ImagingError("bad eye crop size");
    const double k = crop.side / size;
    const int n = std::clamp(static_cast<int>(std::ceil(k)), 1, kMaxSamples);
    const double c = std::cos(crop.angle) * k, s = std::sin(crop.angle) * k;
    const int ch = picture.channels(), w = picture.width(), h = picture.height();
    // A sample's picture point is centre + (c·cx − s·cy, s·cx + c·cy): the parts that depend on
    // the crop column alone (cx) and on the row alone (cy) are worked out once each, with the
    // same operations in the same order, so every point is the very same number as worked out
    // whole per sample (four crops of up to 16 samples a pixel each for a still).
    const int across = size * n;
    std::vector<double> along(std::size_t(across) * 2);  // per (u, i): centre.x + c·cx, centre.y + s·cx
    for (int u = 0; u < size; ++u)
        for (int i = 0; i < n; ++i) {
            const double cx = u + (i + 0.5) / n - size / 2.0;
            along[2 * (u * n + i)] = crop.centre.x + c * cx;
            along[2 * (u * n + i) + 1] = crop.centre.y + s * cx;
        }
    const double xMax = w - 1.0, yMax = h - 1.0;
    const int x0Max = w - 2 < 0 ? 0 : w - 2, y0Max = h - 2 < 0 ? 0 : h - 2;
    for (int v = std::max(rowBegin, 0); v < std::min(rowEnd, size); ++v)
        for (int u = 0; u < size; ++u) {
            double sum[3] = {0, 0, 0};
            for (int j = 0; j < n; ++j) {
                // Crop coordinates from 0 to size across, size / 2 at the centre.
                const double cy = v + (j + 0.5) / n - size / 2.0;
                const double sy = s * cy, cyc = c * cy;
                const double* a = along.data() + 2 * std::size_t(u) * n;
                for (int i = 0; i < n; ++i, a += 2) {
                    const double x = std::clamp(a[0] - sy, 0.0, xMax);
                    const double y = std::clamp(a[1] + cyc, 0.0, yMax);
                    const int x0 = std::min(static_cast<int>(x), x0Max);
                    const int y0 = std::min(static_cast<int>(y), y0Max);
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
            }
            // Mirrored: the crop's column u shows what column size − 1 − u would.
            float* o = input + (std::size_t(v) * size + (crop.mirrored ? size - 1 - u : u)) * 3;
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
}

std::vector<float> cropInput(const Picture& picture, const EyeCrop& crop) {
    std::vector<float> input(std::size_t(std::max(crop.size, 0)) * std::max(crop.size, 0) * 3);
    cropRows(picture, crop, 0, crop.size, input.data());
    return input;
}

}  // namespace eye_net

}  // namespace zrv::imaging
