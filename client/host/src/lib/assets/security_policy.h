#pragma once
// The content-security policy of the page documents. The scheme handler of
// this Qt version cannot set response headers, so the policy goes into the
// document itself as a <meta http-equiv> element, written per response.

#include <QByteArray>

#include <string_view>
#include <vector>

namespace murmelo::assets {

// The privacy-enhanced embed origin of the video previews.
inline constexpr std::string_view kVideoEmbedOrigin = "https://www.youtube-nocookie.com";
// Marks the inline style elements of the page: <style nonce="{{MURMELO_STYLE_NONCE}}">.
inline constexpr std::string_view kStyleNoncePlaceholder = "{{MURMELO_STYLE_NONCE}}";

// 128 random bits from the system's secure generator, base64.
QByteArray freshStyleNonce();

// The policy text. `scriptHashes` are "sha256-<base64>" sources (no quotes).
QByteArray contentSecurityPolicy(const std::vector<QByteArray>& scriptHashes, const QByteArray& nonce);

// Writes the policy as the first element of the document's head and replaces
// every nonce placeholder with `nonce`. A policy the page already carries
// stays where it is: both apply.
QByteArray applySecurityPolicy(QByteArray html, const std::vector<QByteArray>& scriptHashes, const QByteArray& nonce);

}  // namespace murmelo::assets
