/*
 * Unpacks a tar archive held in memory, block by block, into an absolute root folder. run walks
 * the 512-byte headers, checks each header's checksum and size, and hands each entry to entry.
 * entry builds the full name from the GNU long-name entries, the ustar prefix or the plain name
 * field, and reduces it to components below the root. It refuses any entry whose path, or any
 * folder on its way, is already a symbolic link on disk, before it writes files, folders or links.
 * GNU long-name state carries from one entry to the next, so entries must be handled in archive
 * order.
 */
#include "updates/tar_extract.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <unistd.h>

#include <optional>

namespace murmelo {
namespace {

// Tar headers and data are laid out in 512-byte blocks.
constexpr qsizetype kBlock = 512;
constexpr int kMaxEntries = 20000;

// The reason comes first and the entry name follows in brackets; the name is empty for errors in
// the archive structure.
QString refusal(const QString& name, const QString& why) {
  return QStringLiteral("Пакет обновления отклонён: %1 (%2)").arg(why, name);
}

// A NUL-terminated field of at most `size` bytes.
QByteArray textField(const char* header, int offset, int size) {
  // Only the first NUL ends the field; a field that fills all `size` bytes has no NUL and is kept
  // whole.
  const QByteArray raw(header + offset, size);
  const qsizetype end = raw.indexOf('\0');
  return end < 0 ? raw : raw.left(end);
}

// Octal, or GNU base-256 when the high bit of the first byte is set.
std::optional<qint64> numberField(const char* header, int offset, int size) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(header + offset);
  if (bytes[0] & 0x80) {
    // The top two bits of the first byte are masked off, and only the remaining bits count toward
    // the value.
    qint64 value = bytes[0] & 0x3f;
    for (int i = 1; i < size; ++i) {
      // The value is kept at or below 2^54 before each 8-bit shift, so the result stays below 2^63
      // and a large field cannot overflow qint64.
      if (value > (qint64{1} << 54)) return std::nullopt;
      value = (value << 8) | bytes[i];
    }
    return value;
  }
  bool ok = false;
  const QByteArray text = textField(header, offset, size).trimmed();
  // An empty or all-space field reads as 0. Any non-octal text makes the field unreadable.
  const qint64 value = text.isEmpty() ? 0 : text.toLongLong(&ok, 8);
  if (!text.isEmpty() && !ok) return std::nullopt;
  return value;
}

bool checksumMatches(const char* header) {
  const std::optional<qint64> stored = numberField(header, 148, 8);
  qint64 sum = 0;
  for (int i = 0; i < kBlock; ++i) {
    // By tar rules, the checksum field itself, bytes 148 to 155, counts as eight spaces, and every
    // other byte counts unsigned.
    sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(header[i]);
  }
  return stored && *stored == sum;
}

// The entry's path relative to the target, split into components; nullopt
// for an absolute path or one with "..".
std::optional<QStringList> relativeComponents(const QString& name) {
  // Empty and "." components are dropped, so "./a//b" becomes ["a", "b"], and any ".." anywhere is
  // refused even if it would stay inside.
  if (name.startsWith(QLatin1Char('/'))) return std::nullopt;
  QStringList parts;
  for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (part == QLatin1String("..")) return std::nullopt;
    if (part != QLatin1String(".")) parts.append(part);
  }
  return parts;
}

// True when a link at `linkParts` with `target` resolves (by name) inside the root.
bool linkStaysInside(const QStringList& linkParts, const QString& target) {
  if (target.isEmpty() || target.startsWith(QLatin1Char('/'))) return false;
  // Resolution starts in the link's own folder. For a link at a/b/l, "../../x" climbs to the root
  // and passes, while "../../../x" fails.
  QStringList resolved = linkParts.mid(0, linkParts.size() - 1);
  for (const QString& part : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (part == QLatin1String(".")) continue;
    if (part == QLatin1String("..")) {
      if (resolved.isEmpty()) return false;
      resolved.removeLast();
    } else {
      resolved.append(part);
    }
  }
  // Only depth matters here: the target passes when no ".." ever had to climb above the root.
  return true;
}

// No component on the way to the entry, nor the entry itself, may be a link:
// writing through one could land anywhere.
bool reachedThroughLink(const QString& root, const QStringList& parts) {
  QString path = root;
  for (const QString& part : parts) {
    path += QLatin1Char('/') + part;
    // Each prefix is checked, including the entry itself. This way a link unpacked by an earlier
    // entry cannot redirect a later write, and an existing link is not written through.
    if (QFileInfo(path).isSymLink()) return true;
  }
  return false;
}

class Extractor {
 public:
  // archive_ is only a reference; extractTar finishes run within its own call, so the caller's
  // array outlives the Extractor.
  Extractor(const QByteArray& archive, QString root) : archive_(archive), root_(std::move(root)) {}

