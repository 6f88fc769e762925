// Our launchers are rewritten so the desktop's own parser reads back exactly
// the running executable, whatever characters its path holds.

#include "launchers/desktop_entry.h"

#include <gtest/gtest.h>

namespace murmelo {
namespace {

TEST(DesktopEntry, QuotesAndEscapesAnExecArgumentOnlyWhenItMust) {
  const struct {
    QString path;
    QString written;
  } cases[] = {
      {"/opt/murmelo/murmelo", "/opt/murmelo/murmelo"},
      {"/home/ann/My Apps/murmelo", "\"/home/ann/My Apps/murmelo\""},
      {"/home/ann/100%/murmelo", "/home/ann/100%%/murmelo"},
      {"/home/ann/a \"b\"/m", "\"/home/ann/a \\\\\"b\\\\\"/m\""},
      {"/home/ann/$x/m", "\"/home/ann/\\\\$x/m\""},
      {"/home/ann/back\\slash/m", "\"/home/ann/back\\\\\\\\slash/m\""},
      {"/home/ann/it's/m", "\"/home/ann/it's/m\""},
  };
  for (const auto& c : cases) EXPECT_EQ(desktopExecArgument(c.path), c.written) << c.path.toStdString();
}

TEST(DesktopEntry, RewritesTheProgramKeepsItsArgumentsAndTouchesNothingElse) {
  const QString entry = QStringLiteral(
      "[Desktop Entry]\n"
      "# Exec=/comment/stays\n"
      "Name=Murmelo\n"
      "Exec=\"/old place/murmelo\" --flag %U\n"
      "TryExec=/old place/murmelo\n"
      "Icon=murmelo\n"
      "Icon[ru]=murmelo-ru\n"
      "\n"
      "[Desktop Action quit]\n"
      "Exec=/old/murmelo --quit\n");
  // Every Exec line in every group gets the new quoted program and keeps its arguments and field
  // codes. TryExec gets the raw path and the unlocalised Icon the new icon file. Comments and
  // Icon[ru] stay as they were.
  const QString rewritten =
      rewriteDesktopEntry(entry, QStringLiteral("/new home/mur%melo"),
                          QStringLiteral("/home/a/.local/share/murmelo/shortcut-icons/Murmelo-1.png"));
  EXPECT_EQ(rewritten, QStringLiteral("[Desktop Entry]\n"
                                      "# Exec=/comment/stays\n"
                                      "Name=Murmelo\n"
                                      "Exec=\"/new home/mur%%melo\" --flag %U\n"
                                      "TryExec=/new home/mur%melo\n"
                                      "Icon=/home/a/.local/share/murmelo/shortcut-icons/Murmelo-1.png\n"
                                      "Icon[ru]=murmelo-ru\n"
                                      "\n"
                                      "[Desktop Action quit]\n"
                                      "Exec=\"/new home/mur%%melo\" --quit\n"));
}

TEST(DesktopEntry, FindsTheEndOfAQuotedProgramWithEscapedQuotesInside) {
  // The old program is "/a \"q\"/m" (escaped at both levels); its argument stays.
  const QString entry = QStringLiteral("Exec=\"/a \\\\\"q\\\\\"/m\" --keep\n");
  // If an escaped quote ended the old program early, part of the old path would be left before
  // --keep. The new path needs no quoting.
  EXPECT_EQ(rewriteDesktopEntry(entry, QStringLiteral("/n/m"), QStringLiteral("/i.png")),
            QStringLiteral("Exec=/n/m --keep\n"));
}

}  // namespace
}  // namespace murmelo
