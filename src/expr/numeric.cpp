#include "expr/numeric.h"

#include <numbers>

namespace {

using cplx = std::complex<double>;
constexpr double kPi = std::numbers::pi;

// e^(-2 pi i k / N) for k = 0 .. N/2, kept for the last N: repeated spectra of one size (a pane
// redrawn, every sweep of a node) pay for the table once.
const std::vector<cplx>& twiddles(size_t N) {
    static size_t size = 0;
    static std::vector<cplx> table;
    if (size != N) {
        table.assign(N / 2 + 1, cplx(1, 0));
        for (size_t k = 0; k <= N / 2; ++k) table[k] = std::polar(1.0, -2.0 * kPi * double(k) / double(N));
        size = N;
    }
    return table;
}

// The butterflies of a transform of n points, with w[k * stride] = e^(-2 pi i k / n).
void transform(cplx* z, size_t n, const cplx* w, size_t stride) {
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(z[i], z[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        size_t half = len >> 1, step = (n / len) * stride;
        for (size_t i = 0; i < n; i += len) {
            cplx* a = z + i;
            cplx* b = a + half;
            for (size_t k = 0; k < half; ++k) {
                cplx t = b[k] * w[k * step];
                b[k] = a[k] - t;
                a[k] += t;
            }
        }
    }
}

}  // namespace

void exprFftComplex(std::vector<cplx>& z) {
    size_t n = z.size();
    if (n < 2) return;
    const auto& w = twiddles(n);
    transform(z.data(), n, w.data(), 1);
}

void exprFftReal(const std::vector<double>& x, std::vector<double>& re, std::vector<double>& im) {
    size_t N = x.size(), f = N / 2;
    re.assign(f + 1, 0.0);
    im.assign(f + 1, 0.0);
    if (N < 2) {
        if (N == 1) re[0] = x[0];
        return;
    }
    const auto& w = twiddles(N);  // e^(-2 pi i k/N); stride 2 gives the f-point twiddles
    std::vector<cplx> z(f);
    for (size_t j = 0; j < f; ++j) z[j] = cplx(x[2 * j], x[2 * j + 1]);
    transform(z.data(), f, w.data(), 2);
    // Even and odd samples' spectra from Z_k and conj(Z_(f-k)); X_k = E_k + W^k O_k.
    for (size_t k = 0; k <= f; ++k) {
        cplx zk = z[k % f], zc = std::conj(z[(f - k) % f]);
        cplx e = 0.5 * (zk + zc);
        cplx o = cplx(0, -0.5) * (zk - zc);
        cplx X = e + w[k] * o;
        re[k] = X.real();
        im[k] = X.imag();
    }
    im[0] = 0;
    im[f] = 0;
}

const char* const exprFftWindowError =
    "Unknown window type for fft.  Legal window types are 'bart', 'hann', 'hamm', 'black', 'harris', "
    "'gauss' and 'kaiser'.";

bool exprFftWindowKnown(std::string_view name) {
    return name == "rect" || name == "bart" || name == "hann" || name == "hamm" || name == "black" ||
           name == "harris" || name == "gauss" || name == "kaiser";
}

double exprFftWindowFactor(size_t n, size_t j, std::string_view name, double extra) {
    if (name == "rect" || n < 2) return 1.0;
    double m = double(n - 1), h = double(n / 2), c = double(n) / 2.0, jj = double(j);
    double a = 2.0 * kPi * jj / m;
    if (name == "bart") return jj < h ? 2.0 * jj / m : 2.0 - 2.0 * jj / m;
    if (name == "hann") return 0.5 - 0.5 * std::cos(a);
    if (name == "hamm") return 0.54 - 0.46 * std::cos(a);
    if (name == "black") return 0.42323 - 0.49755 * std::cos(a) + 0.07922 * std::cos(2 * a);
    if (name == "harris")
        return 0.35875 - 0.48829 * std::cos(a) + 0.14128 * std::cos(2 * a) - 0.01168 * std::cos(3 * a);
    double t = jj < h ? c - 1.0 - jj : jj - c;
    if (name == "gauss") {
        double u = extra * t / double(n);
        return std::exp(-0.5 * u * u);
    }
    if (name == "kaiser") {
        double r = 2.0 * t / double(n);
        return exprBesselI0(kPi * extra * std::sqrt(std::max(0.0, 1.0 - r * r))) / exprBesselI0(kPi * extra);
    }
    return 1.0;
}

bool exprFftWindow(size_t n, double* values, std::string_view name, double extra) {
    if (!exprFftWindowKnown(name)) return false;
    if (name == "rect") return true;
    for (size_t j = 0; j < n; ++j) values[j] *= exprFftWindowFactor(n, j, name, extra);
    return true;
}

double exprBesselI0(double x) {
    double ax = std::fabs(x);
    if (ax < 3.75) {
        double t = x * x * 0.07111111111111111;  // (x/3.75)^2
        return 1.0 + t * (3.5156229f + t * (3.0899424f + t * (1.2067492f + t * (0.2659732f +
               t * (0.0360768f + t * 0.0045813f)))));
    }
    ax = float(ax);
    double u = 3.75 / ax;
    double p = 0.39894228f + u * (0.01328592f + u * (0.00225319f + u * (-0.00157565f + u * (0.00916281f +
               u * (-0.02057706f + u * (0.02635537f + u * (-0.01647633f + u * 0.00392377f)))))));
    return std::exp(ax) / std::sqrt(ax) * p;
}

long exprFftHalfSize(long points) {
    long f = 2;
    while (f < points) f <<= 1;
    return f;
}
