// SPDX-License-Identifier: MIT
#include "screen_text.h"

#include <QStringDecoder>

#include "control_characters.h"

namespace morvane {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Decodes as UTF-8; false if the bytes are not valid UTF-8.
bool DecodeUtf8(std::string_view bytes, QString& text) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  text = decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  return !decoder.hasError();
}

QString DecodeLine(std::string_view line) {
  QString text;
  if (DecodeUtf8(line, text)) return text;
  return QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size()));
}

}  // namespace

QString ToScreenText(std::string_view bytes) {
  if (bytes.ends_with(kLineEnd)) bytes.remove_suffix(kLineEnd.size());
  QString text;
  text.reserve(static_cast<qsizetype>(bytes.size()));
  for (size_t start = 0;;) {
    const size_t end = bytes.find(kLineEnd, start);
    QString line = DecodeLine(bytes.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    // Control characters, which the view would hide or act on, show as
    // the placeholder (a CR or LF alone among them).
    for (QChar& character : line) {
      if (IsControlCharacter(character.unicode())) character = QChar(kControlPlaceholder);
    }
    text += line;
    if (end == std::string_view::npos) break;
    text += QLatin1Char('\n');
    start = end + kLineEnd.size();
  }
  return text;
}

}  // namespace morvane
