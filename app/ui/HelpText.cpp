/*
 * Makes the guide's text from an embedded data block: LoadHelpText reads the bytes and
 * HelpTextFromBlock cuts, decodes and fills them in.
 */
#include "app/ui/HelpText.h"

#include <QFile>

#include "app/ui/UiResources.h"
#include "base/AppConfig.h"

namespace quillon {

QString HelpTextFromBlock(const QByteArray& block) {
  QByteArray shown = block;
  // Cut before the defaults go in, so that a "%%%" within a default could not shorten the guide;
  // without a marker the whole block stays.
  const qsizetype marker = shown.indexOf("%%%");
  if (marker >= 0) shown.truncate(marker);
  QString text = QString::fromLatin1(shown);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // The defaults are settings of the program; the guide names whatever they are.
  text.replace(QStringLiteral("{DEFAULT_PIN}"), QString::fromLatin1(kDefaultPairPin));
  text.replace(QStringLiteral("{DEFAULT_BT_NAME}"), QString::fromLatin1(kDefaultBtDevName));
  return text;
}

std::optional<QString> LoadHelpText() {
  InitUiResources();
  QFile block(QStringLiteral(":/EN_HELP/149"));
  if (!block.open(QIODevice::ReadOnly)) return std::nullopt;
  return HelpTextFromBlock(block.readAll());
}

}  // namespace quillon
