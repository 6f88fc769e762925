/*
 * Rewrites the Exec=, TryExec= and Icon= lines of a desktop entry one line at a time and leaves
 * comments, group headers and all other keys untouched. An Exec value is first unescaped and split
 * after its program argument. It is then rebuilt with the new program quoted by
 * desktopExecArgument, and the remaining arguments are escaped again. TryExec and Icon get only
 * the general key-file escapes.
 */
#include "launchers/desktop_entry.h"

#include <QStringList>

#include <algorithm>

namespace murmelo {
namespace {

// Characters that make an Exec= argument need quotes.
const QString kReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");

// The general value escapes of the key file format, applied over the
// argument quoting (so a literal backslash ends up as four).
QString escapeValue(const QString& value) {
  QString out;
  for (const QChar c : value) {
    if (c == u'\\')
      out += QStringLiteral("\\\\");
    else if (c == u'\n')
      out += QStringLiteral("\\n");
    else if (c == u'\t')
      out += QStringLiteral("\\t");
    else if (c == u'\r')
      out += QStringLiteral("\\r");
    else
      out += c;
  }
  return out;
}

// Reverses the general escapes and also turns \s into a space; an unknown escape keeps the
// character that follows it, and a lone trailing backslash is kept as it is.
QString unescapeValue(const QString& value) {
  QString out;
  for (qsizetype i = 0; i < value.size(); ++i) {
    if (value[i] != u'\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const QChar next = value[++i];
    if (next == u's')
      out += u' ';
    else if (next == u'n')
      out += u'\n';
    else if (next == u't')
      out += u'\t';
    else if (next == u'r')
      out += u'\r';
    else
      out += next;
  }
  return out;
}

// Where the program (the first argument) of an unescaped Exec= value ends: after its
// closing quote when quoted, at the first space otherwise.
qsizetype programEnd(const QString& value) {
  if (!value.startsWith(u'"')) {
    const qsizetype space = value.indexOf(u' ');
    return space < 0 ? value.size() : space;
  }
  // The character after each backslash is skipped, so an escaped quote does not end the program;
  // with no closing quote the whole value counts as the program.
  for (qsizetype i = 1; i < value.size(); ++i) {
    if (value[i] == u'\\')
      ++i;
    else if (value[i] == u'"')
      return i + 1;
  }
  return value.size();
}

QString keyOf(const QString& line) {
  const qsizetype equals = line.indexOf(u'=');
  return equals < 0 ? QString() : line.left(equals).trimmed();
}

QString valueOf(const QString& line) { return line.mid(line.indexOf(u'=') + 1).trimmed(); }

}  // namespace

QString desktopExecArgument(const QString& argument) {
  QString arg = argument;
  // Doubling % stops a literal percent sign from being read as a field code, and it is done before
  // quoting so the doubling also holds inside quotes.
  arg.replace(u'%', QStringLiteral("%%"));
  const bool needsQuotes =
      arg.isEmpty() || std::any_of(arg.begin(), arg.end(), [](QChar c) { return kReserved.contains(c); });
  if (needsQuotes) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : arg) {
      if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
      quoted += c;
    }
    // Example: /opt/My App/murmelo becomes "/opt/My App/murmelo", and escapeValue then leaves it
    // unchanged because it has no backslash.
    arg = quoted + u'"';
  }
  return escapeValue(arg);
}

QString rewriteDesktopEntry(const QString& text, const QString& executable, const QString& icon) {
  QStringList lines = text.split(u'\n');
  for (QString& line : lines) {
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(u'#') || trimmed.startsWith(u'[')) continue;
    const QString key = keyOf(line);
    if (key == u"Exec") {
      const QString value = unescapeValue(valueOf(line));
      // mid keeps the separating space and the later arguments: "old %U" gives " %U", so the line
      // becomes Exec=<new program> %U.
      line = QStringLiteral("Exec=") + desktopExecArgument(executable) + escapeValue(value.mid(programEnd(value)));
    } else if (key == u"TryExec") {
      line = QStringLiteral("TryExec=") + escapeValue(executable);
    } else if (key == u"Icon") {
      line = QStringLiteral("Icon=") + escapeValue(icon);
    }
  }
  return lines.join(u'\n');
}

}  // namespace murmelo
