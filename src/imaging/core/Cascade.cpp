/*
 * Finds objects in a grey picture with a boosted cascade read from XML text. Cascade::parse fills
 * flat tables of stages, trees, nodes, leaves and features, and prepare turns their coordinates
 * into offsets that fit integral images of one stride only. detectWindows cuts out the region,
 * shrinks it level by level, builds an IntegralImage of each level with that same stride, and
 * slides the window over it through evaluateFour and evaluate. Windows that pass every stage are
 * mapped back to picture coordinates, and groupDetections merges those that lie close together.
 * The laid-out cascades are kept in a cache under a lock; resizeGrey and shrinkToGrey make the
 * smaller pictures.
 */
#include "Cascade.h"

#include "Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <emmintrin.h>
#include <memory>
#include <type_traits>

namespace zrv::imaging {

// ---------------------------------------------------------------------------------------------
// A small XML reader: just enough for element trees with text, no attributes kept.

namespace {

// An element owns its children and its name, but `text` is a view into the string given to
// parseXml, so that string must outlive the tree. Only an element without children gets text; a
// self-closed one keeps it empty.
struct XmlNode {
    std::string name;
    std::string_view text;
    std::vector<std::unique_ptr<XmlNode>> children;

    // Looks at direct children only and gives the first of that name. The pointer belongs to the
    // tree.
    const XmlNode* child(std::string_view n) const {
        for (const auto& c : children)
            if (c->name == n)
                return c.get();
        return nullptr;
    }
    // For elements a cascade cannot do without: a missing one ends parsing with an ImagingError
    // that names it, so callers use the result unchecked.
    const XmlNode& need(std::string_view n) const {
        const XmlNode* c = child(n);
        if (!c)
            throw ImagingError("cascade without <" + std::string(n) + ">");
        return *c;
    }
};

// One pass over the text with a stack of open elements. The bottom entry is a nameless root that
// is never closed, and each new element is hung under the top of the stack. Text between tags is
// not copied, only marked by where it starts.
std::unique_ptr<XmlNode> parseXml(std::string_view s) {
    auto root = std::make_unique<XmlNode>();
    std::vector<XmlNode*> stack{root.get()};
    std::size_t i = 0;
    std::size_t textStart = 0;
    while (i < s.size()) {
        if (s[i] != '<') {
            ++i;
            continue;
        }
        if (s.compare(i, 4, "<!--") == 0) {
            // Comments are tested before the other "<!" forms because a comment may contain '>',
            // which would end the skip below too early.
            const std::size_t e = s.find("-->", i + 4);
            if (e == std::string_view::npos)
                throw ImagingError("unterminated comment in cascade");
            i = e + 3;
            continue;
        }
        if (s.compare(i, 2, "<?") == 0 || s.compare(i, 2, "<!") == 0) {
            i = s.find('>', i);
            if (i == std::string_view::npos)
                throw ImagingError("broken cascade text");
            ++i;
            continue;
        }
        const std::size_t close = s.find('>', i);
        if (close == std::string_view::npos)
            throw ImagingError("broken cascade text");
        if (s[i + 1] == '/') {
            // Only the nameless root is open here, so this closing tag has no partner; popping
            // would leave the stack empty for the next element.
            if (stack.size() < 2)
                throw ImagingError("unbalanced cascade text");
            XmlNode* n = stack.back();
            // For a childless element the last tag opened was its own, so textStart still marks
            // the start of its text. With children it would point into one of them.
            if (n->children.empty())
                n->text = s.substr(textStart, i - textStart);
            stack.pop_back();
        } else {
            std::size_t nameEnd = i + 1;
            while (nameEnd < close && s[nameEnd] != ' ' && s[nameEnd] != '/' && s[nameEnd] != '\t' &&
                   s[nameEnd] != '\n' && s[nameEnd] != '\r')
                ++nameEnd;
            auto n = std::make_unique<XmlNode>();
            n->name = std::string(s.substr(i + 1, nameEnd - i - 1));
            // The pointer is taken before the move. It stays valid while `children` grows, since
            // growing moves the owning pointers and not the nodes.
            XmlNode* raw = n.get();
            stack.back()->children.push_back(std::move(n));
            // A tag such as <a/> is complete at once: it is never pushed, so no closing tag is
            // expected for it.
            if (s[close - 1] != '/') {
                stack.push_back(raw);
                textStart = close + 1;
            }
        }
        i = close + 1;
    }
    // More than the root left means that some element was never closed, as in a file cut short.
    if (stack.size() != 1)
        throw ImagingError("unbalanced cascade text");
    return root;
}

// Reads numbers parted by white space until something is not a number, so "0 -1 12 0.5" gives four
// values and empty text gives none. Callers check the count themselves.
std::vector<double> numbers(std::string_view text) {
    std::vector<double> out;
    // strtod needs a terminating zero, which a view into the middle of the file does not have,
    // hence the copy.
    std::string buf(text);
    const char* p = buf.c_str();
    char* end = nullptr;
    for (;;) {
        const double v = std::strtod(p, &end);
        if (end == p)
            break;
        out.push_back(v);
        p = end;
    }
    return out;
}

// Takes the first number of the element's text and drops any fraction.
int integer(const XmlNode& n) {
    const std::vector<double> v = numbers(n.text);
    if (v.empty())
        throw ImagingError("cascade value is not a number: <" + n.name + ">");
    return static_cast<int>(v[0]);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

IntegralImage::IntegralImage(const Picture& grey) : IntegralImage(grey, grey.width() + 1) {}

// Upright and squared sums only; the sums for turned rectangles cost another pass and are made on
// request.
IntegralImage::IntegralImage(const Picture& grey, int stride) : IntegralImage(grey, stride, false) {}

// Entry (x, y), at y * stride + x, holds the sum of all pixels left of x and above y, so row 0 and
// column 0 are zero. For the picture 1 2 / 3 4 the rows are 0 0 0, 0 1 3 and 0 4 10. A stride
// wider than needed lets pictures of several sizes share one set of offsets.
IntegralImage::IntegralImage(const Picture& grey, int stride, bool tilted)
    : width_(grey.width()), height_(grey.height()), stride_(stride) {
    if (grey.bitsPerPixel() != 8)
        throw ImagingError("integral image needs a grey picture");
    // A row has one entry more than the picture has pixels, for the zero column on the left.
    if (stride_ < width_ + 1)
        throw ImagingError("integral image stride too narrow");
    const int st = stride_;
    // Eight entries past the end: four windows two pixels apart are read as eight neighbours.
    sum_.assign(static_cast<std::size_t>(st) * (height_ + 1) + 8, 0);
    // Squares are summed in doubles: at 255² = 65025 a pixel, a signed 32-bit sum would overflow
    // after 33025 white pixels, while a double holds whole numbers exactly up to 2^53.
    sq_.assign(sum_.size(), 0.0);
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* r = grey.row(y);
        std::int32_t rowSum = 0;
        double rowSq = 0;
        // Points at column 1 of the row below, so s[x - st] is the entry straight above. For the
        // first picture row that is the zero row, which needs no case of its own.
        std::int32_t* s = &sum_[static_cast<std::size_t>(y + 1) * st + 1];
        double* q = &sq_[static_cast<std::size_t>(y + 1) * st + 1];
        for (int x = 0; x < width_; ++x) {
            rowSum += r[x];
            rowSq += double(r[x]) * r[x];
            s[x] = s[x - st] + rowSum;
            q[x] = q[x - st] + rowSq;
        }
    }
    if (!tilted)
        return;
    // A cone's sum, row by row, is a difference of row prefix sums P(y', x + k) - P(y', x - k - 1)
    // with k = y - y': the first terms add up along a diagonal running up to the right (A), the
    // second along one running up to the left (B). P is 0 left of the picture and the row's
    // total right of it, where A then sums whole rows (the running total of row totals).
    const int w = width_;
    // Entry (x, y + 1) is the sum of the cone that opens upwards from pixel (x, y). With rows 1 2
    // 3 and 4 5 6, the cone of the 5 is 5 + 1 + 2 + 3 = 11: A is 9 + 6 = 15, B is 4 + 0 = 4, and
    // 15 - 4 = 11.
    tilted_.assign(sum_.size(), 0);
    std::vector<std::int64_t> prefix(static_cast<std::size_t>(w) + 1);  // prefix[x + 1] = P(y, x)
    std::vector<std::int64_t> aPrev(w + 1, 0), bPrev(w + 1, 0), aCur(w + 1), bCur(w + 1);
    std::int64_t wholeRows = 0;  // sum of every row above the current one
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* r = grey.row(y);
        prefix[0] = 0;
        for (int x = 0; x < w; ++x)
            prefix[x + 1] = prefix[x] + r[x];
        for (int x = 0; x <= w; ++x) {
            // At x = w the diagonal to the upper right has already left the picture, where each
            // row above counts with its whole total.
            const std::int64_t up = x + 1 <= w ? aPrev[x + 1] : wholeRows;
            aCur[x] = prefix[std::min(x, w - 1) + 1] + up;
            bCur[x] = x > 0 ? prefix[x] + bPrev[x - 1] : 0;
            // A and B add up whole row prefixes and can far outgrow the cone, so they are kept in
            // 64 bits and only their difference is narrowed.
            tilted_[static_cast<std::size_t>(y + 1) * st + x] = static_cast<std::int32_t>(aCur[x] - bCur[x]);
        }
        // Added only after the row is done, because the loop above needs the total of the rows
        // before it.
        wholeRows += prefix[w];
        std::swap(aPrev, aCur);
        std::swap(bPrev, bCur);
    }
}

// The rectangle's sum from its four corner entries; it must lie inside the picture, as nothing is
// checked here. For 1 2 / 3 4, sum(1, 0, 1, 2) is 10 - 0 - 4 + 0 = 6, the right column. Widening
// the first term carries the whole expression in 64 bits.
std::int64_t IntegralImage::sum(int x, int y, int w, int h) const {
    const int st = stride();
    const std::int32_t* s = sum_.data();
    return std::int64_t(s[(y + h) * st + x + w]) - s[y * st + x + w] - s[(y + h) * st + x] + s[y * st + x];
}

// Reads the file into flat tables that refer to each other by index: a stage to a run of weak
// classifiers, a weak classifier to its first node and first leaf, a node to a feature. References
// are checked at the end, once all tables are complete. Nothing is returned from a file that fails
// on the way.
Cascade Cascade::parse(std::string_view xml) {
    const std::unique_ptr<XmlNode> root = parseXml(xml);
    const XmlNode* storage = root->child("opencv_storage");
    if (!storage)
        throw ImagingError("not a cascade file");
    const XmlNode* c = storage->child("cascade");
    if (!c)
        throw ImagingError("cascade in an older layout");
    Cascade k;
    const std::string_view type = c->need("featureType").text;
    if (type.find("LBP") != std::string_view::npos)
        k.lbp_ = true;
    else if (type.find("HAAR") == std::string_view::npos)
        throw ImagingError("unsupported feature type");
    k.winW_ = integer(c->need("width"));
    k.winH_ = integer(c->need("height"));
    // The lower bound also matters to prepare, which takes a one-pixel border off the window and
    // needs an area left inside.
    if (k.winW_ < 4 || k.winH_ < 4 || k.winW_ > 200 || k.winH_ > 200)
        throw ImagingError("implausible cascade window");

    for (const auto& st : c->need("stages").children) {
        Stage stage;
        stage.threshold = static_cast<float>(numbers(st->need("stageThreshold").text).at(0));
        // Weak classifiers are appended stage by stage, so a stage is fully described by its first
        // index and a count.
        stage.firstWeak = static_cast<int>(k.weaks_.size());
        for (const auto& w : st->need("weakClassifiers").children) {
            const std::vector<double> in = numbers(w->need("internalNodes").text);
            const std::vector<double> lv = numbers(w->need("leafValues").text);
            // Only the starts of the nodes and leaves are stored. Where they end is where the next
            // weak classifier begins, or the end of the table for the last one.
            Weak weak{static_cast<int>(k.nodes_.size()), static_cast<int>(k.leaves_.size())};
            // Numbers per node: left, right and feature, then eight subset words for LBP or one
            // threshold for HAAR. Eight numbers in a HAAR tree are therefore two nodes.
            const std::size_t per = k.lbp_ ? 3 + 8 : 4;
            if (in.empty() || in.size() % per != 0)
                throw ImagingError("malformed cascade node");
            for (std::size_t i = 0; i < in.size(); i += per) {
                Node n{};
                n.left = static_cast<int>(in[i]);
                n.right = static_cast<int>(in[i + 1]);
                n.feature = static_cast<int>(in[i + 2]);
                if (k.lbp_) {
                    n.subset = static_cast<int>(k.subsets_.size());
                    // The step through 64 bits keeps the bit pattern of a word written without
                    // sign: 4294967295 becomes -1, all bits set. A direct conversion of such a
                    // double to 32 bits is undefined.
                    for (int j = 0; j < 8; ++j)
                        k.subsets_.push_back(static_cast<std::int32_t>(static_cast<std::int64_t>(in[i + 3 + j])));
                } else {
                    n.threshold = static_cast<float>(in[i + 3]);
                }
                k.nodes_.push_back(n);
            }
            for (double v : lv)
                k.leaves_.push_back(static_cast<float>(v));
            k.weaks_.push_back(weak);
        }
        stage.weakCount = static_cast<int>(k.weaks_.size()) - stage.firstWeak;
        k.stages_.push_back(stage);
    }
    for (const auto& f : c->need("features").children) {
        Feature feat;
        if (k.lbp_) {
            const std::vector<double> r = numbers(f->need("rect").text);
            if (r.size() < 4)
                throw ImagingError("malformed cascade feature");
            feat.block = {int(r[0]), int(r[1]), int(r[2]), int(r[3])};
            // The rectangle is only the top left cell of a grid of three by three equal cells, so
            // three widths and three heights must fit into the window.
            if (feat.block.x < 0 || feat.block.y < 0 || feat.block.width <= 0 || feat.block.height <= 0 ||
                feat.block.x + 3 * feat.block.width > k.winW_ || feat.block.y + 3 * feat.block.height > k.winH_)
                throw ImagingError("cascade feature outside its window");
        } else {
            const XmlNode* tilted = f->child("tilted");
            // A feature without the element counts as upright.
            feat.tilted = tilted && integer(*tilted) != 0;
            k.hasTilted_ = k.hasTilted_ || feat.tilted;
            for (const auto& r : f->need("rects").children) {
                const std::vector<double> v = numbers(r->text);
                // Each rectangle has five numbers, x, y, width, height and weight. A fourth
                // rectangle is refused before it is stored, as a node is evaluated with three.
                if (v.size() < 5 || feat.rectCount == 3)
                    throw ImagingError("malformed cascade feature");
                HaarRect hr{{int(v[0]), int(v[1]), int(v[2]), int(v[3])}, float(v[4])};
                const Rect& q = hr.r;
                // A turned rectangle starts at its top corner (x, y) and runs `width` down to the
                // right and `height` down to the left. One at (5, 0) of 3 by 2 thus covers columns
                // 3 to 8 and rows 0 to 5, which is what the test measures against the window.
                const bool inside =
                    feat.tilted ? q.x - q.height >= 0 && q.y >= 0 && q.x + q.width <= k.winW_ &&
                                      q.y + q.width + q.height <= k.winH_
                                : q.x >= 0 && q.y >= 0 && q.x + q.width <= k.winW_ && q.y + q.height <= k.winH_;
                if (q.width < 0 || q.height < 0 || !inside)
                    throw ImagingError("cascade feature outside its window");
                feat.rects[feat.rectCount++] = hr;
            }
        }
        k.features_.push_back(feat);
    }
    // Every reference must land inside the tables, so evaluation needs no checks.
    for (std::size_t wi = 0; wi < k.weaks_.size(); ++wi) {
        // The same rule for the end of a tree's nodes is used again below and in prepare.
        const int nodeEnd = wi + 1 < k.weaks_.size() ? k.weaks_[wi + 1].firstNode : int(k.nodes_.size());
        const int leafEnd = wi + 1 < k.weaks_.size() ? k.weaks_[wi + 1].firstLeaf : int(k.leaves_.size());
        const int nodeCount = nodeEnd - k.weaks_[wi].firstNode, leafCount = leafEnd - k.weaks_[wi].firstLeaf;
        for (int ni = k.weaks_[wi].firstNode; ni < nodeEnd; ++ni) {
            const Node& n = k.nodes_[ni];
            if (n.feature < 0 || n.feature >= int(k.features_.size()))
                throw ImagingError("cascade node names a missing feature");
            // A link above zero is a node's index within its own tree; zero or below is a leaf's
            // index with the sign turned. So 1 leads to the second node and -2 to the third leaf.
            // Zero can mean the first leaf because no link needs to name the root.
            for (int next : {n.left, n.right})
                if ((next > 0 && next >= nodeCount) || (next <= 0 && -next >= leafCount))
                    throw ImagingError("cascade node points outside its tree");
            // The LBP walk in evaluate looks at the first node only and picks one of two leaves,
            // so any larger tree would be read wrongly.
            if (k.lbp_ && (n.left > 0 || n.right > 0 || leafCount != 2))
                throw ImagingError("only stump LBP cascades are supported");
        }
    }
    // Evaluation takes the margin from the last stage, which therefore has to exist.
    if (k.stages_.empty())
        throw ImagingError("cascade without stages");
    if (!k.lbp_) {
        int most = 0;
        bool shaped = true;
        for (std::size_t wi = 0; wi < k.weaks_.size(); ++wi) {
            const int nodeEnd = wi + 1 < k.weaks_.size() ? k.weaks_[wi + 1].firstNode : int(k.nodes_.size());
            const int count = nodeEnd - k.weaks_[wi].firstNode;
            most = std::max(most, count);
            const Node& root = k.nodes_[k.weaks_[wi].firstNode];
            // Two nodes fit the branch-free layout when exactly one link of the root leads to the
            // second node and, as checked below, that node leads to leaves only. `most` then
            // becomes 1 or 2, and a cascade that mixes both sizes uses the two-node form.
            if (count > 2 || (count == 2 && !((root.left == 1) != (root.right == 1))))
                shaped = false;
            if (count == 2) {
                const Node& child = k.nodes_[k.weaks_[wi].firstNode + 1];
                shaped = shaped && child.left <= 0 && child.right <= 0;
            }
        }
        // The branch-free tree layout reads the upright sums only.
        k.treeNodes_ = shaped && !k.hasTilted_ ? most : 0;
    }
    return k;
}

// Turns every rectangle corner into an offset from the window's first entry. The offsets depend on
// the stride and not on the picture, so one result serves every integral image of that stride and
// is useless for any other.
Cascade::Prepared Cascade::prepare(int stride) const {
    Prepared p;
    p.stride = stride;
    // With a stride of 32, corner (3, 2) is offset 67.
    auto corner = [stride](int x, int y) { return y * stride + x; };
    if (lbp_) {
        for (const Feature& f : features_) {
            // The sixteen corners of the three by three cells, numbered row by row: cell (i, j)
            // has its top left corner at j * 4 + i.
            std::array<int, 16> o{};
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i)
                    o[j * 4 + i] = corner(f.block.x + i * f.block.width, f.block.y + j * f.block.height);
            p.lbp.push_back(o);
        }
    } else {
        p.haar.reserve(nodes_.size());
        // One entry per node and not per feature, so the indices kept in the weak classifiers fit
        // this table as well. A feature used by two nodes is laid out twice.
        for (const Node& n : nodes_) {
            const Feature& f = features_[n.feature];
            // Starts as zeros, so a missing second or third rectangle has weight 0 and adds
            // nothing. The sums can then take all three without asking how many there are.
            Prepared::HaarNode h{};
            for (int r = 0; r < f.rectCount; ++r) {
                const Rect& q = f.rects[r].r;
                if (f.tilted) {
                    // The turned rectangle is the cone below its bottom corner, less those
                    // below its side corners, plus the one above its top pixel (cone (x, y)
                    // is entry (x, y + 1)).
                    h.ofs[r][0] = corner(q.x, q.y);
                    h.ofs[r][1] = corner(q.x + q.width, q.y + q.width);
                    h.ofs[r][2] = corner(q.x - q.height, q.y + q.height);
                    h.ofs[r][3] = corner(q.x + q.width - q.height, q.y + q.width + q.height);
                } else {
                    h.ofs[r][0] = corner(q.x, q.y);
                    h.ofs[r][1] = corner(q.x + q.width, q.y);
                    h.ofs[r][2] = corner(q.x, q.y + q.height);
                    h.ofs[r][3] = corner(q.x + q.width, q.y + q.height);
                }
                h.weight[r] = f.rects[r].weight;
                // Equals the weight only where the weight is whole; integerSums, worked out below,
                // tells whether these may be used.
                h.intWeight[r] = static_cast<std::int32_t>(f.rects[r].weight);
            }
            p.tiltedNode.push_back(f.tilted ? 1 : 0);
            h.threshold = n.threshold;
            h.left = n.left;
            h.right = n.right;
            p.haar.push_back(h);
        }
        p.treeNodes = treeNodes_;
        // The largest weighted sum a node can take: each rectangle's area full of 255.
        p.integerSums = !hasTilted_;
        for (const Node& n : nodes_) {
            const Feature& f = features_[n.feature];
            double most = 0;
            for (int r = 0; r < f.rectCount; ++r) {
                const float w = f.rects[r].weight;
                if (w != std::trunc(w) || std::fabs(w) > 64)
                    p.integerSums = false;
                most += std::fabs(w) * f.rects[r].r.width * f.rects[r].r.height * 255.0;
            }
            // Below 2^24 = 16777216 a float holds every whole number exactly, so float and integer
            // sums agree. A 12 by 6 rectangle of weight -1 with a 4 by 6 one of weight 3 reaches
            // at most 2 * 72 * 255 = 36720.
            if (most >= double(1 << 24))
                p.integerSums = false;
        }
        if (treeNodes_ > 0) {
            p.trees.reserve(weaks_.size());
            for (std::size_t wi = 0; wi < weaks_.size(); ++wi) {
                const Weak& w = weaks_[wi];
                const int nodeEnd = wi + 1 < weaks_.size() ? weaks_[wi + 1].firstNode : int(nodes_.size());
                // In a one-node tree the second node stays all zero; whatever its comparison
                // gives, both table entries hold the same leaf.
                Prepared::HaarTree t{};
                t.node[0] = p.haar[w.firstNode];
                if (nodeEnd - w.firstNode == 2)
                    t.node[1] = p.haar[w.firstNode + 1];
                // Works out the leaf for each pair of outcomes ahead of time, r0 for the root and
                // r1 for the second node, 1 meaning below the threshold and so the left link. With
                // root links 1 and 0 and child links -1 and -2, the table holds leaves 0, 0, 2, 1.
                for (int r0 = 0; r0 < 2; ++r0)
                    for (int r1 = 0; r1 < 2; ++r1) {
                        int next = r0 ? t.node[0].left : t.node[0].right;
                        if (next > 0)
                            next = r1 ? t.node[1].left : t.node[1].right;
                        t.leaf[(r0 << 1) | r1] = leaves_[w.firstLeaf - next];
                    }
                p.trees.push_back(t);
            }
        }
        // Copies in separate arrays, since fourStages is outside the class and is handed plain
        // pointers.
        for (const Stage& st : stages_) {
            p.stageThresholds.push_back(st.threshold);
            p.stageFirstWeak.push_back(st.firstWeak);
            p.stageWeakCount.push_back(st.weakCount);
        }
        // Contrast is normalised over the window less a one-pixel border.
        p.normOfs[0] = corner(1, 1);
        p.normOfs[1] = corner(winW_ - 1, 1);
        p.normOfs[2] = corner(1, winH_ - 1);
        p.normOfs[3] = corner(winW_ - 1, winH_ - 1);
        // For a window of 24 by 24 this is 22 * 22 = 484; the sums taken at normOfs cover the same
        // pixels.
        p.normArea = double(winW_ - 2) * (winH_ - 2);
    }
    return p;
}

