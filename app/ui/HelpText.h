#pragma once
// The operating guide stored in the program as the data block "EN_HELP" 149.
#include <QByteArray>
#include <QString>
#include <optional>

namespace quillon {

// The text to show: cut just before the first "%%%", the factory settings filled in from the
// program's own defaults, lines ending in bare line feeds. Nothing when the block is missing.
std::optional<QString> LoadHelpText();

// The same steps on a block's bytes (kept apart so that a broken block can be tested).
QString HelpTextFromBlock(const QByteArray& block);

}  // namespace quillon
