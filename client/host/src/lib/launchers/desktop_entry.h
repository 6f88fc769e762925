#pragma once
// Rewriting our own desktop launchers (freedesktop desktop entries) so that
// they start the running executable and show this version's icon.

#include <QString>

namespace murmelo {

// One Exec= argument, quoted and escaped as desktop entries require: a path
// with spaces, quotes, backslashes or `%` survives the launcher's parsing.
QString desktopExecArgument(const QString& argument);

// The entry's text with the program of every Exec= line replaced by
// `executable` (the line's other arguments and field codes are kept), every
// TryExec= pointing at `executable` and every Icon= at `icon`. Lines and
// groups it does not know stay as they were.
QString rewriteDesktopEntry(const QString& text, const QString& executable, const QString& icon);

}  // namespace murmelo