// Gives the cascade laid out for this stride, from the cache when it is there. The result is
// shared: it stays valid for its holder even after the cache has dropped it.
std::shared_ptr<const Cascade::Prepared> Cascade::prepared(int stride) const {
    constexpr std::size_t kKept = 8;
    PreparedCache& cache = *preparedCache_;
    {
        std::lock_guard<std::mutex> g(cache.lock);
        for (const auto& p : cache.kept)
            if (p->stride == stride)
                return p;
    }
    // Laid out without holding the lock, so other threads are not kept waiting. Two threads may
    // then make the same stride at once; both results are equal and the second merely takes up a
    // place.
    auto made = std::make_shared<const Prepared>(prepare(stride));
    std::lock_guard<std::mutex> g(cache.lock);
    // The longest-kept entry goes first, by when it was added and not by when it was last used.
    if (cache.kept.size() >= kKept)
        cache.kept.erase(cache.kept.begin());
    cache.kept.push_back(made);
    return made;
}

template <class Below>
int Cascade::walkTrees(const Prepared& p, int first, double* margin, Below below) const {
    // `below` answers 1 when a node's sum is under its threshold and 0 otherwise. Returned is the
    // index of the stage that rejected the window, or the stage count. `first` must be less than
    // that count, or the final margin would come from a total of zero.
    const int stageCount = static_cast<int>(stages_.size());
    const Prepared::HaarTree* trees = p.trees.data();
    float total = 0;
    for (int si = first; si < stageCount; ++si) {
        const Stage& st = stages_[si];
        // Each stage is judged by its own sum; nothing carries over from the stage before, so a
        // walk can start at any stage.
        total = 0;
        const Prepared::HaarTree* t = trees + st.firstWeak;
        const Prepared::HaarTree* tEnd = t + st.weakCount;
        if (p.treeNodes == 1)
            for (; t != tEnd; ++t)
                total += t->leaf[below(t->node[0]) << 1];
        else
            for (; t != tEnd; ++t)
                total += t->leaf[(below(t->node[0]) << 1) | below(t->node[1])];
        // A total equal to the threshold passes. A rejected window therefore has a negative margin
        // and an accepted one a margin of zero or more.
        if (total < st.threshold) {
            if (margin)
                *margin = double(total) - st.threshold;
            return si;
        }
    }
    if (margin)
        *margin = double(total) - stages_.back().threshold;
    return stageCount;
}

