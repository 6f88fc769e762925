// Packs the page's folder into a C++ source holding the asset table.
//
//   murmelo-asset-packer --frontend DIR --output FILE
//       [--server-url-file FILE --server-key-file FILE]
//
// With the two settings files, /config.js is generated from them. The
// settings are read from files, never from the command line, so that they
// do not show up in build logs; no message of this tool prints them either.

#include "config_js.h"
#include "frontend_walk.h"
#include "table_source_writer.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;
using namespace murmelo::packer;

namespace {

constexpr const char* kUsage =
    "usage: murmelo-asset-packer --frontend DIR --output FILE [--server-url-file FILE --server-key-file FILE]\n";

std::string readSetting(const fs::path& file, const char* what) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error(std::string("cannot read the ") + what + " settings file " + file.string());
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

bool isServerKey(const std::string& key) {
  return key.size() == 48 &&
         std::all_of(key.begin(), key.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string configFromSettings(const fs::path& urlFile, const fs::path& keyFile) {
  const std::string url = readSetting(urlFile, "server address");
  const std::string key = readSetting(keyFile, "server key");
  // An empty key is a development build; anything else must have the key's form.
  if (!key.empty() && !isServerKey(key))
    throw std::runtime_error("the server key setting is not 48 lowercase hexadecimal characters");
  try {
    return makeConfigJs(url, key, "main");
  } catch (const std::invalid_argument&) {
    throw std::runtime_error("the server address setting is not valid UTF-8");
  }
}

void writeReplacing(const fs::path& output, const std::string& content) {
  if (output.has_parent_path()) fs::create_directories(output.parent_path());
  const fs::path temporary = output.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + temporary.string());
  }
  fs::rename(temporary, output);
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> options;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (!name.starts_with("--") || i + 1 >= argc) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    options[name] = argv[++i];
  }
  const auto option = [&](const char* name) -> std::optional<std::string> {
    const auto it = options.find(name);
    return it == options.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  const auto frontend = option("--frontend");
  const auto output = option("--output");
  const auto urlFile = option("--server-url-file");
  const auto keyFile = option("--server-key-file");
  if (!frontend || !output || urlFile.has_value() != keyFile.has_value() || options.size() != (urlFile ? 4u : 2u)) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  try {
    std::optional<std::string> configJs;
    if (urlFile) configJs = configFromSettings(*urlFile, *keyFile);
    const auto assets = collectFrontendAssets(*frontend, configJs);
    if (assets.empty()) throw std::runtime_error("no assets in " + *frontend);
    writeReplacing(*output, writeTableSource(assets));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "murmelo-asset-packer: %s\n", error.what());
    return 1;
  }
  return 0;
}
