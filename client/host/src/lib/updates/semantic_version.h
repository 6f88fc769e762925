#pragma once
// Semantic versions as update manifests and the host's own version write them
// (MAJOR.MINOR.PATCH, an optional pre-release, optional build metadata).

#include <QString>
#include <QStringList>

#include <optional>

namespace murmelo {

struct SemanticVersion {
  quint64 major = 0;
  quint64 minor = 0;
  quint64 patch = 0;
  QStringList preRelease;  // dot-separated identifiers; empty for a release
};

// Nullopt for anything that is not a semantic version (a leading "v" included).
std::optional<SemanticVersion> parseSemanticVersion(const QString& text);

// Negative, zero or positive as `a` orders before, with or after `b`; build
// metadata never counts, and a pre-release orders before its release.
[[nodiscard]] int compareSemanticVersions(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace murmelo