// The two-node tree layout with integer sums, from stage `first` on, for the window whose
// sums start at `s` and whose contrast is `contrast`.
int Cascade::evaluateTrees(const Prepared& p, const std::int32_t* s, float contrast, int first, double* margin) const {
    // Valid only with integerSums: the weights are then whole, and v is small enough to become a
    // float without rounding.
    auto belowInt = [s, contrast](const Prepared::HaarNode& n) {
        const std::int32_t v = n.intWeight[0] * (s[n.ofs[0][3]] - s[n.ofs[0][1]] - s[n.ofs[0][2]] + s[n.ofs[0][0]]) +
                               n.intWeight[1] * (s[n.ofs[1][3]] - s[n.ofs[1][1]] - s[n.ofs[1][2]] + s[n.ofs[1][0]]) +
                               n.intWeight[2] * (s[n.ofs[2][3]] - s[n.ofs[2][1]] - s[n.ofs[2][2]] + s[n.ofs[2][0]]);
        return static_cast<int>(static_cast<float>(v) < n.threshold * contrast);
    };
    return walkTrees(p, first, margin, belowInt);
}

// Runs one window, with its top left corner at (x, y), through all stages. `p` must be laid out
// for the stride of `ii` and the window must lie inside the picture; neither is checked. Returns
// the rejecting stage or the stage count, and the distance from that stage's threshold in
// `margin`.
int Cascade::evaluate(const Prepared& p, const IntegralImage& ii, int x, int y, double* margin) const {
    const int base = y * ii.stride() + x;
    const std::int32_t* s = ii.sums() + base;
    const int stageCount = static_cast<int>(stages_.size());
    float total = 0;
    if (lbp_) {
        for (int si = 0; si < stageCount; ++si) {
            const Stage& st = stages_[si];
            total = 0;
            for (int wi = st.firstWeak; wi < st.firstWeak + st.weakCount; ++wi) {
                const Weak& w = weaks_[wi];
                const Node& n = nodes_[w.firstNode];
                const std::array<int, 16>& o = p.lbp[n.feature];
                auto block = [s, &o](int a, int b, int c, int d) { return s[o[d]] - s[o[b]] - s[o[c]] + s[o[a]]; };
                // Corners 5, 6, 9 and 10 enclose the middle cell. Its eight neighbours give one
                // bit each, clockwise from 128 at the top left to 1 at the left, set when the
                // neighbour's sum is at least the middle's. Only top and left reaching it gives 64
                // + 1 = 65.
                const int centre = block(5, 6, 9, 10);
                const int code = (block(0, 1, 4, 5) >= centre ? 128 : 0) | (block(1, 2, 5, 6) >= centre ? 64 : 0) |
                                 (block(2, 3, 6, 7) >= centre ? 32 : 0) | (block(6, 7, 10, 11) >= centre ? 16 : 0) |
                                 (block(10, 11, 14, 15) >= centre ? 8 : 0) | (block(9, 10, 13, 14) >= centre ? 4 : 0) |
                                 (block(8, 9, 12, 13) >= centre ? 2 : 0) | (block(4, 5, 8, 9) >= centre ? 1 : 0);
                const std::int32_t* subset = &subsets_[n.subset];
                // The subset is a table of 256 bits in eight words. Code 65 is bit 1 of word 2; a
                // set bit chooses the first leaf, a clear one the second.
                total += leaves_[w.firstLeaf + ((subset[code >> 5] & (1 << (code & 31))) ? 0 : 1)];
            }
            if (total < st.threshold) {
                if (margin)
                    *margin = double(total) - st.threshold;
                return si;
            }
        }
        if (margin)
            *margin = double(total) - stages_.back().threshold;
        return stageCount;
    }
    // A node compares its weighted rectangle sum with its threshold times the window's
    // contrast (the square root of area² × variance), which equals comparing the normalised
    // feature with the threshold without a division per node.
    const double sum = double(s[p.normOfs[3]]) - s[p.normOfs[1]] - s[p.normOfs[2]] + s[p.normOfs[0]];
    const double* q = ii.squares() + base;
    const double sq = q[p.normOfs[3]] - q[p.normOfs[1]] - q[p.normOfs[2]] + q[p.normOfs[0]];
    // Four pixels 1, 1, 3, 3 have the sum 8 and the squares 20, so nf is 4 * 20 - 64 = 16 and the
    // contrast 4. A node threshold of 0.5 is then compared as 2.
    const double nf = p.normArea * sq - sum * sum;
    // An even window has no variance, and rounding may bring the difference below zero; 1 avoids
    // the root of a negative number and thresholds of zero.
    const float contrast = nf > 0 ? static_cast<float>(std::sqrt(nf)) : 1.0f;
    // The same comparison with fractional weights, for cascades where the integer form does not
    // hold.
    auto below = [s, contrast](const Prepared::HaarNode& n) {
        const float v = n.weight[0] * float(s[n.ofs[0][3]] - s[n.ofs[0][1]] - s[n.ofs[0][2]] + s[n.ofs[0][0]]) +
                        n.weight[1] * float(s[n.ofs[1][3]] - s[n.ofs[1][1]] - s[n.ofs[1][2]] + s[n.ofs[1][0]]) +
                        n.weight[2] * float(s[n.ofs[2][3]] - s[n.ofs[2][1]] - s[n.ofs[2][2]] + s[n.ofs[2][0]]);
        return static_cast<int>(v < n.threshold * contrast);
    };
    if (p.treeNodes > 0 && p.integerSums)
        return evaluateTrees(p, s, contrast, 0, margin);
    if (p.treeNodes > 0)
        return walkTrees(p, 0, margin, below);
    const Prepared::HaarNode* nodes = p.haar.data();
    const std::uint8_t* tiltedNode = p.tiltedNode.data();
    const std::int32_t* t = ii.tiltedSums() ? ii.tiltedSums() + base : nullptr;
    // Cascades with turned features get here because their treeNodes is 0. They need an integral
    // image built with its third argument true.
    if (hasTilted_ && !t)
        throw ImagingError("cascade with turned features on an integral image without tilted sums");
    const Weak* weaks = weaks_.data();
    const float* leaves = leaves_.data();
    for (int si = 0; si < stageCount; ++si) {
        const Stage& st = stages_[si];
        total = 0;
        const Weak* w = weaks + st.firstWeak;
        const Weak* wEnd = w + st.weakCount;
        for (; w != wEnd; ++w) {
            const Prepared::HaarNode* tree = nodes + w->firstNode;
            const std::uint8_t* treeTilted = tiltedNode + w->firstNode;
            // Starts at the root and follows the links until one is zero or below, which is a
            // leaf's index with the sign turned.
            int idx = 0;
            do {
                const Prepared::HaarNode& n = tree[idx];
                // Turned and upright nodes may share a tree, so the table of sums is chosen node
                // by node.
                const std::int32_t* a = treeTilted[idx] ? t : s;
                const float v = n.weight[0] * float(a[n.ofs[0][3]] - a[n.ofs[0][1]] - a[n.ofs[0][2]] + a[n.ofs[0][0]]) +
                                n.weight[1] * float(a[n.ofs[1][3]] - a[n.ofs[1][1]] - a[n.ofs[1][2]] + a[n.ofs[1][0]]) +
                                n.weight[2] * float(a[n.ofs[2][3]] - a[n.ofs[2][1]] - a[n.ofs[2][2]] + a[n.ofs[2][0]]);
                idx = v < n.threshold * contrast ? n.left : n.right;
            } while (idx > 0);
            total += leaves[w->firstLeaf - idx];
        }
        if (total < st.threshold) {
            if (margin)
                *margin = double(total) - st.threshold;
            return si;
        }
    }
    if (margin)
        *margin = double(total) - stages_.back().threshold;
    return stageCount;
}

