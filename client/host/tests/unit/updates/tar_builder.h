/*
 * TarBuilder builds ustar archive bytes in memory, one entry at a time, through chained calls.
 * Each entry appends a 512-byte header and its data, padded to a multiple of 512. finish() appends
 * the end marker of two zero blocks. truncated() and breakLastChecksum() produce damaged archives.
 * longNamedFile adds a GNU long-name record ahead of the file it names.
 */
#pragma once
// Writes tar archives entry by entry, including ones no honest tool would
// make, so the extraction's refusals can be tried.

#include <QByteArray>

#include <cstring>

namespace murmelo::test {

class TarBuilder {
 public:
  TarBuilder& file(const QByteArray& name, const QByteArray& data, int mode = 0644) {
    return entry(name, '0', data, {}, mode);
  }
  TarBuilder& folder(const QByteArray& name) { return entry(name, '5', {}, {}, 0755); }
  TarBuilder& symlink(const QByteArray& name, const QByteArray& target) { return entry(name, '2', {}, target, 0777); }
  TarBuilder& hardlink(const QByteArray& name, const QByteArray& target) { return entry(name, '1', {}, target, 0644); }
  // A GNU long name record followed by the file it names.
  TarBuilder& longNamedFile(const QByteArray& name, const QByteArray& data) {
    // The record's data is the full name plus a terminating NUL. The next header holds only the
    // first 99 bytes of the name.
    entry("././@LongLink", 'L', name + '\0', {}, 0644);
    return file(name.left(99), data);
  }
  // Damages the checksum of the last header written.
  TarBuilder& breakLastChecksum() {
    // Offset 148 is the start of the checksum field, and this overwrites its first digit.
    bytes_[lastHeader_ + 148] = '7';
    return *this;
  }
  // 1024 zero bytes are the two empty blocks that end a tar archive.
  QByteArray finish() const { return bytes_ + QByteArray(1024, '\0'); }
  // Cutting 300 bytes takes a 2000-byte file from 512 + 2000 + 48 = 2560 bytes down to 2260, so
  // the data ends short of its declared size.
  QByteArray truncated() const { return bytes_.left(bytes_.size() - 300); }

 private:
  TarBuilder& entry(const QByteArray& name, char type, const QByteArray& data, const QByteArray& link, int mode) {
    // Zero-initialising the header leaves every unused field as NUL.
    char header[512] = {};
    // Names longer than 100 bytes are cut off here, which is why longNamedFile exists.
    std::memcpy(header, name.constData(), std::min<qsizetype>(name.size(), 100));
    // Mode, uid, gid and mtime are written as octal digits ending in NUL, each filling its field.
    std::snprintf(header + 100, 8, "%07o", mode);
    std::snprintf(header + 108, 8, "%07o", 0);
    std::snprintf(header + 116, 8, "%07o", 0);
    std::snprintf(header + 124, 12, "%011llo", static_cast<unsigned long long>(data.size()));
    std::snprintf(header + 136, 12, "%011o", 0);
    header[156] = type;
    std::memcpy(header + 157, link.constData(), std::min<qsizetype>(link.size(), 100));
    std::memcpy(header + 257, "ustar", 6);
    std::memcpy(header + 263, "00", 2);
    // The checksum is the byte sum of the header with its own field counted as eight spaces.
    std::memset(header + 148, ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : header) sum += c;
    // The sum is written as six octal digits and a NUL, leaving the eighth byte as a space.
    std::snprintf(header + 148, 8, "%06o", sum);
    lastHeader_ = bytes_.size();
    bytes_.append(header, 512);
    bytes_.append(data);
    // Pads the data to a 512-byte boundary. For example, 1500 bytes need (512 - 476) % 512 = 36
    // bytes of padding, and empty data needs 0.
    bytes_.append(QByteArray((512 - data.size() % 512) % 512, '\0'));
    return *this;
  }

  QByteArray bytes_;
  // The byte offset of the last header written, used by breakLastChecksum.
  qsizetype lastHeader_ = 0;
};

}  // namespace murmelo::test
