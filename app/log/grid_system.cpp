/*
 * Converts between latitude and longitude in degrees and transverse Mercator metres with a
 * fourth-order Krüger series, and reads the zone and hemisphere from the name of a coordinate
 * system. The forward path goes through the conformal latitude to a spherical projection and then
 * adds the series terms; the inverse undoes these steps in reverse and recovers the latitude by
 * Newton iteration. Both use the same coefficients, built on first use.
 */
#include "app/log/grid_system.h"

#include <QRegularExpression>

#include <array>
#include <cmath>

namespace drelk {
namespace {

constexpr double pi = 3.141592653589793;
constexpr double degree = pi / 180;
constexpr double radian = 180 / pi;
constexpr double a = 6378137;
// Tied to e by e² = 4n / (1 + n)², so the two can only be changed together.
constexpr double n = 0.0016792203946287448;
constexpr double e = 0.08181919104281579;
constexpr double k0 = 0.9996;
constexpr double falseEasting = 500000;
constexpr double southFalseNorthing = 10000000;
constexpr double newtonTolerance = 1e-14;
constexpr int newtonIterations = 6;

// The rectifying radius and the forward and inverse series, made once from n.
struct Series {
    double radius; // k0 A
    std::array<double, 4> alpha;
    std::array<double, 4> beta;
};

const Series& series()
{
    static const Series s = [] {
        const double n2 = n * n, n3 = n2 * n, n4 = n3 * n;
        const double A = a / (1 + n) * (1 + n2 / 4 + n4 / 64);
        return Series{
            k0 * A,
            {n / 2 - 2 * n2 / 3 + 5 * n3 / 16 + 41 * n4 / 180, 13 * n2 / 48 - 3 * n3 / 5 + 557 * n4 / 1440,
             61 * n3 / 240 - 103 * n4 / 140, 49561 * n4 / 161280},
            {n / 2 - 2 * n2 / 3 + 37 * n3 / 96 - n4 / 360, n2 / 48 + n3 / 15 - 437 * n4 / 1440,
             17 * n3 / 480 - 37 * n4 / 840, 4397 * n4 / 161280},
        };
    }();
    return s;
}

struct Hyperbolic {
    double sinh;
    double cosh;
};

// sinh and cosh from the same two exponentials.
Hyperbolic hyperbolic(double x)
{
    const double up = std::exp(x), down = std::exp(-x);
    return {(up - down) / 2, (up + down) / 2};
}

double sinhOf(double x)
{
    return hyperbolic(x).sinh;
}

double atanhOf(double x)
{
    // Finite only for x strictly between -1 and 1.
    return std::log((1 + x) / (1 - x)) / 2;
}

double centralMeridian(int zone)
{
    // Zones are 6° wide: zone 1 is centred on -177°, zone 55 on 147°.
    return (6.0 * zone - 183) * degree;
}

} // namespace

std::optional<GridSystem> GridSystem::parse(const std::optional<QString>& text)
{
    // The optional year is matched first so that its digits are not taken for the zone: "MGA2020
    // Zone 55" gives 55.
    static const QRegularExpression mga(QStringLiteral("MGA\\s*(?:2020|94)?[^0-9]*?(?:ZONE)?\\s*(\\d{2})\\b"));
    static const QRegularExpression utm(
        QStringLiteral("UTM[^0-9]*?(?:ZONE)?\\s*(\\d{1,2})\\s*(NORTHERN|SOUTHERN|NORTH|SOUTH|N|S)?\\b"));
    if (!text)
        return std::nullopt;
    const QString upper = text->toUpper();
    if (const QRegularExpressionMatch m = mga.match(upper); m.hasMatch()) {
        const int zone = m.captured(1).toInt();
        // This also turns away "MGA94" without a zone, where the pattern falls back to reading 94
        // as the zone. An MGA name that fails here is not tried as UTM.
        if (zone < 46 || zone > 59)
            return std::nullopt;
        return GridSystem{.zone = zone, .south = true, .coordinateSystem = *text};
    }
    const QRegularExpressionMatch m = utm.match(upper);
    if (!m.hasMatch())
        return std::nullopt;
    const int zone = m.captured(1).toInt();
    if (zone < 1 || zone > 60)
        return std::nullopt;
    // Only a hemisphere beginning with N gives north; a UTM name without one is taken as south.
    return GridSystem{.zone = zone, .south = !m.captured(2).startsWith(QLatin1Char('N')), .coordinateSystem = *text};
}

GridPosition GridSystem::toGrid(double latitude, double longitude) const
{
    const Series& s = series();
    const double sinPhi = std::sin(latitude * degree);
    const double q = atanhOf(sinPhi) - e * atanhOf(e * sinPhi);
    const double tauPrime = sinhOf(q);
    // Needs no wrapping to ±180°, since only its sine and cosine are used.
    const double omega = longitude * degree - centralMeridian(zone);
    const double xiPrime = std::atan2(tauPrime, std::cos(omega));
    const double etaPrime = atanhOf(std::sin(omega) / std::sqrt(tauPrime * tauPrime + 1));
    double xi = xiPrime, eta = etaPrime;
    for (int j = 1; j <= 4; ++j) {
        const double alpha = s.alpha[j - 1];
        // The terms take the unchanged etaPrime and xiPrime, not the running sums, so each
        // correction is independent of those before it.
        const Hyperbolic h = hyperbolic(2 * j * etaPrime);
        xi += alpha * std::sin(2 * j * xiPrime) * h.cosh;
        eta += alpha * std::cos(2 * j * xiPrime) * h.sinh;
    }
    // The equator on the central meridian gives easting 500000 and northing 0, or 10000000 in the
    // south.
    return {.easting = falseEasting + s.radius * eta,
            .northing = (south ? southFalseNorthing : 0) + s.radius * xi};
}

GeographicPosition GridSystem::toGeographic(double easting, double northing) const
{
    const Series& s = series();
    const double eta = (easting - falseEasting) / s.radius;
    const double xi = (northing - (south ? southFalseNorthing : 0)) / s.radius;
    double xiPrime = xi, etaPrime = eta;
    for (int j = 1; j <= 4; ++j) {
        const double beta = s.beta[j - 1];
        const Hyperbolic h = hyperbolic(2 * j * eta);
        // Same form as the forward series, but with the beta coefficients and subtracted.
        xiPrime -= beta * std::sin(2 * j * xi) * h.cosh;
        etaPrime -= beta * std::cos(2 * j * xi) * h.sinh;
    }
    const double sinhEta = sinhOf(etaPrime);
    const double cosXi = std::cos(xiPrime);
    const double omega = std::atan2(sinhEta, cosXi);
    const double tauPrime = std::sin(xiPrime) / std::sqrt(sinhEta * sinhEta + cosXi * cosXi);

    const double e2 = e * e;
    // tauPrime is the tangent of the conformal latitude, and the geographic one has no closed form
    // from it. The conformal value is a close first guess; each pass computes the tauPrime
    // belonging to tau and corrects tau by the difference over the slope.
    double tau = tauPrime;
    for (int i = 0; i < newtonIterations; ++i) {
        const double sigma = sinhOf(e * atanhOf(e * tau / std::sqrt(1 + tau * tau)));
        const double tauPrimeI = tau * std::sqrt(1 + sigma * sigma) - sigma * std::sqrt(1 + tau * tau);
        const double delta = (tauPrime - tauPrimeI) / std::sqrt(1 + tauPrimeI * tauPrimeI) * (1 + (1 - e2) * tau * tau)
            / ((1 - e2) * std::sqrt(1 + tau * tau));
        tau += delta;
        if (std::abs(delta) < newtonTolerance)
            break;
    }
    // The longitude is not wrapped: 4° east of the centre of zone 60 comes out as 181°.
    return {.latitude = std::atan(tau) * radian, .longitude = (centralMeridian(zone) + omega) * radian};
}

QString gridUnreadText(const QString& coordinateSystem)
{
    return coordinateSystem.trimmed() + QStringLiteral(" is not a UTM or MGA zone: basemaps and GPS conversion need one.");
}

} // namespace drelk