namespace {

// The entries s[k·step], k = 0 … 3 (Step 0: `step` apart).
template <int Step>
inline __m128i fourApart(const std::int32_t* s, int step) {
    // Step is known when compiled, so each version keeps just its own way of loading. Four
    // neighbours are one plain load.
    if (Step == 1)
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    if (Step == 2) {
        // Loads eight entries and keeps the even ones, 0, 2, 4 and 6. Entry 7 is read without
        // being needed, which is what the spare entries after the integral image are for. The
        // casts only relabel the bits.
        const __m128 lo = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
        const __m128 hi = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4)));
        return _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
    }
    // The arguments run from the highest lane to the lowest, so window 0 ends up in lane 0.
    return _mm_set_epi32(s[3 * step], s[2 * step], s[step], s[0]);
}

// Each lane of the mask is all ones or all zeros, as comparisons give them, so this picks a value
// per lane without a branch.
inline __m128 choose(__m128 mask, __m128 ifSet, __m128 otherwise) {
    return _mm_or_ps(_mm_and_ps(mask, ifSet), _mm_andnot_ps(mask, otherwise));
}

template <int Step>
inline __m128i fourRects(const std::int32_t* s, int step, const std::int32_t* o) {
    return _mm_add_epi32(_mm_sub_epi32(_mm_sub_epi32(fourApart<Step>(s + o[3], step), fourApart<Step>(s + o[1], step)),
                                       fourApart<Step>(s + o[2], step)),
                         fourApart<Step>(s + o[0], step));
}

