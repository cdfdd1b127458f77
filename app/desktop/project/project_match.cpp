/*
 * Scores what is typed in a project form against known clients and projects. Names and addresses
 * are compared in two ways: as keys from `nameKey`, which settle equality, containment and shared
 * beginnings, and as sets of telling words, whose `overlap` gives a weaker, graded score.
 * `similarProjects` takes the better of the name score and the address score for each project,
 * then filters, sorts and cuts the list.
 */
#include "app/desktop/project/project_match.h"

#include "core/src/json_values.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

// A word needs two characters and must not be a stop word, so "Stage 2 Creek Road" leaves only
// "creek".
QSet<QString> words(const QString& text)
{
    static const QSet<QString> stop{"the", "and", "of", "pty", "ltd", "st", "rd", "road", "street", "project", "site",
        "stage"};
    static const QRegularExpression between(QStringLiteral("[^a-z0-9]+"));
    QSet<QString> out;
    for (const QString& word : text.toLower().split(between, Qt::SkipEmptyParts))
        if (word.size() >= 2 && !stop.contains(word))
            out.insert(word);
    return out;
}

// Dividing by the smaller set lets a short name match fully inside a longer one: {creek, bridge}
// against {smith, creek, bridge} gives 2/2 = 1.
double overlap(const QSet<QString>& a, const QSet<QString>& b)
{
    if (a.isEmpty() || b.isEmpty())
        return 0;
    const qsizetype shared = QSet<QString>(a).intersect(b).size();
    return double(shared) / double(std::min(a.size(), b.size()));
}

} // namespace

QString nameKey(const QString& text)
{
    QString key;
    for (const QChar c : text.toLower())
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            key += c;
    return key;
}

std::optional<ClientRef> existingClient(const std::vector<ClientRef>& clients, const QString& name)
{
    const QString key = nameKey(name);
    // Without this, a name of punctuation alone would equal a client whose key is also empty.
    if (key.isEmpty())
        return std::nullopt;
    for (const ClientRef& client : clients)
        if (nameKey(client.name) == key)
            return client;
    return std::nullopt;
}

std::vector<SimilarProject> similarProjects(const std::vector<ProjectOnDevice>& projects, const QString& site,
    const QString& name)
{
    const QString n = nameKey(name), s = nameKey(site);
    // Either input can start a search alone; each is scored below only if it reaches its own
    // minimum length.
    if (n.size() < 3 && s.size() < 5)
        return {};
    const QSet<QString> nameWords = words(name), siteWords = words(site);
    std::vector<SimilarProject> out;
    for (const ProjectOnDevice& project : projects) {
        if (!project.project)
            continue;
        const Json document = project.data();
        const QString projectName = kit::textOr(document, "name"), address = kit::textOr(document, "address");
        const QString p = nameKey(projectName), a = nameKey(address);
        double score = 0;
        if (n.size() >= 3) {
            if (p == n)
                score = 1.0;
            else if (n.size() >= 5 && (p.contains(n) || (p.size() >= 5 && n.contains(p))))
                score = 0.8;
            else
                score = 0.7 * overlap(nameWords, words(projectName));
            // A typed name may really be the street, so the address is tried too.
            if (!a.isEmpty() && a.contains(n) && n.size() >= 6 && score < 0.8)
                score = 0.8;
        }
        // An empty address must be kept out, because every string starts with the empty string.
        if (s.size() >= 5 && !a.isEmpty()) {
            const double siteScore = a == s || a.startsWith(s) || s.startsWith(a) ? 0.9
                                                                                   : 0.6 * overlap(siteWords, words(address));
            score = std::max(score, siteScore);
        }
        if (score >= 0.5)
            out.push_back({project, score});
    }
    // The sort has to come before the cut, or better matches late in the list would be lost.
    std::stable_sort(out.begin(), out.end(), [](const SimilarProject& x, const SimilarProject& y) { return x.score > y.score; });
    if (out.size() > 5)
        out.erase(out.begin() + 5, out.end());
    return out;
}

} // namespace drelk
