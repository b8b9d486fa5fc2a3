#pragma once
// The printer's state as the JSON document that `--state FILE` holds.
#include <QByteArray>
#include <QJsonObject>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/PrinterState.h"

namespace quillon::sim {

// "1f 4c 05": lower-case, one space between bytes.
std::string HexText(const std::vector<std::uint8_t>& bytes);
std::string Sha256Hex(const std::vector<std::uint8_t>& bytes);

QJsonObject StateToJsonObject(const PrinterState& state);
QByteArray StateToJson(const PrinterState& state);

// Replaces the file in one step (temp file, then rename), so a reader never sees half a state.
bool WriteFileAtomically(const std::string& path, const QByteArray& bytes);

}  // namespace quillon::sim