// Each product and partial sum is exact in a float (integerSums), so the float sum of the
// weighted rectangle sums is the integer sum evaluate compares.
template <int Step>
inline __attribute__((always_inline)) __m128 fourBelow(const Cascade::Prepared::HaarNode& n, const std::int32_t* s,
                                                        int step, __m128 contrast) {
    // Does for four windows what belowInt does for one; the result has all bits set in the lanes
    // that are below the threshold.
    __m128 v = _mm_mul_ps(_mm_set1_ps(n.weight[0]), _mm_cvtepi32_ps(fourRects<Step>(s, step, n.ofs[0])));
    v = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(n.weight[1]), _mm_cvtepi32_ps(fourRects<Step>(s, step, n.ofs[1]))));
    v = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(n.weight[2]), _mm_cvtepi32_ps(fourRects<Step>(s, step, n.ofs[2]))));
    return _mm_cmplt_ps(v, _mm_mul_ps(_mm_set1_ps(n.threshold), contrast));
}

// The stages of four windows side by side until at most one is left; `alive` the windows not
// yet rejected, `total` their last stage's sums; returns the stage reached.
template <int Step>
int fourStages(const Cascade::Prepared& p, const std::int32_t* s, int step, __m128 c, int first, int stageCount,
               const float* thresholds, const int* firstWeak, const int* weakCount, int& alive, __m128& total,
               int passed[4], double margin[4]) {
    const Cascade::Prepared::HaarTree* trees = p.trees.data();
    int si = first;
    for (; si < stageCount && alive; ++si) {
        // Lanes already rejected are summed along with the rest, since leaving them out would save
        // nothing; `alive` keeps their results out below.
        total = _mm_setzero_ps();
        const Cascade::Prepared::HaarTree* t = trees + firstWeak[si];
        const Cascade::Prepared::HaarTree* tEnd = t + weakCount[si];
        if (p.treeNodes == 1)
            for (; t != tEnd; ++t)
                total = _mm_add_ps(total, choose(fourBelow<Step>(t->node[0], s, step, c), _mm_set1_ps(t->leaf[2]),
                                                 _mm_set1_ps(t->leaf[0])));
        else
            for (; t != tEnd; ++t) {
                const __m128 root = fourBelow<Step>(t->node[0], s, step, c);
                const __m128 child = fourBelow<Step>(t->node[1], s, step, c);
                // Same order as HaarTree::leaf: 3 for both nodes below, 2 for the root alone, 1
                // for the second node alone, 0 for neither.
                const __m128 ifRoot = choose(child, _mm_set1_ps(t->leaf[3]), _mm_set1_ps(t->leaf[2]));
                const __m128 ifNot = choose(child, _mm_set1_ps(t->leaf[1]), _mm_set1_ps(t->leaf[0]));
                total = _mm_add_ps(total, choose(root, ifRoot, ifNot));
            }
        // Masking with `alive` makes each window's first failure its last entry; a later stage
        // cannot overwrite its `passed` and `margin`.
        const int failed = _mm_movemask_ps(_mm_cmplt_ps(total, _mm_set1_ps(thresholds[si]))) & alive;
        if (failed) {
            alignas(16) float totals[4];
            _mm_store_ps(totals, total);
            for (int k = 0; k < 4; ++k)
                if (failed & (1 << k)) {
                    passed[k] = si;
                    margin[k] = double(totals[k]) - thresholds[si];
                }
            alive &= ~failed;
        }
        // Clearing the lowest set bit leaves nothing when one window remains: 4 & 3 is 0, while 5
        // & 4 is 4. This stage is already passed, so the walk goes on from the next.
        if (alive && !(alive & (alive - 1)))
            return si + 1;
    }
    return si;
}

}  // namespace

