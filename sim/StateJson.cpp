/*
 * Renders the printer's state as JSON and writes files so that a reader sees either the old
 * content or the new. StateToJsonObject builds the object, with raw bytes as hex text, and
 * StateToJson makes indented text of it. WriteFileAtomically takes any bytes and knows nothing of
 * the state.
 */
#include "sim/StateJson.h"
#include "protocol/Commands.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace quillon::sim {

std::string HexText(const std::vector<std::uint8_t>& bytes) {
  static const char* const kDigits = "0123456789abcdef";
  std::string text;
  // Three characters a byte cover two digits and a space; the first byte has no space, so {0x1F,
  // 0x4C} becomes "1f 4c".
  text.reserve(bytes.size() * 3);
  for (std::uint8_t b : bytes) {
    if (!text.empty()) text.push_back(' ');
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 0x0F]);
  }
  return text;
}

std::string Sha256Hex(const std::vector<std::uint8_t>& bytes) {
  // The view borrows the bytes without copying them, which is enough as the hash is done before
  // this returns.
  const QByteArray digest = QCryptographicHash::hash(
      QByteArrayView(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())),
      QCryptographicHash::Sha256);
  return digest.toHex().toStdString();
}

QJsonObject StateToJsonObject(const PrinterState& s) {
  auto str = [](const std::string& text) { return QString::fromStdString(text); };
  QJsonObject o;
  o["baud_index"] = s.baud_index;
  // An index outside the rate table is reported as 0 instead of reading past its end.
  o["baud"] = static_cast<qint64>(
      s.baud_index >= 0 && s.baud_index < static_cast<int>(cmd::kBaudRates.size()) ? cmd::kBaudRates[s.baud_index] : 0);
  o["time"] = str(s.time);
  o["device_name"] = str(s.device_name);
  o["pin"] = str(s.pin);
  o["autobind"] = s.autobind;
  o["language"] = s.language;
  o["font"] = s.font;
  o["bold"] = s.bold;
  o["underline"] = s.underline;
  o["reverse"] = s.reverse;
  o["selftest_count"] = s.selftest_count;
  o["autotest_minutes"] = s.autotest_minutes;
  QJsonArray commands;
  QJsonArray commandBytes;
  for (const auto& line : s.commands) {
    commands.append(str(line));
    // As text a line loses what is not valid UTF-8, and a reader may drop a byte-order mark.
    commandBytes.append(str(HexText(std::vector<std::uint8_t>(line.begin(), line.end()))));
  }
  o["commands"] = commands;
  o["commands_hex"] = commandBytes;
  o["console_hex"] = str(HexText(s.console));
  QJsonArray settings;
  for (const auto& seq : s.settings) settings.append(str(HexText(seq)));
  o["settings"] = settings;
  // QJsonValue has no unsigned 64-bit form, hence the cast.
  o["garbled_bytes"] = static_cast<qint64>(s.garbled_bytes);
  o["host_cancels"] = s.host_cancels;
  QJsonArray images;
  for (const auto& image : s.images) {
    QJsonObject i;
    i["kind"] = str(image.kind);
    i["name"] = str(image.name);
    i["slot"] = image.slot;
    i["length"] = static_cast<qint64>(image.data.size());
    // An image without a stored hash gets one computed here, so the field is filled either way.
    i["sha256"] = str(image.sha256.empty() ? Sha256Hex(image.data) : image.sha256);
    images.append(i);
  }
  o["images"] = images;
  return o;
}

QByteArray StateToJson(const PrinterState& state) {
  return QJsonDocument(StateToJsonObject(state)).toJson(QJsonDocument::Indented);
}

bool WriteFileAtomically(const std::string& path, const QByteArray& bytes) {
  // QSaveFile writes to a temporary file and renames it over path in commit, so a failure before
  // that leaves the old file as it was.
  QSaveFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly)) return false;
  // The printer keeps its PIN here; nobody but the owner needs to read it.
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (file.write(bytes) != bytes.size()) {
    // Drops the temporary file, so a short write never replaces the old content.
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

}  // namespace quillon::sim
