#include "assets/security_policy.h"

#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

namespace murmelo::assets {
namespace {

bool isTagNameEnd(char c) { return c == '>' || c == '/' || std::isspace(static_cast<unsigned char>(c)) != 0; }

bool startsWithNoCase(const QByteArray& text, qsizetype at, std::string_view word) {
  if (at + static_cast<qsizetype>(word.size()) > text.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[at + static_cast<qsizetype>(i)])) != word[i]) return false;
  }
  return true;
}

// Position just after the opening tag `<name ...>`, outside comments; -1 if absent.
qsizetype endOfOpeningTag(const QByteArray& html, std::string_view name) {
  qsizetype i = 0;
  while ((i = html.indexOf('<', i)) >= 0) {
    if (html.mid(i, 4) == "<!--") {
      const qsizetype close = html.indexOf("-->", i + 4);
      if (close < 0) return -1;
      i = close + 3;
      continue;
    }
    const qsizetype nameAt = i + 1;
    const qsizetype after = nameAt + static_cast<qsizetype>(name.size());
    if (startsWithNoCase(html, nameAt, name) && after < html.size() && isTagNameEnd(html[after])) {
      char quote = 0;
      for (qsizetype j = after; j < html.size(); ++j) {
        const char c = html[j];
        if (quote != 0) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          return j + 1;
        }
      }
      return -1;
    }
    ++i;
  }
  return -1;
}

}  // namespace

QByteArray freshStyleNonce() {
  std::array<std::uint32_t, 4> words{};
  QRandomGenerator::system()->fillRange(words.data(), words.size());
  return QByteArray(reinterpret_cast<const char*>(words.data()), sizeof(words)).toBase64();
}

// Why each source is there:
// - script-src 'self': the classic config script, the module scripts and
//   dynamic imports of the page, and the audio worklet modules (worklets are
//   governed by script-src), all from the page's own origin.
// - 'wasm-unsafe-eval': with script-src set, compiling WebAssembly is refused
//   without it; the noise-suppression engines are WebAssembly.
// - blob: the noise-suppression loaders build worklet modules from blob
//   addresses.
// - the hashes: the document's own inline scripts (the curtain fail-safe) and
//   the host's injected ones. No 'unsafe-inline', so injected markup cannot run.
// - style-src 'self' plus the per-response nonce: the style sheets and the
//   inline style elements the page marked; style-src-attr keeps the style
//   attributes of markup the page builds working.
// - object-src and base-uri 'none': no plugins, and no <base> element can
//   redirect the page's relative script addresses.
QByteArray contentSecurityPolicy(const std::vector<QByteArray>& scriptHashes, const QByteArray& nonce) {
  QByteArray policy;
  policy += "frame-src ";
  policy += QByteArray(kVideoEmbedOrigin.data(), static_cast<qsizetype>(kVideoEmbedOrigin.size()));
  policy += "; script-src 'self' 'wasm-unsafe-eval' blob:";
  std::vector<QByteArray> seen;
  for (const QByteArray& hash : scriptHashes) {
    if (std::find(seen.begin(), seen.end(), hash) != seen.end()) continue;
    seen.push_back(hash);
    policy += " '" + hash + "'";
  }
  policy += "; style-src 'self' 'nonce-" + nonce + "'";
  policy += "; style-src-attr 'unsafe-inline'";
  policy += "; object-src 'none'";
  policy += "; base-uri 'none'";
  return policy;
}

QByteArray applySecurityPolicy(QByteArray html, const std::vector<QByteArray>& scriptHashes, const QByteArray& nonce) {
  html.replace(QByteArray(kStyleNoncePlaceholder.data(), static_cast<qsizetype>(kStyleNoncePlaceholder.size())), nonce);

  const QByteArray meta =
      "<meta http-equiv=\"Content-Security-Policy\" content=\"" + contentSecurityPolicy(scriptHashes, nonce) + "\">";
  qsizetype at = endOfOpeningTag(html, "head");
  if (at < 0) at = endOfOpeningTag(html, "html");
  if (at < 0) at = endOfOpeningTag(html, "!doctype");
  if (at < 0) at = 0;
  html.insert(at, meta);
  return html;
}

}  // namespace murmelo::assets