// Evaluates the windows at x, x + step, x + 2 * step and x + 3 * step, which must all lie inside
// the picture. `passed` and `margin` are filled for each of the four, as evaluate would fill them.
void Cascade::evaluateFour(const Prepared& p, const IntegralImage& ii, int x, int y, int step, int passed[4],
                           double margin[4]) const {
    // The two-node tree layout with integer sums only; any other cascade one window at a time.
    if (lbp_ || p.treeNodes == 0 || !p.integerSums) {
        for (int k = 0; k < 4; ++k)
            passed[k] = evaluate(p, ii, x + k * step, y, &margin[k]);
        return;
    }
    const int base = y * ii.stride() + x;
    const std::int32_t* s = ii.sums() + base;
    const double* q = ii.squares() + base;
    alignas(16) float contrast[4];
    // Each window has a contrast of its own, worked out exactly as in evaluate, so that both ways
    // accept the same windows.
    for (int k = 0; k < 4; ++k) {
        const std::int32_t* sk = s + k * step;
        const double* qk = q + k * step;
        const double sum = double(sk[p.normOfs[3]]) - sk[p.normOfs[1]] - sk[p.normOfs[2]] + sk[p.normOfs[0]];
        const double sq = qk[p.normOfs[3]] - qk[p.normOfs[1]] - qk[p.normOfs[2]] + qk[p.normOfs[0]];
        const double nf = p.normArea * sq - sum * sum;
        contrast[k] = nf > 0 ? static_cast<float>(std::sqrt(nf)) : 1.0f;
    }
    const __m128 c = _mm_load_ps(contrast);
    const int stageCount = static_cast<int>(stages_.size());
    // The stages' thresholds and weak classifiers in arrays of their own, read in order.
    if (p.stageThresholds.size() != stages_.size())
        throw ImagingError("cascade laid out for another cascade");
    // One bit per window, bit 0 for the one at x.
    int alive = 0xF;
    __m128 total = _mm_setzero_ps();
    // The step is known only at run time but the loads need it as a template argument; the type of
    // stepKind carries it, with 0 for any step other than 1 and 2.
    const auto run = [&](auto stepKind) {
        return fourStages<decltype(stepKind)::value>(p, s, step, c, 0, stageCount, p.stageThresholds.data(),
                                                      p.stageFirstWeak.data(), p.stageWeakCount.data(), alive, total,
                                                      passed, margin);
    };
    const int reached = step == 1   ? run(std::integral_constant<int, 1>())
                        : step == 2 ? run(std::integral_constant<int, 2>())
                                    : run(std::integral_constant<int, 0>());
    // fourStages has then written the stage and margin of each window at its rejection, so nothing
    // is left to fill in.
    if (!alive)
        return;
    if (!(alive & (alive - 1)) && reached < stageCount) {
        // One window left: the rest of its walk one window wide.
        int k = 0;
        // Turns the single bit into the window's number: 4 gives 2.
        while (!(alive & (1 << k)))
            ++k;
        passed[k] = evaluateTrees(p, s + k * step, contrast[k], reached, &margin[k]);
        return;
    }
    // Whatever is still alive passed the last stage, and `total` holds that stage's sums. One
    // window alone lands here too if the others fell only at the last stage.
    alignas(16) float totals[4];
    _mm_store_ps(totals, total);
    for (int k = 0; k < 4; ++k)
        if (alive & (1 << k)) {
            passed[k] = stageCount;
            margin[k] = double(totals[k]) - stages_.back().threshold;
        }
}

// ---------------------------------------------------------------------------------------------

namespace {

// y / n, rounded down, for 0 < n < kLimit and y ≤ 256 · n, as (y · ⌈2³² / n⌉) / 2³²: the
// reciprocal errs by less than n / 2³², which times y stays below 1 / n while 256 · n² < 2³².
// A multiplication where a division costs tens of cycles; reciprocals made as first needed.
class SmallDivisor {
public:
    // 256 * 4096² is exactly 2^32, so 4095 is the largest divisor for which the bound above holds.
    static constexpr std::uint32_t kLimit = 4096;
    // For 1000 / 3 the reciprocal is 1431655766, and 1000 times that shifted right by 32 is 333.
    // `n` must not be 0, and `y` must keep to the bound above.
    std::uint32_t divide(std::uint32_t y, std::uint32_t n) {
        if (n == 1)  // 2³² itself does not fit
            return y;
        if (reciprocal_.empty())
            reciprocal_.assign(kLimit, 0);
        std::uint32_t& m = reciprocal_[n];
        // Zero can stand for "not made yet" because a real reciprocal here is always above a
        // million.
        if (m == 0)
            m = static_cast<std::uint32_t>(((std::uint64_t(1) << 32) + n - 1) / n);
        return static_cast<std::uint32_t>((std::uint64_t(y) * m) >> 32);
    }

private:
    std::vector<std::uint32_t> reciprocal_;
};

}  // namespace

// Makes a grey copy of the given size. Only if neither side grows is it an area average; if either
// does, the whole picture is interpolated between neighbouring pixels.
Picture resizeGrey(const Picture& grey, int width, int height) {
    Picture out(width, height, 8);
    if (out.empty() || grey.empty())
        return out;
    const double fx = double(grey.width()) / width, fy = double(grey.height()) / height;
    if (fx >= 1 && fy >= 1) {
        // Area average: each output pixel is the mean of the source pixels it covers, with
        // fractional coverage at its borders (in whole pixels along each axis for speed).
        std::vector<int> x0(width + 1);
        // Borders are shared by neighbouring columns, so no pixel counts twice. Five pixels shrunk
        // to two have borders 0, 3 and 5: the first column averages three pixels, the second two.
        for (int u = 0; u <= width; ++u)
            x0[u] = std::min(grey.width(), static_cast<int>(std::lround(u * fx)));
        // Each column's end (inside the picture) and the pixels it counts, worked out once.
        std::vector<int> x1(width), counted(width);
        for (int u = 0; u < width; ++u) {
            x1[u] = std::min(grey.width(), std::max(x0[u] + 1, x0[u + 1]));
            counted[u] = x1[u] - std::min(x0[u], grey.width() - 1);
        }
        // A block's sum as the difference of two running sums along the rows' column sums: no
        // loop whose length changes from block to block. Whole numbers, so the same sums.
        const int gw = grey.width();
        std::vector<std::uint32_t> columns(gw), running(gw + 1);
        // Up to 257 rows the column sums fit in 16 bits and are added sixteen bytes at a time.
        std::vector<std::uint16_t> narrowColumns(gw);
        SmallDivisor divisor;
        for (int v = 0; v < height; ++v) {
            // Picks the source rows for this output row, at least one and not beyond the last row.
            const int ya = std::min(grey.height() - 1, static_cast<int>(std::lround(v * fy)));
            const int yb = std::max(ya + 1, std::min(grey.height(), static_cast<int>(std::lround((v + 1) * fy))));
            std::uint32_t sum = 0;
            running[0] = 0;
            // 65535 / 255 is 257, the number of white rows that just fits into 16 bits. Taller
            // blocks take the 32-bit sums below.
            if (yb - ya <= 65535 / 255) {
                // The last argument marks the block's first row. Nothing else clears narrowColumns
                // between output rows, so it has to start the sums afresh.
                for (int y = ya; y < yb; ++y)
                    addRowToColumns(grey.row(y), narrowColumns.data(), static_cast<std::size_t>(gw), y == ya);
                for (int x = 0; x < gw; ++x)
                    running[x + 1] = sum += narrowColumns[x];
            } else {
                const std::uint8_t* r = grey.row(ya);
                for (int x = 0; x < gw; ++x)
                    columns[x] = r[x];
                for (int y = ya + 1; y < yb; ++y) {
                    r = grey.row(y);
                    for (int x = 0; x < gw; ++x)
                        columns[x] += r[x];
                }
                for (int x = 0; x < gw; ++x)
                    running[x + 1] = sum += columns[x];
            }
            std::uint8_t* d = out.row(v);
            for (int u = 0; u < width; ++u) {
                const int n = counted[u] * (yb - ya);
                // If the running sum passes 2^32 it wraps, and the wrap cancels out in the
                // unsigned difference as long as the block's own sum fits.
                const std::uint32_t acc = x0[u] < x1[u] ? running[x1[u]] - running[x0[u]] : 0;
                // Adding n / 2 rounds to the nearest: a sum of 10 over 4 pixels gives 12 / 4 = 3.
                // Blocks of 4096 pixels or more are beyond the reciprocal table and are divided in
                // the ordinary way.
                d[u] = static_cast<std::uint8_t>(0 < n && std::uint32_t(n) < SmallDivisor::kLimit
                                                     ? divisor.divide(acc + n / 2, std::uint32_t(n))
                                                     : (acc + n / 2) / std::max(1, n));
            }
        }
        return out;
    }
    for (int v = 0; v < height; ++v) {
        // Pixel centres are matched, not corners, and positions outside are held at the edge. Two
        // pixels 0 and 100 doubled in width are read at 0, 0.25, 0.75 and 1 and give 0, 25, 75 and
        // 100.
        const double sy = std::clamp((v + 0.5) * fy - 0.5, 0.0, grey.height() - 1.0);
        const int y0 = static_cast<int>(sy), y1 = std::min(y0 + 1, grey.height() - 1);
        const double wy = sy - y0;
        for (int u = 0; u < width; ++u) {
            const double sx = std::clamp((u + 0.5) * fx - 0.5, 0.0, grey.width() - 1.0);
            const int xa = static_cast<int>(sx), xb = std::min(xa + 1, grey.width() - 1);
            const double wx = sx - xa;
            const double top = grey.row(y0)[xa] * (1 - wx) + grey.row(y0)[xb] * wx;
            const double bot = grey.row(y1)[xa] * (1 - wx) + grey.row(y1)[xb] * wx;
            // The value mixed from the four neighbours lies within 0 to 255, so adding a half
            // rounds it without leaving the byte.
            out.row(v)[u] = static_cast<std::uint8_t>(top * (1 - wy) + bot * wy + 0.5);
        }
    }
    return out;
}