  QString run() {
    int entries = 0;
    // Running out of data before an all-zero block is refused after the loop ends.
    while (offset_ + kBlock <= archive_.size()) {
      const char* header = archive_.constData() + offset_;
      if (QByteArray(header, kBlock).count('\0') == kBlock) return {};  // end of archive
      // Long-name entries count toward the 20000-entry limit too.
      if (++entries > kMaxEntries) return refusal(QString(), QStringLiteral("слишком много файлов"));
      if (!checksumMatches(header)) return refusal(QString(), QStringLiteral("повреждённый заголовок tar"));
      const std::optional<qint64> size = numberField(header, 124, 12);
      // The declared size must fit within the bytes that remain after the header, or the data
      // would be read past the end of the archive.
      if (!size || *size < 0 || offset_ + kBlock + *size > archive_.size()) {
        return refusal(QString(), QStringLiteral("повреждённый размер в tar"));
      }
      const QByteArray data = archive_.mid(offset_ + kBlock, *size);
      // Data is padded to whole blocks. For a size of 1000, the next header is 512 + 1024 bytes
      // further on.
      offset_ += kBlock + (*size + kBlock - 1) / kBlock * kBlock;
      if (QString error = entry(header, data); !error.isEmpty()) return error;
    }
    return refusal(QString(), QStringLiteral("архив tar обрывается"));
  }

 private:
  QString entry(const char* header, const QByteArray& data) {
    // The type flag sits at header offset 156.
    const char type = header[156];
    // GNU long names and link targets apply to the next entry.
    if (type == 'L' || type == 'K') {
      (type == 'L' ? longName_ : longLink_) = textField(data.constData(), 0, int(data.size()));
      // The stored name or target is taken, and cleared, by the next entry through std::exchange,
      // so it applies to one entry only.
      return {};
    }
    QByteArray name = textField(header, 0, 100);
    const QByteArray prefix = textField(header, 345, 155);
    // The prefix is joined only when byte 262 is NUL, as in the POSIX magic.
    if (textField(header, 257, 5) == "ustar" && !prefix.isEmpty() && header[262] == '\0') {
      name = prefix + '/' + name;  // POSIX ustar: the prefix field continues the name
    }
    if (!longName_.isEmpty()) name = std::exchange(longName_, {});
    QByteArray link = textField(header, 157, 100);
    if (!longLink_.isEmpty()) link = std::exchange(longLink_, {});

    const QString path = QString::fromUtf8(name);
    const std::optional<QStringList> parts = relativeComponents(path);
    if (!parts) return refusal(path, QStringLiteral("путь выходит за папку установки"));
    // An entry such as "./" names the root folder, which already exists.
    if (parts->isEmpty()) return {};  // the folder itself
    if (reachedThroughLink(root_, *parts)) return refusal(path, QStringLiteral("запись через ссылку"));
    const QString target = root_ + QLatin1Char('/') + parts->join(QLatin1Char('/'));
    // An unreadable mode falls back to 0644. Only its owner-execute bit is used later.
    const qint64 mode = numberField(header, 100, 8).value_or(0644);

    switch (type) {
      case '0':
      case '\0':
      // '\0' is the old regular-file flag and '7' a contiguous file; both are written as plain
      // files.
      case '7': return writeFile(path, target, data, mode);
      // mkpath also succeeds when the folder already exists.
      case '5': return QDir().mkpath(target) ? QString() : refusal(path, QStringLiteral("не удалось создать папку"));
      case '2': return writeLink(path, *parts, target, QString::fromUtf8(link));
      case '1': return refusal(path, QStringLiteral("жёсткие ссылки не поддерживаются"));
      default: return refusal(path, QStringLiteral("неподдерживаемый тип записи tar"));
    }
  }

  QString writeFile(const QString& path, const QString& target, const QByteArray& data, qint64 mode) {
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
      return refusal(path, QStringLiteral("не удалось создать папку"));
    }
    QFile file(target);
    // Truncate lets a later entry with the same name replace an earlier file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size()) {
      return refusal(path, QStringLiteral("не удалось записать файл"));
    }
    QFileDevice::Permissions permissions =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // Files end up as either rw-r--r-- or rwxr-xr-x, depending only on the owner-execute bit. All
    // other mode bits are ignored.
    if (mode & 0100) permissions |= QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    file.setPermissions(permissions);
    return {};
  }

  QString writeLink(const QString& path, const QStringList& parts, const QString& target, const QString& linkTarget) {
    // The link target is checked before anything is created on disk.
    if (!linkStaysInside(parts, linkTarget)) return refusal(path, QStringLiteral("ссылка ведёт за папку установки"));
    if (!QDir().mkpath(QFileInfo(target).absolutePath()) ||
        ::symlink(QFile::encodeName(linkTarget).constData(), QFile::encodeName(target).constData()) != 0) {
      return refusal(path, QStringLiteral("не удалось создать ссылку"));
    }
    return {};
  }

  const QByteArray& archive_;
  const QString root_;
  qsizetype offset_ = 0;
  QByteArray longName_;
  QByteArray longLink_;
};

}  // namespace

QString extractTar(const QByteArray& archive, const QString& targetFolder) {
  // The root is made absolute so that every joined target path and every link check uses the same
  // prefix.
  return Extractor(archive, QDir(targetFolder).absolutePath()).run();
}

}  // namespace murmelo
