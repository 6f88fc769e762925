#pragma once
// Serves the packaged page to the web view from the origin murmelo://app.

#include "assets/asset_table.h"

#include <QByteArray>
#include <QList>
#include <QWebEngineUrlSchemeHandler>

#include <mutex>
#include <vector>

namespace murmelo::assets {

inline constexpr char kAppScheme[] = "murmelo";
inline constexpr char kAppHost[] = "app";

// Registers the scheme as a secure, CORS-enabled, host-style origin. Must run
// before the QApplication is created.
void registerAppScheme();

class AssetSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  explicit AssetSchemeHandler(QObject* parent = nullptr);  // the linked table
  explicit AssetSchemeHandler(const AssetTable& table, QObject* parent = nullptr);

  // Scripts the host puts into the page documents itself: their hashes join
  // the script sources of every policy served from now on.
  void allowInjectedScripts(const QList<QByteArray>& scriptSources);

  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  std::vector<QByteArray> scriptHashesFor(const PackedAsset& asset) const;

  const AssetTable& table_;
  mutable std::mutex injectedMutex_;
  std::vector<QByteArray> injectedScriptHashes_;
};

}  // namespace murmelo::assets
