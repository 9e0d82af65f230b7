// The Decimal of expr_value.h: exact arithmetic on 96-bit magnitudes, worked
// through an integer of any size so that no step rounds before the last.
#include "jet/expr/expr_value.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "jet/core/literal.h"
#include "jet/expr/expr_errors.h"
#include "jet/expr/expr_value_detail.h"

namespace jet::expr {

using detail::kDecLimit;
using detail::overflow;
using detail::pow10u;
using detail::stripZeros;
using detail::unsure;

namespace detail {

U128 pow10u(int n) {
    U128 r = 1;
    for (int i = 0; i < n; ++i) r *= 10;
    return r;
}

// Drops trailing zero digits while the scale stays above floor. For example, mag 1500 at scale 3
// with floor 1 becomes 15 at scale 1, so 1.500 becomes 1.5.
Dec stripZeros(Dec d, int floor) {
    while (d.scale > floor && d.mag % 10 == 0) {
        d.mag /= 10;
        --d.scale;
    }
    return d;
}

}  // namespace detail

namespace {

// A non-negative integer of any size, 32-bit limbs from the least significant.
class Big {
public:
    Big() = default;
    // The limbs are taken low first. Zero gives no limbs at all, which is the test that zero()
    // makes.
    explicit Big(U128 v) {
        while (v) {
            l_.push_back(static_cast<std::uint32_t>(v));
            v >>= 32;
        }
    }
    bool zero() const { return l_.empty(); }
    // Each limb's product plus the carry fits 64 bits, and its high half is carried into the next
    // limb.
    void mulSmall(std::uint32_t m) {
        std::uint64_t carry = 0;
        for (auto& x : l_) {
            std::uint64_t t = static_cast<std::uint64_t>(x) * m + carry;
            x = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        if (carry) l_.push_back(static_cast<std::uint32_t>(carry));
        trim();
    }
    void mulPow10(int n) {
        // Takes nine decimal digits at a time, because 10^9 is the largest power of ten below
        // 2^32.
        for (; n >= 9; n -= 9) mulSmall(1000000000u);
        for (; n > 0; --n) mulSmall(10);
    }
    // Long division from the top limb, carrying each remainder into the high half of the next
    // step. The returned remainder is the last decimal digit when d is 10.
    std::uint32_t divSmall(std::uint32_t d) {
        std::uint64_t rem = 0;
        for (std::size_t i = l_.size(); i-- > 0;) {
            std::uint64_t cur = (rem << 32) | l_[i];
            l_[i] = static_cast<std::uint32_t>(cur / d);
            rem = cur % d;
        }
        trim();
        return static_cast<std::uint32_t>(rem);
    }
    static Big mul(const Big& a, const Big& b) {
        Big r;
        if (a.zero() || b.zero()) return r;
        // A schoolbook product: the result has at most as many limbs as both operands together.
        r.l_.assign(a.l_.size() + b.l_.size(), 0);
        for (std::size_t i = 0; i < a.l_.size(); ++i) {
            std::uint64_t carry = 0;
            for (std::size_t j = 0; j < b.l_.size(); ++j) {
                std::uint64_t t = static_cast<std::uint64_t>(a.l_[i]) * b.l_[j] + r.l_[i + j] + carry;
                r.l_[i + j] = static_cast<std::uint32_t>(t);
                carry = t >> 32;
            }
            // Carries whatever is left into the higher limbs of the result.
            std::size_t k = i + b.l_.size();
            while (carry) {
                std::uint64_t t = static_cast<std::uint64_t>(r.l_[k]) + carry;
                r.l_[k++] = static_cast<std::uint32_t>(t);
                carry = t >> 32;
            }
        }
        r.trim();
        return r;
    }
    // This relies on trim having removed any top zero limbs, so that having more limbs always
    // means a larger value.
    static int cmp(const Big& a, const Big& b) {
        if (a.l_.size() != b.l_.size()) return a.l_.size() < b.l_.size() ? -1 : 1;
        for (std::size_t i = a.l_.size(); i-- > 0;)
            if (a.l_[i] != b.l_[i]) return a.l_[i] < b.l_[i] ? -1 : 1;
        return 0;
    }
    static Big add(const Big& a, const Big& b) {
        Big r;
        std::size_t n = std::max(a.l_.size(), b.l_.size());
        // The spare limb holds the final carry; trim drops it when it stays zero.
        r.l_.assign(n + 1, 0);
        std::uint64_t carry = 0;
        for (std::size_t i = 0; i < n; ++i) {
            std::uint64_t t = carry + (i < a.l_.size() ? a.l_[i] : 0) + (i < b.l_.size() ? b.l_[i] : 0);
            r.l_[i] = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        r.l_[n] = static_cast<std::uint32_t>(carry);
        r.trim();
        return r;
    }
    // a - b for a >= b.
    static Big sub(const Big& a, const Big& b) {
        Big r = a;
        std::int64_t borrow = 0;
        for (std::size_t i = 0; i < r.l_.size(); ++i) {
            std::int64_t t = static_cast<std::int64_t>(r.l_[i]) - (i < b.l_.size() ? b.l_[i] : 0) - borrow;
            borrow = t < 0;
            r.l_[i] = static_cast<std::uint32_t>(t + (borrow ? (static_cast<std::int64_t>(1) << 32) : 0));
        }
        r.trim();
        return r;
    }
    // The bit length of the value: for example, 5 gives 3, and 0 gives 0.
    std::size_t bits() const {
        if (l_.empty()) return 0;
        std::size_t n = (l_.size() - 1) * 32;
        std::uint32_t top = l_.back();
        while (top) {
            ++n;
            top >>= 1;
        }
        return n;
    }
    bool bit(std::size_t i) const { return i / 32 < l_.size() && ((l_[i / 32] >> (i % 32)) & 1u); }
    // Shifts the value left by one and puts b in as the lowest bit. divmod uses this to bring the
    // next bit of the numerator into the remainder.
    void shl1orBit(bool b) {
        std::uint32_t carry = b ? 1 : 0;
        for (auto& x : l_) {
            std::uint32_t nc = x >> 31;
            x = (x << 1) | carry;
            carry = nc;
        }
        if (carry) l_.push_back(carry);
    }
    void setBit(std::size_t i) {
        if (l_.size() <= i / 32) l_.resize(i / 32 + 1, 0);
        l_[i / 32] |= 1u << (i % 32);
    }
    // Quotient and remainder, bit by bit: the numbers here are a few hundred bits.
    static void divmod(const Big& n, const Big& d, Big& q, Big& r) {
        // Restoring binary division: each numerator bit from the top is shifted into r, and when r
        // reaches d, d is subtracted and that bit of q is set. For 13/3, with 13 = 1101 in binary,
        // q comes out as 4 and r as 1.
        q = Big();
        r = Big();
        for (std::size_t i = n.bits(); i-- > 0;) {
            r.shl1orBit(n.bit(i));
            if (cmp(r, d) >= 0) {
                r = sub(r, d);
                q.setBit(i);
            }
        }
        q.trim();
    }
    // Four 32-bit limbs make 128 bits, so a trimmed value of that size converts to U128 without
    // loss.
    bool fitsU128() const { return l_.size() <= 4; }
    U128 toU128() const {
        U128 v = 0;
        for (std::size_t i = l_.size(); i-- > 0;) v = (v << 32) | l_[i];
        return v;
    }

private:
    void trim() {
        while (!l_.empty() && l_.back() == 0) l_.pop_back();
    }
    std::vector<std::uint32_t> l_;
};

// What lies below the last digit kept: nothing, less than half a unit, exactly half a unit, or
// more than half.
enum class Rest { Zero, Below, Half, Above };

// The number q (plus `rest` of a unit) at scale `scale`, brought to the
// largest scale up to maxScale at which it fits 96 bits, rounded to nearest.
// A result at exactly half way is refused: which way Access rounds it is
// not certain.
Dec fitScaled(Big q, Rest rest, int scale, int maxScale, bool negative, bool& exact) {
    exact = rest == Rest::Zero;
    // Tries each scale from the one given down to 0. A scale is accepted once it is within
    // maxScale and the rounded value is below kDecLimit; otherwise one more digit is dropped.
    for (int s = scale; s >= 0; --s) {
        if (s <= maxScale && q.fitsU128() && q.toU128() < kDecLimit) {
            U128 v = q.toU128();
            if (rest == Rest::Half) unsure("a Decimal result half way between two values");
            // Rounding up can reach kDecLimit. In that case the scale is refused, and the next
            // pass drops one more digit.
            if (rest == Rest::Above) ++v;
            if (v < kDecLimit) {
                Dec d;
                d.negative = negative && v != 0;
                d.scale = s;
                d.mag = v;
                return d;
            }
        }
        if (s == 0) break;
        std::uint32_t digit = q.divSmall(10);
        // The digit just dropped becomes the leading part of what is discarded, and the old rest
        // only settles a 5. For example, 1235 at scale 3 fitted to scale 2 drops a 5 with nothing
        // below it, which gives Half; 1236 drops a 6, which gives Above and then 124.
        if (digit == 0 && rest == Rest::Zero) rest = Rest::Zero;
        else if (digit < 5) rest = Rest::Below;
        else if (digit == 5) rest = rest == Rest::Zero ? Rest::Half : Rest::Above;
        else rest = Rest::Above;
        // The result stays exact only while every digit dropped is zero.
        exact = exact && digit == 0;
    }
    // Reached when the value does not fit 96 bits even at scale 0.
    overflow();
}

// The decimal nearest num/den (exact value, non-negative), as fitScaled.
Dec fitQuotient(const Big& num, const Big& den, int maxScale, bool negative, bool& exact) {
    // The numerator is scaled up by maxScale digits, so the integer quotient holds maxScale
    // decimals.
    Big n = num;
    n.mulPow10(maxScale);
    Big q, r;
    Big::divmod(n, den, q, r);
    Rest rest = Rest::Zero;
    if (!r.zero()) {
        // Comparing 2r with den places the remainder against half the divisor without fractions:
        // for example, r = 1 and den = 2 gives Half.
        Big twice = Big::add(r, r);
        int c = Big::cmp(twice, den);
        rest = c < 0 ? Rest::Below : c == 0 ? Rest::Half : Rest::Above;
    }
    return fitScaled(std::move(q), rest, maxScale, maxScale, negative, exact);
}

}  // namespace

Dec decFromInt(std::int64_t v) {
    Dec d;
    d.negative = v < 0;
    // The value is negated as I128, so the lowest int64 still gets its magnitude 2^63.
    d.mag = v < 0 ? static_cast<U128>(-static_cast<I128>(v)) : static_cast<U128>(v);
    return d;
}

// Pads with zeros so that a digit stands before the point. For example, mag 5 at scale 2 becomes
// "005" and then "0.05". A zero magnitude prints without a sign.
std::string decToString(const Dec& d) {
    std::string digits;
    U128 m = d.mag;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
        m /= 10;
    } while (m);
    while (static_cast<int>(digits.size()) <= d.scale) digits.insert(digits.begin(), '0');
    if (d.scale > 0) digits.insert(digits.end() - d.scale, '.');
    return (d.negative && d.mag != 0 ? "-" : "") + digits;
}

bool decParse(const std::string& text, Dec& out) {
    Decimal d;
    if (!readDecimal(text, Dialect::Vba, d)) return false;
    // The magnitude is formed from the high and low 64-bit halves that readDecimal fills.
    out = Dec{d.negative, d.scale, (static_cast<U128>(d.high) << 64) | d.low};
    return true;
}

int decCompare(const Dec& a, const Dec& b) {
    // The sign is -1, 0 or 1, and a negative zero counts as 0, so -0 and 0 compare equal.
    int sa = a.negative && a.mag ? -1 : a.mag ? 1 : 0;
    int sb = b.negative && b.mag ? -1 : b.mag ? 1 : 0;
    if (sa != sb) return sa < sb ? -1 : 1;
    // Both magnitudes are brought to the larger scale before comparing: 1.5 and 1.25 become 150
    // and 125.
    int s = std::max(a.scale, b.scale);
    Big x(a.mag), y(b.mag);
    x.mulPow10(s - a.scale);
    y.mulPow10(s - b.scale);
    int c = Big::cmp(x, y);
    // Between two negatives, the larger magnitude is the smaller number, so the result is
    // reversed.
    return sa < 0 ? -c : c;
}

Dec decAdd(const Dec& a, const Dec& b0, bool subtract) {
    Dec b = b0;
    if (subtract) b.negative = !b.negative;
    int s = std::max(a.scale, b.scale);
    Big x(a.mag), y(b.mag);
    x.mulPow10(s - a.scale);
    y.mulPow10(s - b.scale);
    Big sum;
    bool neg = false;
    // With the same signs the magnitudes are added. Otherwise the smaller is taken from the
    // larger, and the result takes that one's sign: 1.5 + -2.25 gives 225 - 150 = 75, so -0.75.
    if (a.negative == b.negative) {
        sum = Big::add(x, y);
        neg = a.negative;
    } else if (Big::cmp(x, y) >= 0) {
        sum = Big::sub(x, y);
        neg = a.negative;
    } else {
        sum = Big::sub(y, x);
        neg = b.negative;
    }
    bool exact = false;
    // An exact sum keeps scale s; digits are dropped only if the sum passes 96 bits.
    return fitScaled(std::move(sum), Rest::Zero, s, s, neg, exact);
}

Dec decMul(const Dec& a, const Dec& b) {
    Big p = Big::mul(Big(a.mag), Big(b.mag));
    int s = a.scale + b.scale;
    bool exact = false;
    // The product's scale is the sum of both scales, capped at kMaxDecScale. For example, 0.5 ×
    // 0.25 gives 125 at scale 3.
    return fitScaled(std::move(p), Rest::Zero, s, std::min(s, kMaxDecScale), a.negative != b.negative, exact);
}

Dec decDiv(const Dec& a, const Dec& b) {
    // 0 / 0 reports "Overflow"; any other value divided by zero reports "Division by zero".
    if (b.mag == 0) throw ExprError(a.mag == 0 ? "Overflow" : "Division by zero");
    Big num(a.mag), den(b.mag);
    // Cross-scaling removes both scales: (am / 10^as) / (bm / 10^bs) = am·10^bs / (bm·10^as).
    num.mulPow10(b.scale);
    den.mulPow10(a.scale);
    bool exact = false;
    // 1 / 4 comes out exact and is stripped to 0.25; 1.00 / 2 is exact too but keeps scale 2,
    // giving 0.50.
    Dec d = fitQuotient(num, den, kMaxDecScale, a.negative != b.negative, exact);
    // An exact quotient keeps no more decimals than it needs, nor fewer
    // than the dividend's scale less the divisor's.
    if (exact) d = stripZeros(d, std::max(a.scale - b.scale, 0));
    return d;
}

Dec decRoundEven(const Dec& a, int scale) {
    if (scale >= a.scale) return a;
    U128 div = pow10u(a.scale - scale);
    U128 q = a.mag / div, r = a.mag % div;
    // Ties go to the even neighbour: mag 25 at scale 1 rounded to scale 0 gives q 2 and r 5, so
    // 2.5 becomes 2, while 3.5 becomes 4.
    if (r * 2 > div || (r * 2 == div && (q & 1))) ++q;
    Dec d;
    d.negative = a.negative && q != 0;
    d.scale = scale;
    d.mag = q;
    return d;
}

Dec decTruncate(const Dec& a, bool towardMinusInfinity) {
    U128 div = pow10u(a.scale);
    U128 q = a.mag / div, r = a.mag % div;
    // Toward minus infinity, a negative value with a fraction moves one unit away from zero: -2.5
    // gives -3, where plain truncation gives -2.
    if (towardMinusInfinity && a.negative && r != 0) ++q;
    Dec d;
    d.negative = a.negative && q != 0;
    d.mag = q;
    return d;
}

}  // namespace jet::expr
