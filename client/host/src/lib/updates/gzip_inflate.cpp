/*
 * Inflates a gzip buffer with zlib in 64 KiB steps. Each step's output is appended and the running
 * size is checked against maxBytes, so a small archive that expands hugely is stopped as soon as
 * it passes the limit.
 */
#include "updates/gzip_inflate.h"

#include <zlib.h>

namespace murmelo {

std::optional<QByteArray> gunzip(const QByteArray& compressed, qint64 maxBytes, QString* error) {
  z_stream stream{};
  // 16 + MAX_WBITS: a gzip header and trailer, not a zlib one.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
    *error = QStringLiteral("Не удалось распаковать пакет обновления");
    return std::nullopt;
  }
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  QByteArray out;
  char buffer[64 * 1024];
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof(buffer);
    status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) break;
    // The bytes produced are the buffer size minus the space zlib left unwritten.
    out.append(buffer, qsizetype(sizeof(buffer) - stream.avail_out));
    // The check runs after each append, so at most one buffer beyond maxBytes is held before the
    // call fails.
    if (out.size() > maxBytes) {
      inflateEnd(&stream);
      *error = QStringLiteral("Пакет обновления распаковывается в слишком большой объём");
      return std::nullopt;
    }
    // No progress with input left means the stream ended early.
    if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) status = Z_BUF_ERROR;
  }
  inflateEnd(&stream);
  // Any other ending is reported as a damaged stream: Z_DATA_ERROR for bad data, or the
  // Z_BUF_ERROR set above for truncated input.
  if (status != Z_STREAM_END) {
    *error = QStringLiteral("Пакет обновления повреждён (gzip)");
    return std::nullopt;
  }
  return out;
}

}  // namespace murmelo
