#pragma once
// Unpacks a tar archive (the ustar and GNU subset: files, folders, symbolic
// links, long names) into an empty folder. Anything that could write outside
// that folder is refused: absolute names, "..", links pointing out of it, and
// entries reached through a link.

#include <QByteArray>
#include <QString>

namespace murmelo {

// Empty on success, otherwise why the archive was refused; the folder may
// then hold part of the archive and is the caller's to remove.
[[nodiscard]] QString extractTar(const QByteArray& archive, const QString& targetFolder);

}  // namespace murmelo