// Averages blocks of a colour or grey picture straight into a smaller grey one, without a
// full-size grey picture in between. `only` is in output pixels; an empty one means the whole
// picture, otherwise pixels outside it are not computed.
Picture shrinkToGrey(const Picture& src, int width, int height, Rect only) {
    if (width > src.width() || height > src.height())
        throw ImagingError("shrinkToGrey cannot enlarge");
    Picture out(width, height, 8);
    if (out.empty() || src.empty())
        return out;
    // Sums are 32-bit: a block of more than 2^24 pixels goes in two steps.
    const std::int64_t block = std::int64_t(src.width() / width + 1) * (src.height() / height + 1);
    // 2^24 white pixels add up to 4278190080, just under 2^32. For larger blocks the first step
    // shrinks to at most sixteen times the wanted size, and the second finishes from that grey
    // picture.
    if (block >= (std::int64_t(1) << 24)) {
        const int w1 = std::min(src.width(), width * 16), h1 = std::min(src.height(), height * 16);
        return shrinkToGrey(shrinkToGrey(src, w1, h1), width, height, only);
    }
    int u0 = 0, u1 = width, v0 = 0, v1 = height;
    if (only.width > 0 && only.height > 0) {
        u0 = std::clamp(only.x, 0, width);
        // Clamped against u0 as well, so a rectangle beside the picture gives an empty range and
        // not a reversed one.
        u1 = std::clamp(only.x + only.width, u0, width);
        v0 = std::clamp(only.y, 0, height);
        v1 = std::clamp(only.y + only.height, v0, height);
    }
    const int c = src.channels();
    // Block borders in whole source pixels, at the rounded positions.
    std::vector<int> xs(width + 1);
    // Ten pixels shrunk to four have borders 0, 3, 5, 8 and 10, so the blocks are 3, 2, 3 and 2
    // pixels wide.
    for (int u = 0; u <= width; ++u)
        xs[u] = static_cast<int>(std::lround(double(u) * src.width() / width));
    xs[width] = src.width();
    auto rowBorder = [&](int v) {
        return v >= height ? src.height() : static_cast<int>(std::lround(double(v) * src.height() / height));
    };
    // Blocks all of one width (from the left edge on): 0 when they differ.
    int blockWidth = xs[1] - xs[0];
    for (int u = 0; u < width && blockWidth; ++u)
        if (xs[u] != u * blockWidth || xs[u + 1] - xs[u] != blockWidth)
            blockWidth = 0;
    // Three sums per output pixel, one per channel. A grey source uses the first of them only.
    std::vector<std::uint32_t> acc(static_cast<std::size_t>(width) * 3);
    SmallDivisor divisor;
    // Stills (colour, blocks of several rows, not the live frames' three pixels): the block's
    // rows summed down each column first, sixteen bytes at a time, then the blocks along that
    // one row. Whole numbers, so the same sums in any order.
    const std::size_t colFirst = std::size_t(3) * xs[u0], colEnd = std::size_t(3) * xs[u1];
    std::vector<std::uint16_t> columns;
    for (int v = v0; v < v1; ++v) {
        const int yStart = rowBorder(v), yEnd = rowBorder(v + 1);
        std::fill(acc.begin(), acc.end(), 0);
        const int rows = std::max(1, yEnd - yStart);
        int y = yStart;  // the first row not summed yet
        // More than 257 rows could overflow the 16-bit column sums. Here `y` is run up to yEnd, so
        // the row loop below finds nothing left to add.
        if (c == 3 && blockWidth != 3 && rows > 1 && rows <= 257) {
            columns.resize(colEnd - colFirst);
            for (; y < yEnd; ++y)
                addRowToColumns(src.row(y) + colFirst, columns.data(), colEnd - colFirst, y == yStart);
            std::uint32_t* a = acc.data() + 3 * u0;
            // `columns` begins at the first byte of the wanted region and not at the row's, hence
            // colFirst is taken off.
            for (int u = u0; u < u1; ++u, a += 3)
                addRunOfThree(columns.data() + (3 * std::size_t(xs[u]) - colFirst), xs[u + 1] - xs[u], a);
        }
        for (; y < yEnd; ++y) {
            const std::uint8_t* r = src.row(y);
            std::uint32_t* a = acc.data() + 3 * u0;
            // With all blocks three pixels wide from the left edge, xs[u] is 3 * u, and block u
            // begins at byte 9 * u.
            if (c == 3 && blockWidth == 3) {
                // Live frames shrunk to their working picture: three pixels a block, unrolled.
                for (const std::uint8_t* p = r + 9 * u0; p != r + 9 * u1; p += 9, a += 3) {
                    a[0] += std::uint32_t(p[0]) + p[3] + p[6];
                    a[1] += std::uint32_t(p[1]) + p[4] + p[7];
                    a[2] += std::uint32_t(p[2]) + p[5] + p[8];
                }
            } else if (c == 3) {
                for (int u = u0; u < u1; ++u, a += 3)
                    addRunOfThree(r + 3 * xs[u], xs[u + 1] - xs[u], a);
            } else {
                for (int u = u0; u < u1; ++u, a += 3) {
                    std::uint32_t g = 0;
                    for (const std::uint8_t *p = r + xs[u], *e = r + xs[u + 1]; p != e; ++p)
                        g += *p;
                    a[0] += g;
                }
            }
        }
        std::uint8_t* d = out.row(v);
        for (int u = u0; u < u1; ++u) {
            // Below 2²⁴ (the blocks are made so above).
            const std::uint32_t n = std::uint32_t(std::max(1, xs[u + 1] - xs[u])) * std::uint32_t(rows);
            const std::uint32_t* a = &acc[3 * u];
            // The three weights add up to 1024, so the weighted sum is at most 255 * 1024 * n; for
            // n = 4095 that is 1069286400, well within 32 bits.
            if (n < SmallDivisor::kLimit) {
                // Small blocks, the same rounded mean in 32 bits: the sum below 255.5 · 1024 · n,
                // its division by 1024 · n a shift, then one by n.
                const std::uint32_t lum = c == 3 ? a[0] * 117 + a[1] * 601 + a[2] * 306 : a[0] * 1024;
                // Nine pixels of 10, 20, 30 give the sums 90, 180, 270 and lum 201330. With 4608
                // added and shifted by 10 that is 201, and 201 / 9 gives 22. Rounding down twice
                // yields the same as one division by 1024 * n.
                d[u] = static_cast<std::uint8_t>(
                    std::min<std::uint32_t>(255, divisor.divide((lum + n * 512) >> 10, n)));
                continue;
            }
            // BT.601 luminance of the block's mean colour (the same weights as Picture::toGrey).
            const std::uint64_t lum = c == 3 ? std::uint64_t(a[0]) * 117 + std::uint64_t(a[1]) * 601 + std::uint64_t(a[2]) * 306
                                             : std::uint64_t(a[0]) * 1024;
            // Large blocks need 64 bits, since n may come close to 2^24 and is multiplied by 1024
            // on top of the pixel values.
            d[u] = static_cast<std::uint8_t>(std::min<std::uint64_t>(255, (lum + std::uint64_t(n) * 512) / (std::uint64_t(n) * 1024)));
        }
    }
    return out;
}

// Merges boxes that lie close together into their mean. Nearness is passed on: if A is like B and
// B like C, all three become one group even when A and C are not alike. Groups with fewer than
// minNeighbours are dropped, and the strongest come first.
std::vector<Detection> groupDetections(const std::vector<Detection>& raw, int minNeighbours, double eps) {
    const int n = static_cast<int>(raw.size());
    std::vector<int> parent(n);
    for (int i = 0; i < n; ++i)
        parent[i] = i;
    // Follows the links to the group's representative, halving the path on the way so that later
    // searches are short.
    auto find = [&](int i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    auto similar = [eps](const Rect& a, const Rect& b) {
        // The tolerance follows the smaller box. With eps 0.2, boxes of 40 by 40 and 50 by 50 may
        // differ by 8 at each edge; sharing a corner, their far edges are 10 apart, so they stay
        // separate.
        const double delta = eps * (std::min(a.width, b.width) + std::min(a.height, b.height)) * 0.5;
        return std::abs(a.x - b.x) <= delta && std::abs(a.y - b.y) <= delta &&
               std::abs(a.x + a.width - b.x - b.width) <= delta && std::abs(a.y + a.height - b.y - b.height) <= delta;
    };
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (similar(raw[i].box, raw[j].box))
                parent[find(i)] = find(j);
    struct Acc {
        // `count` adds up the neighbours the boxes bring along and `members` the boxes themselves.
        // They differ when the input has been grouped before, and the means must be divided by
        // `members`.
        double x = 0, y = 0, w = 0, h = 0, score = 0;
        int count = 0;
        int members = 0;
    };
    std::vector<Acc> acc(n);
    for (int i = 0; i < n; ++i) {
        Acc& a = acc[find(i)];
        a.x += raw[i].box.x;
        a.y += raw[i].box.y;
        a.w += raw[i].box.width;
        a.h += raw[i].box.height;
        a.score += raw[i].score;
        a.count += raw[i].neighbours;
        ++a.members;
    }
    std::vector<Detection> out;
    for (int i = 0; i < n; ++i) {
        const Acc& a = acc[i];
        // Entries that represent no group have a count of 0 and must be skipped even when
        // minNeighbours is 0, before the division by `members`.
        if (a.count == 0 || a.count < minNeighbours)
            continue;
        const int members = a.members;
        Detection d;
        d.box = {int(std::lround(a.x / members)), int(std::lround(a.y / members)), int(std::lround(a.w / members)),
                 int(std::lround(a.h / members))};
        d.neighbours = a.count;
        d.score = a.score / members;
        out.push_back(d);
    }
    // Groups with equal counts come in no promised order, since std::sort does not keep it.
    std::sort(out.begin(), out.end(), [](const Detection& a, const Detection& b) { return a.neighbours > b.neighbours; });
    return out;
}

std::vector<Detection> detect(const Cascade& cascade, const Picture& grey, const DetectOptions& o) {
    return groupDetections(detectWindows(cascade, grey, o), o.minNeighbours, o.groupEps);
}

// Returns every window that passes the whole cascade, ungrouped, in coordinates of `grey` and not
// of the region. The picture is shrunk while the window keeps its size, so larger objects are
// found on smaller levels.
std::vector<Detection> detectWindows(const Cascade& cascade, const Picture& grey, const DetectOptions& o) {
    Rect region = o.region;
    if (region.width <= 0 || region.height <= 0)
        region = {0, 0, grey.width(), grey.height()};
    // The corner goes first, because the width and height left over are measured from it.
    region.x = std::clamp(region.x, 0, grey.width());
    region.y = std::clamp(region.y, 0, grey.height());
    region.width = std::min(region.width, grey.width() - region.x);
    region.height = std::min(region.height, grey.height() - region.y);
    std::vector<Detection> raw;
    if (region.width < cascade.windowWidth() || region.height < cascade.windowHeight())
        return raw;
    // Cut the region out once; every pyramid level is a shrunk copy of it.
    Picture cut(region.width, region.height, 8);
    for (int y = 0; y < region.height; ++y)
        std::copy(grey.row(region.y + y) + region.x, grey.row(region.y + y) + region.x + region.width, cut.row(y));

    const int ww = cascade.windowWidth(), wh = cascade.windowHeight();
    // minSize is a width in picture pixels: 60 with a window 24 wide starts at scale 2.5. Below 1
    // the picture would have to be enlarged, which is not done.
    const double minScale = std::max(1.0, o.minSize > 0 ? double(o.minSize) / ww : 1.0);
    const double maxScale = std::min(double(region.width) / ww, double(region.height) / wh);
    const double maxAllowed = o.maxSize > 0 ? std::min(maxScale, double(o.maxSize) / ww) : maxScale;
    // Every level's integral image has the stride of the full-size cut, rounded up so that
    // regions of about one size share one laid-out cascade.
    const std::shared_ptr<const Cascade::Prepared> laidOut = cascade.prepared((region.width + 1 + 31) / 32 * 32);
    // Only a reference: laidOut has to live through the loop, as another thread may push the
    // layout out of the cache meanwhile. Regions 96 to 127 pixels wide share the stride 128, and
    // 128 needs 160.
    const Cascade::Prepared& prepared = *laidOut;
    // The small allowance keeps the last level when repeated multiplication lands a hair above the
    // limit. scaleStep must be greater than 1, or the loop would not end.
    for (double scale = minScale; scale <= maxAllowed + 1e-9; scale *= o.scaleStep) {
        const int lw = static_cast<int>(region.width / scale), lh = static_cast<int>(region.height / scale);
        if (lw < ww || lh < wh)
            break;
        const Picture level = (lw == cut.width() && lh == cut.height()) ? cut : resizeGrey(cut, lw, lh);
        // Scales are at least 1, so a level is no wider than the cut and fits the common stride.
        const IntegralImage ii(level, prepared.stride, cascade.hasTilted());
        // Without a step from the options, large levels are searched at every second position and
        // those beyond scale 2 at each one, where a single step already spans more than two
        // picture pixels.
        const int step = o.step > 0 ? o.step : (scale > 2.0 ? 1 : 2);
        for (int y = 0; y + wh <= lh; y += step) {
            // Four windows at a time, then the rest of the row one by one.
            int four[4] = {0, 0, 0, 0};
            double fourMargins[4] = {0, 0, 0, 0};
            int next = 4;  // the next of the four to take; 4: none at hand
            for (int x = 0; x + ww <= lw; x += step) {
                // Four are taken only when the last of them still fits in the row, so all four are
                // used up before the row ends.
                if (next == 4 && x + 3 * step + ww <= lw) {
                    cascade.evaluateFour(prepared, ii, x, y, step, four, fourMargins);
                    next = 0;
                }
                double margin = 0;
                int passed;
                if (next < 4) {
                    passed = four[next];
                    margin = fourMargins[next];
                    ++next;
                } else {
                    passed = cascade.evaluate(prepared, ii, x, y, &margin);
                }
                if (passed == cascade.stageCount()) {
                    Detection d;
                    // The level's true shrink factors, not the nominal scale, map back.
                    const double fx = double(region.width) / lw, fy = double(region.height) / lh;
                    // A region 100 wide at scale 1.5 gives a level of 66, so the factor is 100 /
                    // 66 = 1.515 and x = 10 maps to 15. The region's corner is added to get back
                    // to the picture.
                    d.box = {region.x + int(std::lround(x * fx)), region.y + int(std::lround(y * fy)),
                             int(std::lround(ww * fx)), int(std::lround(wh * fy))};
                    d.neighbours = 1;
                    // Taken from the last stage, so it is zero or more here; groupDetections
                    // averages it over a group.
                    d.score = margin;
                    raw.push_back(d);
                }
            }
        }
    }
    return raw;
}

}  // namespace zrv::imaging
